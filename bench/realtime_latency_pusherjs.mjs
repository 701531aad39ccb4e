// The pusher-js side of realtime_latency_bench: subscribes the terminal's private channel on the
// desk (authorised through the desk's /broadcasting/auth with the terminal key) and prints, for
// each "MessageCreated", the number in its body and the wall-clock time of the callback in
// microseconds since the epoch.
// usage: node realtime_latency_pusherjs.mjs PORT KEY TOKEN TERMINAL_ID
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tools/desk/interop/package.json', import.meta.url));
const Pusher = require('pusher-js');

const [port, key, token, terminalId] = process.argv.slice(2);
const base = `http://127.0.0.1:${port}`;
const nowMicros = () => Math.round((performance.timeOrigin + performance.now()) * 1000);

const client = new Pusher(key, {
  cluster: 'kestrava',
  wsHost: '127.0.0.1',
  wsPort: Number(port),
  wsPath: '/ws',
  forceTLS: false,
  enabledTransports: ['ws'],
  disableStats: true,
  channelAuthorization: {
    endpoint: `${base}/api/v1/broadcasting/auth`,
    transport: 'ajax',
    headers: { Authorization: `Bearer ${token}` },
  },
});

const channel = client.subscribe(`private-terminal.${terminalId}`);
channel.bind('pusher:subscription_succeeded', () => process.stdout.write('ready\n'));
channel.bind('pusher:subscription_error', (status) => {
  process.stderr.write(`subscription failed: ${JSON.stringify(status)}\n`);
  process.exit(1);
});
// pusher-js under Node does not hand backslash-named events to bind_global: bind the exact name.
channel.bind('Kestrava\\Events\\MessageCreated', (data) => {
  const at = nowMicros();
  const match = /^bench (\d+)$/.exec(data?.message?.body ?? '');
  if (match) process.stdout.write(`${match[1]} ${at}\n`);
});
process.stdin.on('end', () => {
  client.disconnect();
  process.exit(0);
});
process.stdin.resume();
