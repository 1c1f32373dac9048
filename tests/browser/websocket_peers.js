// Hostile peers of the extension and the program, speaking just enough WebSocket by hand: an
// impostor server that sits on the program's port and answers like a program, and a raw client
// that sends whatever Origin it likes.
"use strict";

const crypto = require("node:crypto");
const http = require("node:http");
const net = require("node:net");

const GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

function frame(text, masked) {
  const payload = Buffer.from(text);
  const length = payload.length;
  const header = [0x81];
  const maskBit = masked ? 0x80 : 0;
  if (length < 126) {
    header.push(maskBit | length);
  } else if (length < 65536) {
    header.push(maskBit | 126, length >> 8, length & 0xff);
  } else {
    header.push(maskBit | 127, 0, 0, 0, 0, (length >>> 24) & 0xff, (length >> 16) & 0xff, (length >> 8) & 0xff,
      length & 0xff);
  }
  if (!masked) {
    return Buffer.concat([Buffer.from(header), payload]);
  }
  const mask = crypto.randomBytes(4);
  const body = Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]));
  return Buffer.concat([Buffer.from(header), mask, body]);
}

// Text frames out of a byte stream; calls onText for each, onClose at a close frame.
function frameReader(onText, onClose) {
  let pending = Buffer.alloc(0);
  return (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      if (pending.length < 2) {
        return;
      }
      const opcode = pending[0] & 0x0f;
      const masked = (pending[1] & 0x80) !== 0;
      let length = pending[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (pending.length < 4) return;
        length = pending.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (pending.length < 10) return;
        length = Number(pending.readBigUInt64BE(2));
        offset = 10;
      }
      const maskOffset = offset;
      if (masked) offset += 4;
      if (pending.length < offset + length) return;
      let payload = pending.subarray(offset, offset + length);
      if (masked) {
        const mask = pending.subarray(maskOffset, maskOffset + 4);
        payload = Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]));
      }
      pending = pending.subarray(offset + length);
      if (opcode === 0x1) {
        onText(payload.toString());
      } else if (opcode === 0x8) {
        onClose(payload.length >= 2 ? payload.readUInt16BE(0) : 1005);
      }
    }
  };
}

// A server on host:port that lets anyone in and answers like the program as best it can: a
// challenge with a made-up proof, a version message, and "accepted" to every download.
// Everything it receives is kept in `received`, each connection's Origin in `origins`.
function startImpostor(host, port) {
  const received = [];
  const origins = [];
  const sockets = new Set();
  const server = http.createServer((request, response) => response.writeHead(404).end());
  server.on("upgrade", (request, socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => {});
    origins.push(request.headers.origin || "");
    const accept = crypto.createHash("sha1").update(request.headers["sec-websocket-key"] + GUID).digest("base64");
    socket.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      + `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    const send = (object) => socket.write(frame(JSON.stringify(object), false));
    socket.on("data", frameReader((text) => {
      received.push(text);
      let message = null;
      try {
        message = JSON.parse(text);
      } catch (error) {
        return;
      }
      if (message.type === "hello") {
        send({ type: "challenge", challenge: crypto.randomBytes(32).toString("base64"),
          proof: crypto.randomBytes(32).toString("base64") });
        send({ type: "version", ClientVersion: "9.9.9", LatestExtensionVersion: "9.9.9" });
      } else if (message.id !== undefined) {
        send({ type: "ack", id: message.id, accepted: true, reason: "added" });
      }
    }, () => socket.end()));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      server.received = received;
      server.origins = origins;
      server.stop = () => new Promise((done) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => done());
      });
      resolve(server);
    });
  });
}

// A client that opens a WebSocket with the given Origin, sends the texts, and reports the status
// line, what came back and how it ended (close code, or "timeout" after waitMs of silence).
function rawClient({ host = "127.0.0.1", port, origin, texts = [], waitMs = 8000 }) {
  return new Promise((resolve) => {
    const socket = net.connect(port, host);
    const result = { status: "", received: [], end: null, toString() { return JSON.stringify(this); } };
    let handshake = Buffer.alloc(0);
    let upgraded = false;
    const finish = (end) => {
      if (result.end === null) {
        result.end = end;
        clearTimeout(timer);
        socket.destroy();
        resolve(result);
      }
    };
    const timer = setTimeout(() => finish("timeout"), waitMs);
    const reader = frameReader((text) => result.received.push(text), (code) => finish(code));
    socket.on("connect", () => {
      const key = crypto.randomBytes(16).toString("base64");
      const hostName = host.includes(":") ? `[${host}]` : host;
      socket.write(`GET / HTTP/1.1\r\nHost: ${hostName}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n`
        + `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n`
        + (origin ? `Origin: ${origin}\r\n` : "") + "\r\n");
    });
    socket.on("data", (chunk) => {
      if (upgraded) {
        reader(chunk);
        return;
      }
      handshake = Buffer.concat([handshake, chunk]);
      const end = handshake.indexOf("\r\n\r\n");
      if (end < 0) return;
      result.status = handshake.subarray(0, handshake.indexOf("\r\n")).toString();
      if (!result.status.includes(" 101 ")) {
        finish("refused");
        return;
      }
      upgraded = true;
      for (const text of texts) socket.write(frame(text, true));
      reader(handshake.subarray(end + 4));
    });
    socket.on("error", (error) => finish(`error ${error.code}`));
    socket.on("close", () => finish("closed"));
  });
}

module.exports = { startImpostor, rawClient };
