"""A fake stage display for the end-to-end tests: a listener on 127.0.0.1 that
answers the WebSocket opening handshake of each connection and hands the
connection to the test's own behaviour, with the frames read and written as a
server does."""

import base64
import hashlib
import socket
import threading

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
CLOSE = 0x8


class StagePeer:
    """Accepts connections one after another (only the first with `once`),
    answers each one's opening handshake and calls `serve(connection,
    incoming)`, `incoming` being the connection's reading file. A connection
    that fails is dropped quietly; close() ends the listener."""

    def __init__(self, serve, once=False):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.host = "127.0.0.1:%d" % self.listener.getsockname()[1]
        self._serve_one = serve
        self._once = once
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:  # closed
                return
            with connection, connection.makefile("rb") as incoming:
                try:
                    upgrade(connection, incoming)
                    self._serve_one(connection, incoming)
                except OSError:
                    pass
            if self._once:
                return

    def close(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.listener.close()


def upgrade(connection, incoming):
    """Reads the opening handshake and switches protocols."""
    key = b""
    while (line := incoming.readline()) not in (b"\r\n", b""):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"sec-websocket-key":
            key = value.strip()
    accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
    connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                       b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")


def read_frame(incoming):
    """(opcode, payload) of the next frame from a client, or None when the connection ends."""
    head = incoming.read(2)
    if len(head) < 2:
        return None
    length = head[1] & 0x7F
    if length >= 126:
        length = int.from_bytes(incoming.read(2 if length == 126 else 8), "big")
    mask = incoming.read(4) if head[1] & 0x80 else bytes(4)
    data = incoming.read(length)
    if len(mask) < 4 or len(data) < length:
        return None
    return head[0] & 0x0F, bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def text_frame(text):
    data = text.encode()
    assert len(data) < 126
    return bytes([0x81, len(data)]) + data
