// Tests of pendra.plugins.rateapp in the assembled pendra.js: the commands it posts, its
// argument checks, and the error answer reaching the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

describe('pendra.plugins.rateapp', () => {
    test('sends Rate and Store; the error callback gets the message', (t) => {
        const { window, posted } = bootPage(t, { setTimeout() { return 1; } });
        const rateapp = window.pendra.plugins.rateapp;
        const entries = () => posted.filter((e) => e[1] === 'RateApp');
        rateapp.rate();
        assert.deepEqual(entries().at(-1).slice(2), ['Rate', []]);
        const seen = [];
        rateapp.store('12 3', () => seen.push('ok'), (message) => seen.push(message));
        assert.deepEqual(entries().at(-1).slice(2), ['Store', ['12 3']]);
        vm.runInThisContext(`pendra.require('pendra/exec').nativeCallback('${entries().at(-1)[0]}',` +
            '9,"Invalid URL",0, 0)');
        assert.deepEqual(seen, ['Invalid URL']);

        for (const bad of [() => rateapp.store(123456789), () => rateapp.store('1', 'ok'),
            () => rateapp.store('1', null, {})]) {
            assert.throws(bad, TypeError);
        }
        assert.equal(entries().length, 2);
    });
});
