// The second party of the interop test: a pusher-js client and the pusher server SDK, driven by
// one JSON command per line on stdin, answering with one JSON line per result on stdout.
//
//   {"cmd":"subscribe","channel":"private-…"}         → {"subscribed":"private-…"}
//   {"cmd":"trigger","channel":…,"event":…,"data":…}  → {"triggered":…}
//   every client event bound on a subscribed channel  → {"event":…,"channel":…,"data":…}
'use strict';

const crypto = require('crypto');
const readline = require('readline');
const Pusher = require('pusher');
const PusherJs = require('pusher-js');

const [host, port, appId, key, secret] = process.argv.slice(2);
const print = (object) => process.stdout.write(JSON.stringify(object) + '\n');

const server = new Pusher({ appId, key, secret, host, port, useTLS: false });
const client = new PusherJs(key, {
    wsHost: host,
    wsPort: Number(port),
    forceTLS: false,
    enabledTransports: ['ws'],
    disableStats: true,
    cluster: 'local',
    channelAuthorization: {
        customHandler: ({ socketId, channelName }, callback) => {
            const signature = crypto.createHmac('sha256', secret)
                .update(`${socketId}:${channelName}`).digest('hex');
            callback(null, { auth: `${key}:${signature}` });
        },
    },
});
client.connection.bind('connected', () => print({ connected: client.connection.socket_id }));
client.connection.bind('error', (error) => print({ error: String(error && error.type) }));

readline.createInterface({ input: process.stdin }).on('line', async (line) => {
    const command = JSON.parse(line);
    try {
        if (command.cmd === 'subscribe') {
            const channel = client.subscribe(command.channel);
            channel.bind('pusher:subscription_succeeded', () => print({ subscribed: command.channel }));
            channel.bind_global((event, data) => {
                if (!event.startsWith('pusher'))
                    print({ event, channel: command.channel, data });
            });
        } else if (command.cmd === 'trigger') {
            const response = await server.trigger(command.channel, command.event, command.data);
            print({ triggered: response.status });
        }
    } catch (error) {
        print({ error: String(error) });
    }
});
process.stdin.on('end', () => {
    client.disconnect();
    process.exit(0);
});
