'use strict';
// Runs one expression in the page of a running wardview through the engine's remote debugging
// port and prints its value as JSON on a line "value: ...". Usage:
//   node cdp-eval.js <port> <expression>
// Exits 1 when the page cannot be reached or the expression throws; 2 when it takes over 10 s.
// The page's socket is spoken here over a plain TCP connection (one text message each way), so
// any Node.js from 18 on runs it, without packages.
const crypto = require('crypto');
const net = require('net');

const [port, expression] = process.argv.slice(2);
setTimeout(() => {
  process.stdout.write('error: no answer within 10 s\n');
  process.exit(2);
}, 10000).unref();

// A client frame: FIN, text, masked, with the length in its short, 16-bit or 64-bit form.
function textFrame(text) {
  const payload = Buffer.from(text, 'utf8');
  const n = payload.length;
  const head = n < 126 ? Buffer.from([0x81, 0x80 | n])
    : n < 65536 ? Buffer.from([0x81, 0x80 | 126, n >> 8, n & 0xff])
      : Buffer.concat([Buffer.from([0x81, 0x80 | 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(n)); return b; })()]);
  const mask = crypto.randomBytes(4);
  const masked = Buffer.alloc(n);
  for (let i = 0; i < n; ++i) masked[i] = payload[i] ^ mask[i % 4];
  return Buffer.concat([head, mask, masked]);
}

// Opens the socket at url and calls onMessage with each whole text message the server sends.
function openSocket(url, onMessage) {
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(u.port), u.hostname);
    const key = crypto.randomBytes(16).toString('base64');
    let buffer = Buffer.alloc(0);
    let open = false;
    let parts = [];
    socket.on('error', (e) => reject(new Error('the page socket failed: ' + e.message)));
    socket.on('close', () => reject(new Error('the page socket closed')));
    socket.on('connect', () => {
      socket.write(`GET ${u.pathname}${u.search} HTTP/1.1\r\nHost: ${u.host}\r\nUpgrade: websocket\r\n` +
        `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
    });
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!open) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const status = buffer.subarray(0, buffer.indexOf('\r\n')).toString();
        if (!/^HTTP\/1\.1 101/.test(status)) return reject(new Error('the page refused the socket: ' + status));
        buffer = buffer.subarray(end + 4);
        open = true;
        resolve(socket);
      }
      for (;;) {
        if (buffer.length < 2) return;
        let n = buffer[1] & 0x7f;
        let at = 2;
        if (n === 126) {
          if (buffer.length < 4) return;
          n = buffer.readUInt16BE(2);
          at = 4;
        } else if (n === 127) {
          if (buffer.length < 10) return;
          n = Number(buffer.readBigUInt64BE(2));
          at = 10;
        }
        if (buffer.length < at + n) return;
        const opcode = buffer[0] & 0x0f;
        const fin = (buffer[0] & 0x80) !== 0;
        const payload = buffer.subarray(at, at + n);
        buffer = buffer.subarray(at + n);
        if (opcode === 0x1 || opcode === 0x0) {
          parts.push(payload);
          if (fin) {
            const text = Buffer.concat(parts).toString('utf8');
            parts = [];
            onMessage(text);
          }
        }
      }
    });
  });
}

async function main() {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page' && t.webSocketDebuggerUrl);
  if (!page) throw new Error('no page among ' + JSON.stringify(targets.map((t) => t.type)));
  let answered;
  const answer = new Promise((resolve) => { answered = resolve; });
  const socket = await openSocket(page.webSocketDebuggerUrl, (text) => {
    const reply = JSON.parse(text);
    if (reply.id === 1) answered(reply);
  });
  socket.write(textFrame(JSON.stringify({ id: 1, method: 'Runtime.evaluate',
    params: { expression, returnByValue: true, awaitPromise: true, userGesture: true } })));
  const reply = await answer;
  socket.destroy();
  if (reply.error) throw new Error(JSON.stringify(reply.error));
  if (reply.result.exceptionDetails) throw new Error(JSON.stringify(reply.result.exceptionDetails));
  process.stdout.write('value: ' + JSON.stringify(reply.result.result.value === undefined ? null : reply.result.result.value) + '\n');
}

main().then(() => process.exit(0), (e) => {
  process.stdout.write('error: ' + String(e && e.message || e) + '\n');
  process.exit(1);
});
