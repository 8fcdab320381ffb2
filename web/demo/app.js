// The demo page: the live slides, the REST relay and PNG saving, through the
// page-side client. It connects to the local stage simulator on load, through
// ProPresenter's official API where it answers and the Stage App otherwise.
import * as desktop from "./client/veloriant.js";
import { canvasPng, drawQr } from "./qr_png.js";

// The simulator's address and password, and the source to use;
// `?host=...&password=...&source=...` overrides them.
const query = new URLSearchParams(location.search);
const DEFAULT_HOST = query.get("host") || "127.0.0.1:49186";
const DEFAULT_PASSWORD = query.get("password") ?? "propresenter";
const SOURCE = query.get("source") || "auto";
const SOURCE_NAMES = { api: "official API", stage: "Stage App" };

const $ = (id) => document.getElementById(id);

function showShell() {
  const pill = $("shell");
  if (desktop.isDesktop()) {
    pill.textContent = "Running in the desktop shell";
    pill.className = "pill desktop";
  } else {
    pill.textContent = "Browser tab — desktop commands unavailable";
    pill.className = "pill browser";
  }
}

function showStatus(kind, text) {
  $("retry").textContent = "";
  $("status-chip").textContent = kind;
  $("status-chip").className = "chip " + kind;
  $("status-text").textContent = text;
}

const STATUS_TEXTS = {
  connected: "Connected.",
  authed: "Connected and authenticated. Slides follow live.",
  disconnected: "ProPresenter closed the connection.",
  error: "The connection failed.",
};

function showSource(source) {
  $("source").textContent = source ? "via the " + SOURCE_NAMES[source] : "no live source";
  $("source").className = "pill " + (source ? "live" : "browser");
}

// Tells scripts/run, once, that the demo shows a live slide, and from which source.
let announced = false;
let liveSource = null;
function announceReady(slide) {
  if (announced) return;
  announced = true;
  const report = "ready?slide=" + encodeURIComponent(slide) + "&source=" + liveSource;
  // After the next frame, so that the slide is on screen by then.
  requestAnimationFrame(() => requestAnimationFrame(() => fetch(report).catch(() => {})));
}

function setUpStage() {
  let connection = null;

  desktop.onSlide(({ current, next }) => {
    $("current").textContent = current || "—";
    $("next").textContent = next || "—";
    announceReady(current);
  });
  desktop.onStatus(({ status, message }) =>
    showStatus(status, message ?? STATUS_TEXTS[status] ?? "")
  );

  async function connect() {
    if (connection) await connection.stop();
    connection = null;
    showStatus("connecting", "Connecting to " + $("host").value + "…");
    try {
      connection = await desktop.connectStage({
        host: $("host").value,
        password: $("password").value,
        source: SOURCE,
        onSource: (source) => {
          liveSource = source;
          showSource(source);
        },
        onRetry: (delay) => {
          $("retry").textContent = `Trying again in ${Math.round(delay / 1000)} s…`;
        },
        onGiveUp: () => {
          $("retry").textContent = "Not trying again: correct the password and connect again.";
        },
      });
    } catch (error) {
      showStatus("error", String(error));
    }
  }

  async function disconnect() {
    const running = connection;
    connection = null;
    showSource(null);
    try {
      if (running) await running.stop();
      else await Promise.all([desktop.stageDisconnect(), desktop.apiDisconnect()]);
      showStatus("idle", "Disconnected.");
    } catch (error) {
      showStatus("error", String(error));
    }
  }

  $("stage-form").addEventListener("submit", (event) => {
    event.preventDefault();
    connect();
  });
  $("disconnect").addEventListener("click", disconnect);
  return connect;
}

function setUpRest() {
  $("rest-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const output = $("rest-output");
    output.classList.remove("failed");
    output.textContent = "…";
    try {
      const value = await desktop.restGet($("host").value, $("rest-path").value);
      output.textContent = JSON.stringify(value, null, 2);
    } catch (error) {
      output.classList.add("failed");
      output.textContent = String(error);
    }
  });
}

function setUpQr() {
  const result = $("qr-result");
  function redraw() {
    try {
      drawQr($("qr-canvas"), $("qr-text").value);
      $("qr-save").disabled = !desktop.isDesktop();
      result.classList.remove("failed");
      result.textContent = "Saved as PNG through the system's save dialog.";
    } catch (error) {
      $("qr-save").disabled = true;
      result.classList.add("failed");
      result.textContent = "This text is too long for a QR code.";
    }
  }
  $("qr-text").addEventListener("input", redraw);
  redraw();

  $("qr-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    result.classList.remove("failed");
    try {
      const bytes = await canvasPng($("qr-canvas"));
      const saved = await desktop.savePng("veloriant-qr.png", bytes);
      result.textContent = saved
        ? `Saved (${bytes.length} bytes).`
        : "Cancelled; nothing was saved.";
    } catch (error) {
      result.classList.add("failed");
      result.textContent = String(error);
    }
  });
}

$("host").value = DEFAULT_HOST;
$("password").value = DEFAULT_PASSWORD;
showShell();
setUpQr();
if (desktop.isDesktop()) {
  setUpRest();
  const connect = setUpStage();
  desktop.whenDesktopReady().then(showShell);
  connect();
} else {
  for (const id of ["connect", "disconnect", "rest-get"]) $(id).disabled = true;
}
