// Tests of pendra.plugins.notification.badge in the assembled pendra.js: the commands it posts
// and how answers reach the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

function boot(t) {
    const { window, posted, errors } = bootPage(t, { setTimeout() { return 1; } });
    const badgeEntries = () => posted.filter((e) => e[1] === 'Badge');
    // Answers the last Badge command with status 1 and the payload text. Commands the
    // callback issues come back as the script's result, as native code receives them.
    const answer = (payload) => {
        const id = badgeEntries().at(-1)[0];
        const batch = vm.runInThisContext(
            `pendra.require('pendra/exec').nativeCallback('${id}',1,${payload},0, 0)`);
        if (batch) posted.push(...JSON.parse(batch));
    };
    return { window, errors, badge: window.pendra.plugins.notification.badge, badgeEntries, answer };
}

describe('pendra.plugins.notification.badge', () => {
    test('sits beside the local notifications and answers in the scope given', (t) => {
        const { window, badge, badgeEntries, answer } = boot(t);
        assert.equal(window.pendra.plugins.badge, badge);
        assert.equal(typeof window.pendra.plugins.notification.local, 'object');

        const seen = [];
        const scope = { name: 'scope' };
        const record = function (value) { seen.push([this, value]); };
        const calls = [
            [() => badge.set(7.9, record, scope), 'set', [7.9], '7'],
            [() => badge.get(record, scope), 'get', [], '7'],
            [() => badge.clear(record, scope), 'clear', [], '0'],
            [() => badge.hasPermission(record, scope), 'check', [], 'false'],
            [() => badge.requestPermission(record, scope), 'request', [], 'true'],
        ];
        for (const [call, action, args, payload] of calls) {
            call();
            const entry = badgeEntries().at(-1);
            assert.deepEqual(entry.slice(2), [action, args]);
            assert.notEqual(entry[0], 'INVALID');
            answer(payload);
        }
        assert.deepEqual(seen, [[scope, 7], [scope, 7], [scope, 0], [scope, false], [scope, true]]);
    });

    test('increase and decrease set what get answered moved by the step, never below 0', (t) => {
        const { badge, badgeEntries, answer } = boot(t);
        const cases = [
            [() => badge.increase(2, () => {}), 5, 7],
            [() => badge.increase(() => {}), 5, 6],
            [() => badge.increase(), 5, 6],
            [() => badge.decrease(3), 5, 2],
            [() => badge.decrease(9), 5, 0],
            [() => badge.decrease(undefined, () => {}), 1, 0],
        ];
        for (const [call, current, expected] of cases) {
            call();
            assert.deepEqual(badgeEntries().at(-1).slice(2), ['get', []]);
            answer(String(current));
            assert.deepEqual(badgeEntries().at(-1).slice(2), ['set', [expected]]);
        }
        let got = null;
        badge.increase(1, (n) => { got = n; });
        answer('1');
        answer('2');
        assert.equal(got, 2);
    });

    test('configure saves a copy without waiting for an answer; loadConfig reads it back', (t) => {
        const { badge, badgeEntries, answer } = boot(t);
        assert.equal(badge.config, null);
        const config = { autoClear: true, levels: [1, 2] };
        badge.configure(config);
        config.autoClear = false;
        assert.deepEqual(badgeEntries().at(-1), ['INVALID', 'Badge', 'save',
            [{ autoClear: true, levels: [1, 2] }]]);
        assert.deepEqual(badge.config, { autoClear: true, levels: [1, 2] });

        let loaded;
        badge.loadConfig((c) => { loaded = c; });
        assert.deepEqual(badgeEntries().at(-1).slice(2), ['load', []]);
        answer('null');
        assert.equal(loaded, null);
        assert.equal(badge.config, null);
        badge.loadConfig();
        answer('{"indicator":"badge"}');
        assert.deepEqual(badge.config, { indicator: 'badge' });
    });

    test('bad arguments throw before anything is sent; failures go to the console', (t) => {
        const { badge, badgeEntries, errors } = boot(t);
        const bad = [
            () => badge.set('5'),
            () => badge.set(NaN),
            () => badge.set(),
            () => badge.increase('1'),
            () => badge.decrease(Infinity),
            () => badge.get('not a function'),
            () => badge.configure(null),
            () => badge.configure([1]),
            () => badge.configure('text'),
        ];
        for (const call of bad) assert.throws(call, TypeError);
        assert.deepEqual(badgeEntries(), []);

        badge.get(() => assert.fail('no success on failure'));
        const id = badgeEntries().at(-1)[0];
        vm.runInThisContext(`pendra.require('pendra/exec').nativeCallback('${id}',2,"Class not found",0, 0)`);
        assert.equal(errors.length, 1);
        assert.match(errors[0][0], /badge: get failed/);
    });
});
