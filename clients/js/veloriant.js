// Page-side client of the Veloriant desktop shell. Plain ES module, no
// dependencies: import it from the web app and call the helpers below. In an
// ordinary browser tab isDesktop() is false and every call rejects.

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

// The link reports a failed read on an open connection, a dead peer included,
// as "error" with this prefix; any other "error" between "connected" and
// "authed" is ProPresenter's answer to the password.
const READ_FAILURE = "ws error: ";

/**
 * Connects the stage display and, with `reconnect` (the default), connects
 * again after "disconnected" or "error", waiting 1 s, then twice as long each
 * time up to 5 s; a successful authentication starts the wait afresh.
 * `onRetry(delayMs)` is told of every scheduled attempt. When ProPresenter
 * refuses the password, retrying cannot help: the link is ended, nothing more
 * is tried and `onGiveUp(reason)` gets ProPresenter's text. Resolves with
 * `{stop()}` once the first attempt has started; rejects with the error text
 * when the shell refuses it (for example an address outside the local network).
 */
export async function connectStage({
  host,
  password,
  reconnect = true,
  onRetry = () => {},
  onGiveUp = () => {},
  firstDelayMs = RECONNECT_FIRST_DELAY_MS,
  maxDelayMs = RECONNECT_MAX_DELAY_MS,
}) {
  let stopped = false;
  let timer = null;
  let delay = firstDelayMs;
  let authenticating = false;

  function retryLater() {
    if (stopped || !reconnect || timer !== null) return;
    const wait = delay;
    delay = Math.min(delay * 2, maxDelayMs);
    timer = setTimeout(() => {
      timer = null;
      if (stopped) return;
      stageConnect(host, password).catch(retryLater);
    }, wait);
    onRetry(wait);
  }

  async function end() {
    stopped = true;
    clearTimeout(timer);
    timer = null;
    await unlisten();
    await stageDisconnect();
  }

  // Subscribed before connecting, so that no status of the first attempt is missed.
  const unlisten = await onStatus(({ status, message }) => {
    if (stopped) return;
    const refused = status === "error" && authenticating && !message.startsWith(READ_FAILURE);
    authenticating = status === "connected";
    if (refused) {
      // Told once the link is ended, so that the caller may start another at once;
      // told even when ending it failed, so that the refusal never goes unsaid.
      end().catch(() => {}).then(() => onGiveUp(message));
    } else if (status === "authed") {
      delay = firstDelayMs;
    } else if (status === "disconnected" || status === "error") {
      retryLater();
    }
  });
  try {
    await stageConnect(host, password);
  } catch (error) {
    await unlisten();
    throw error;
  }

  return {
    async stop() {
      if (!stopped) await end();
    },
  };
}
