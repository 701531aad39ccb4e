// Starts soketi from the config file named on the command line.
//
// soketi closes a client that has been sent nothing for 120 s (close code 4201). That limit is
// fixed in its code, not in its options, so KESTRAVA_SOKETI_IDLE_MS, when set, shortens exactly
// that one timer: a test can then outlast the limit in seconds instead of minutes.
'use strict';

const configPath = process.argv[2];
const idleMs = Number(process.env.KESTRAVA_SOKETI_IDLE_MS || 0);
if (idleMs > 0) {
    const realSetTimeout = globalThis.setTimeout;
    globalThis.setTimeout = (callback, ms, ...args) =>
        realSetTimeout(callback, ms === 120000 ? idleMs : ms, ...args);
}
process.argv = [process.argv[0], 'soketi', 'start', `--config=${configPath}`];
require('@soketi/soketi/dist/cli');
