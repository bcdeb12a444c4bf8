// Tests of pendra.plugins.haptics in the assembled pendra.js: the commands it posts and how
// answers reach the page's callbacks.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

function boot(t) {
    const { window, posted } = bootPage(t, { setTimeout() { return 1; } });
    const entries = () => posted.filter((e) => e[1] === 'TapticEngine');
    // Answers the last TapticEngine command with the status and payload text.
    const answer = (status, payload) => {
        const id = entries().at(-1)[0];
        vm.runInThisContext(
            `pendra.require('pendra/exec').nativeCallback('${id}',${status},${payload},0, 0)`);
    };
    return { window, haptics: window.pendra.plugins.haptics, entries, answer };
}

describe('pendra.plugins.haptics', () => {
    test('sends each action with its option record', (t) => {
        const { window, haptics, entries } = boot(t);
        assert.equal(window.TapticEngine, haptics);
        const calls = [
            [() => haptics.notification({ type: 'warning' }), 'notification', [{ type: 'warning' }]],
            // A word stands for the record; a missing or odd record is sent empty.
            [() => haptics.notification('error'), 'notification', [{ type: 'error' }]],
            [() => haptics.notification(), 'notification', [{}]],
            [() => haptics.notification(() => {}), 'notification', [{}]],
            [() => haptics.notification(['warning']), 'notification', [{}]],
            [() => haptics.impact({ style: 'heavy' }), 'impact', [{ style: 'heavy' }]],
            [() => haptics.impact('light'), 'impact', [{ style: 'light' }]],
            [() => haptics.impact(null), 'impact', [{}]],
            [() => haptics.selection(), 'selection', []],
            [() => haptics.gestureSelectionStart(), 'gestureSelectionStart', []],
            [() => haptics.gestureSelectionChanged(), 'gestureSelectionChanged', []],
            [() => haptics.gestureSelectionEnd(), 'gestureSelectionEnd', []],
            [() => haptics.weakBoom(), 'weakBoom', []],
            [() => haptics.strongBoom(), 'strongBoom', []],
            [() => haptics.burst(), 'burst', []],
        ];
        for (const [call, action, args] of calls) {
            call();
            assert.deepEqual(entries().at(-1).slice(2), [action, args]);
        }
        assert.equal(entries().length, calls.length);
    });

    test('success gets no value, error gets the message; both may be left out', (t) => {
        const { haptics, answer } = boot(t);
        const seen = [];
        haptics.impact((...args) => seen.push(['ok', ...args]), (m) => seen.push(['error', m]));
        answer(1, 'null');
        haptics.gestureSelectionChanged((...args) => seen.push(['ok', ...args]),
            (m) => seen.push(['error', m]));
        answer(9, '"Invoke gestureSelectionStart first"');
        haptics.notification({ type: 'error' }, undefined, (m) => seen.push(['error', m]));
        answer(9, '"Unsupported Operating System"');
        haptics.burst();
        answer(1, 'null');
        assert.deepEqual(seen, [['ok'], ['error', 'Invoke gestureSelectionStart first'],
            ['error', 'Unsupported Operating System']]);
    });

    test('a callback that is not a function throws and sends nothing', (t) => {
        const { haptics, entries } = boot(t);
        assert.throws(() => haptics.selection('yes'), TypeError);
        assert.throws(() => haptics.impact({}, () => {}, 42), TypeError);
        assert.equal(entries().length, 0);
    });
});
