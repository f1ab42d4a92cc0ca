'use strict';
// Runs one expression in the page of a running wardview through the engine's remote debugging
// port and prints its value as JSON on a line "value: ...". Usage:
//   node --experimental-websocket cdp-eval.js <port> <expression>
// Exits 1 when the page cannot be reached or the expression throws; 2 when it takes over 10 s.
const [port, expression] = process.argv.slice(2);
setTimeout(() => {
  process.stdout.write('error: no answer within 10 s\n');
  process.exit(2);
}, 10000).unref();

async function main() {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page' && t.webSocketDebuggerUrl);
  if (!page) throw new Error('no page among ' + JSON.stringify(targets.map((t) => t.type)));
  const socket = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('the page socket failed'));
  });
  const answer = await new Promise((resolve, reject) => {
    socket.onmessage = (m) => {
      const reply = JSON.parse(m.data);
      if (reply.id === 1) resolve(reply);
    };
    socket.onclose = () => reject(new Error('the page socket closed'));
    socket.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate',
      params: { expression, returnByValue: true, awaitPromise: true, userGesture: true } }));
  });
  socket.onclose = null;
  socket.close();
  if (answer.error) throw new Error(JSON.stringify(answer.error));
  if (answer.result.exceptionDetails) throw new Error(JSON.stringify(answer.result.exceptionDetails));
  process.stdout.write('value: ' + JSON.stringify(answer.result.result.value === undefined ? null : answer.result.result.value) + '\n');
}

main().then(() => process.exit(0), (e) => {
  process.stdout.write('error: ' + String(e && e.message || e) + '\n');
  process.exit(1);
});
