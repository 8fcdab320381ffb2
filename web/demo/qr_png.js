// QR codes for the demo: text in, a drawn canvas and PNG bytes out.
import qrcode from "./vendor/qrcode.js";

const utf8 = new TextEncoder();

/**
 * The QR code of `text` (UTF-8, byte mode, error correction level M, the
 * smallest version that holds it) as `{size, dark(row, column)}`. Throws when
 * the text is too long for any version.
 */
export function qrMatrix(text) {
  const code = qrcode(0, "M");
  // Byte mode reads one byte per character, so hand it the UTF-8 bytes as such.
  code.addData(String.fromCharCode(...utf8.encode(text)), "Byte");
  code.make();
  return { size: code.getModuleCount(), dark: (row, column) => code.isDark(row, column) };
}

/** Draws the code of `text` on `canvas`: `scale` pixels a module, a 4-module quiet zone. */
export function drawQr(canvas, text, scale = 8) {
  const matrix = qrMatrix(text);
  const quiet = 4;
  const side = (matrix.size + 2 * quiet) * scale;
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext("2d");
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, side, side);
  context.fillStyle = "#000000";
  for (let row = 0; row < matrix.size; row++) {
    for (let column = 0; column < matrix.size; column++) {
      if (matrix.dark(row, column)) {
        context.fillRect((column + quiet) * scale, (row + quiet) * scale, scale, scale);
      }
    }
  }
  return matrix;
}

/** The canvas as PNG file bytes. */
export function canvasPng(canvas) {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) {
        reject("the canvas could not be encoded as PNG");
        return;
      }
      blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), reject);
    }, "image/png");
  });
}
