// Runs the official Pusher JavaScript client (pusher-js) and server SDK (pusher) against the
// local support desk: the desk must speak protocol 7 as real Pusher peers expect.
// usage: node pusher-interop.test.mjs PATH_TO_kestrava_desk
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
const PusherClient = require('pusher-js');
const PusherServer = require('pusher');

const deskPath = process.argv[2];
const key = 'interop-key';
const secret = 'interop-secret';
const deadline = setTimeout(() => fail(new Error('timed out')), 20000);
let desk;

function fail(error) {
  console.error('pusher interop: FAILED:', error);
  console.log('0 passed, 1 failed');
  desk?.kill();
  process.exit(1);
}

function startDesk() {
  return new Promise((resolve, reject) => {
    desk = spawn(deskPath, ['--port', '0', '--realtime-key', key, '--realtime-secret', secret],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    desk.on('error', reject);
    desk.stdout.once('data', (chunk) => {
      const match = /^listening on (http:\/\/127\.0\.0\.1:(\d+))/.exec(chunk.toString());
      if (!match) reject(new Error(`unexpected first line: ${chunk}`));
      else resolve({ base: match[1], port: Number(match[2]) });
    });
  });
}

async function call(base, method, path, body, token) {
  const headers = { 'Content-Type': 'application/json', Accept: 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(base + path, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path} → ${response.status} ${JSON.stringify(json)}`);
  return json;
}

function connect(port, channelAuthorization) {
  return new PusherClient(key, {
    cluster: 'kestrava',
    wsHost: '127.0.0.1',
    wsPort: port,
    wsPath: '/ws',
    forceTLS: false,
    enabledTransports: ['ws'],
    disableStats: true,
    channelAuthorization,
  });
}

function subscribed(client, name) {
  return new Promise((resolve, reject) => {
    const channel = client.subscribe(name);
    channel.bind('pusher:subscription_succeeded', () => resolve(channel));
    channel.bind('pusher:subscription_error', (status) => reject(new Error(`${name}: ${JSON.stringify(status)}`)));
  });
}

function next(channel, event) {
  return new Promise((resolve) => channel.bind(event, resolve));
}

async function main() {
  const { base, port } = await startDesk();
  const made = await call(base, 'POST', '/admin/terminals', { name: 'Касса interop' });
  const token = made.data.token;
  const terminalId = made.data.terminal.id;
  const posted = await call(base, 'POST', '/api/v1/messages',
    { client_message_id: 'interop-1', body: 'Привет' }, token);
  const ticketChannel = `private-ticket.${posted.data.ticket.id}`;
  const terminalChannel = `private-terminal.${terminalId}`;
  const sdk = new PusherServer({ appId: '1', key, secret, cluster: 'kestrava' });

  // The cashier's client authorises through the desk's /broadcasting/auth, as the app does.
  const cashier = connect(port, {
    endpoint: `${base}/api/v1/broadcasting/auth`,
    transport: 'ajax',
    headers: { Authorization: `Bearer ${token}` },
  });
  // A second client is authorised by the SDK itself: the desk must accept its signatures.
  const support = connect(port, {
    customHandler: ({ socketId, channelName }, callback) =>
      callback(null, sdk.authorizeChannel(socketId, channelName)),
  });

  const terminal = await subscribed(cashier, terminalChannel);
  const socketId = cashier.connection.socket_id;
  assert.match(socketId, /^\d+\.\d+$/);
  const deskAuth = await call(base, 'POST', '/api/v1/broadcasting/auth',
    { socket_id: socketId, channel_name: terminalChannel }, token);
  assert.deepEqual(deskAuth, sdk.authorizeChannel(socketId, terminalChannel));

  const created = next(terminal, 'Kestrava\\Events\\MessageCreated');
  await call(base, 'POST', `/admin/terminals/${terminalId}/messages`, { body: 'Здравствуйте!' });
  const event = await created;
  assert.equal(event.message.body, 'Здравствуйте!');
  assert.equal(event.message.author_kind, 'support');
  assert.equal(event.ticket.id, posted.data.ticket.id);

  const settings = await subscribed(cashier, 'settings');
  const settingsChanged = next(settings, 'Kestrava\\Events\\SettingsChanged');
  await call(base, 'PATCH', '/admin/settings', { offhours_notice: 'Ответим утром' });
  assert.equal((await settingsChanged).offhours_notice, 'Ответим утром');

  const cashierTicket = await subscribed(cashier, ticketChannel);
  const supportTicket = await subscribed(support, ticketChannel);
  const typing = next(supportTicket, 'client-typing');
  assert.equal(cashierTicket.trigger('client-typing', { name: 'Касса interop' }), true);
  assert.deepEqual(await typing, { name: 'Касса interop' });

  cashier.disconnect();
  support.disconnect();
  console.log('pusher interop: connect, private subscribe, chat event, settings, client-typing: ok');
  console.log('1 passed, 0 failed');
  clearTimeout(deadline);
  desk.kill();
}

main().catch(fail);
