// Tests of pendra.plugins.gamepad in the assembled pendra.js: the commands it posts and how
// kept connection messages reach the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

function boot(t) {
    const { window, posted } = bootPage(t, { setTimeout() { return 1; } });
    const entries = () => posted.filter((e) => e[1] === 'Gamepad');
    const answer = (id, status, payload, keep) => vm.runInThisContext(
        `pendra.require('pendra/exec').nativeCallback('${id}',${status},${payload},${keep}, 0)`);
    return { gamepad: window.pendra.plugins.gamepad, entries, answer };
}

describe('pendra.plugins.gamepad', () => {
    test('connection messages reach the callback as records, again and again', (t) => {
        const { gamepad, entries, answer } = boot(t);
        const connected = [];
        const disconnected = [];
        gamepad.onConnected((pad) => connected.push(pad));
        gamepad.onDisconnected((pad) => disconnected.push(pad));
        const [on, off] = entries();
        assert.deepEqual(on.slice(2), ['setGamepadConnectedCallback', []]);
        assert.deepEqual(off.slice(2), ['setGamepadDisconnectedCallback', []]);
        answer(on[0], 1, '{"gamepad":{"index":0}}', 1);
        answer(on[0], 1, '{"gamepad":{"index":1}}', 1);
        answer(off[0], 1, '{"gamepad":{"index":0,"connected":true}}', 1);
        assert.deepEqual(connected, [{ index: 0 }, { index: 1 }]);
        assert.deepEqual(disconnected, [{ index: 0, connected: true }]);
    });

    test('getGamepads hands the list to success and failures to error', (t) => {
        const { gamepad, entries, answer } = boot(t);
        const seen = [];
        gamepad.getGamepads((list) => seen.push(['ok', list]), (e) => seen.push(['error', e]));
        answer(entries().at(-1)[0], 1, '[{"index":0}]', 0);
        gamepad.getGamepads((list) => seen.push(['ok', list]), (e) => seen.push(['error', e]));
        answer(entries().at(-1)[0], 9, '"refused"', 0);
        assert.deepEqual(seen, [['ok', [{ index: 0 }]], ['error', 'refused']]);
        assert.throws(() => gamepad.getGamepads(), TypeError);
        assert.throws(() => gamepad.onConnected('no'), TypeError);
    });
});
