// Page-side client of the Veloriant desktop shell. Plain ES module, no
// dependencies, published as the package @veloriant/desktop-client: import it
// from the web app and call the helpers below. In an ordinary browser tab
// isDesktop() is false and every call rejects.

const READY_EVENT = "veloriant:desktop-ready";
const NOT_DESKTOP = "not running in the Veloriant desktop shell";

export const SLIDE_EVENT = "propresenter:slide";
export const STATUS_EVENT = "propresenter:status";

function bridge() {
  const ipc = globalThis.window && window.__VELORIANT_IPC__;
  return ipc && typeof ipc.invoke === "function" ? ipc : null;
}

/** True when the page runs in the desktop shell's window. */
export function isDesktop() {
  // The shell's interface is in place before the page's first script; the
  // flag follows a little later, when the page script has run.
  if (bridge() !== null) return true;
  return globalThis.window !== undefined && window.__VELORIANT_DESKTOP__ === true;
}

/** Resolves once the shell has marked the page; never resolves in a browser tab. */
export function whenDesktopReady() {
  if (globalThis.window === undefined) return new Promise(() => {});
  if (window.__VELORIANT_DESKTOP__ === true) return Promise.resolve();
  return new Promise((resolve) =>
    window.addEventListener(READY_EVENT, () => resolve(), { once: true })
  );
}

/** Calls a command; resolves with its JSON result, rejects with its error text. */
export function invoke(cmd, args = {}) {
  const ipc = bridge();
  return ipc ? ipc.invoke(cmd, args) : Promise.reject(NOT_DESKTOP);
}

/**
 * Subscribes `handler` to `event`; it gets `{event, id, payload}`. Resolves with
 * a function that ends the subscription.
 */
export function listen(event, handler) {
  const ipc = bridge();
  return ipc ? ipc.listen(event, handler) : Promise.reject(NOT_DESKTOP);
}

/**
 * Shows the save dialog and writes the PNG bytes where the user chose.
 * Resolves true when written, false when the user cancelled.
 */
export function savePng(defaultName, bytes) {
  // The command takes the bytes as a JSON array of numbers.
  return invoke("save_png_with_dialog", { defaultName, bytes: Array.from(bytes) });
}

/** Reads one resource of ProPresenter's REST interface, e.g. "v1/status/slide". */
export function restGet(host, path) {
  return invoke("propresenter_rest_get", { host, path });
}

/** Starts the stage-display link, replacing any running one. Reports by events. */
export function stageConnect(host, password) {
  return invoke("propresenter_stage_connect", { host, password });
}

/** Ends the stage-display link, if one runs. */
export function stageDisconnect() {
  return invoke("propresenter_stage_disconnect", {});
}

/**
 * Starts the link to ProPresenter's official network API (7.9 and later), replacing any running
 * one. It reports by the same events as the stage-display link and needs no password.
 */
export function apiConnect(host) {
  return invoke("propresenter_api_connect", { host });
}

/** Ends the official API link, if one runs. */
export function apiDisconnect() {
  return invoke("propresenter_api_disconnect", {});
}

/** Calls `handler({current, next})` for every slide change. Resolves with unlisten. */
export function onSlide(handler) {
  return listen(SLIDE_EVENT, (message) => handler(message.payload));
}

/** Calls `handler({status, message})` for every link status. Resolves with unlisten. */
export function onStatus(handler) {
  return listen(STATUS_EVENT, (message) => handler(message.payload));
}

export const RECONNECT_FIRST_DELAY_MS = 1000;
// Short, so that ProPresenter back after a restart is seen within seconds; an
// attempt on the local network costs next to nothing.
export const RECONNECT_MAX_DELAY_MS = 5000;

// The stage link reports a failed read on an open connection, a dead peer
// included, as "error" with this prefix; any other "error" between "connected"
// and "authed" is ProPresenter's answer to the password.
const READ_FAILURE = "ws error: ";

export const SOURCES = ["stage", "api", "auto"];

// The official API link's failures that mean "not here": ProPresenter before
// 7.9 or with its network API off answers 404, and nothing listens on a port
// that only the Stage App would use.
function apiUnavailable(message) {
  return message.includes("(HTTP 404 ") || message.startsWith("Couldn't reach ProPresenter at ");
}

/**
 * Connects to ProPresenter and, with `reconnect` (the default), connects again
 * after "disconnected" or "error", waiting 1 s, then twice as long each time up
 * to 5 s; a link that goes live starts the wait afresh. `source` picks the
 * link: "stage" (the default) the Stage App's stage display with `password`,
 * "api" the official network API (ProPresenter 7.9 and later, no password),
 * "auto" the official API first and, when ProPresenter answers 404 or refuses
 * the connection, the Stage App; auto keeps to the first source that went live.
 * `onSource(source)` is told "stage" or "api" each time a link goes live;
 * `onRetry(delayMs)` of every scheduled attempt. When ProPresenter refuses the
 * password, retrying cannot help: the link is ended, nothing more is tried and
 * `onGiveUp(reason)` gets ProPresenter's text. Resolves with `{stop(), source}`
 * once the first attempt has started; rejects with the error text when the
 * shell refuses it (for example an address outside the local network).
 */
export async function connectStage({
  host,
  password = "",
  source = "stage",
  reconnect = true,
  onRetry = () => {},
  onGiveUp = () => {},
  onSource = () => {},
  firstDelayMs = RECONNECT_FIRST_DELAY_MS,
  maxDelayMs = RECONNECT_MAX_DELAY_MS,
}) {
  if (!SOURCES.includes(source)) throw `source must be one of ${SOURCES.join(", ")}: ${source}`;
  let stopped = false;
  let timer = null;
  let delay = firstDelayMs;
  let authenticating = false;
  // The source that went live (auto keeps to it), and the link whose events count now.
  let live = source === "auto" ? null : source;
  let trying = live ?? "api";

  function start(which) {
    trying = which;
    authenticating = false;
    return which === "api" ? apiConnect(host) : stageConnect(host, password);
  }

  function wentLive(which) {
    delay = firstDelayMs;
    live = which;
    onSource(which);
  }

  function retryLater() {
    if (stopped || !reconnect || timer !== null) return;
    const wait = delay;
    delay = Math.min(delay * 2, maxDelayMs);
    timer = setTimeout(() => {
      timer = null;
      if (stopped) return;
      start(live ?? "api").catch(retryLater);
    }, wait);
    onRetry(wait);
  }

  async function end() {
    stopped = true;
    clearTimeout(timer);
    timer = null;
    await unlisten();
    await (trying === "api" ? apiDisconnect() : stageDisconnect());
  }

  function onApiStatus(status, message) {
    if (status === "connected") {
      wentLive("api");
    } else if (status === "error" && live === null && apiUnavailable(message)) {
      start("stage").catch(retryLater);
    } else if (status === "disconnected" || status === "error") {
      retryLater();
    }
  }

  function onStageStatus(status, message) {
    const refused = status === "error" && authenticating && !message.startsWith(READ_FAILURE);
    authenticating = status === "connected";
    if (refused) {
      // Told once the link is ended, so that the caller may start another at once;
      // told even when ending it failed, so that the refusal never goes unsaid.
      end().catch(() => {}).then(() => onGiveUp(message));
    } else if (status === "authed") {
      wentLive("stage");
    } else if (status === "disconnected" || status === "error") {
      retryLater();
    }
  }

  // Subscribed before connecting, so that no status of the first attempt is missed.
  const unlisten = await onStatus(({ status, message }) => {
    if (stopped) return;
    (trying === "api" ? onApiStatus : onStageStatus)(status, message);
  });
  try {
    await start(trying);
  } catch (error) {
    await unlisten();
    throw error;
  }

  return {
    get source() {
      return live;
    },
    async stop() {
      if (!stopped) await end();
    },
  };
}
