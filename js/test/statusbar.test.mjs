// Tests of pendra.plugins.statusbar in the assembled pendra.js: the commands it posts, the
// events it hands to listeners, and deviceready waiting for the bar's first answer.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

function boot(t) {
    const timers = [];
    const { window, posted, errors } = bootPage(t, {
        setTimeout(fn) { timers.push(fn); return timers.length; },
    });
    const runTimers = () => { while (timers.length) timers.shift()(); };
    const entries = () => posted.filter((e) => e[1] === 'StatusBar');
    const ready = () => entries().find((e) => e[2] === '_ready');
    // An event on the callback of the _ready call.
    const send = (payload) => vm.runInThisContext(
        `pendra.require('pendra/exec').nativeCallback('${ready()[0]}',1,${payload},1, 0)`);
    // deviceready, once the device record has come.
    const deviceReady = () => {
        const device = posted.find((e) => e[1] === 'Device');
        vm.runInThisContext(`pendra.require('pendra/exec').nativeCallback('${device[0]}',1,{},0, 0)`);
        runTimers();
    };
    return { window, statusbar: window.pendra.plugins.statusbar, entries, ready, send, errors,
        deviceReady };
}

describe('pendra.plugins.statusbar', () => {
    test('sends each action with its arguments and checks them', (t) => {
        const { statusbar, entries, deviceReady } = boot(t);
        deviceReady();
        const calls = [
            [() => statusbar.overlaysWebView(false), 'overlaysWebView', [false]],
            [() => statusbar.styleDefault(), 'styleDefault', []],
            [() => statusbar.styleLightContent(), 'styleLightContent', []],
            [() => statusbar.styleBlackTranslucent(), 'styleBlackTranslucent', []],
            [() => statusbar.styleBlackOpaque(), 'styleBlackOpaque', []],
            [() => statusbar.backgroundColorByName('red'), 'backgroundColorByName', ['red']],
            [() => statusbar.backgroundColorByHexString('#FF8000'), 'backgroundColorByHexString',
                ['#FF8000']],
            [() => statusbar.hide(), 'hide', []],
            [() => statusbar.show(), 'show', []],
        ];
        for (const [call, action, args] of calls) {
            call();
            assert.deepEqual(entries().at(-1).slice(2), [action, args]);
        }
        for (const bad of [() => statusbar.overlaysWebView('yes'),
            () => statusbar.backgroundColorByName(3),
            () => statusbar.backgroundColorByHexString(),
            () => statusbar.addEventListener('tapped', () => {}),
            () => statusbar.addEventListener('tap', 'not a function')]) {
            assert.throws(bad, TypeError);
        }
        assert.equal(entries().length, calls.length + 1);
    });

    test('events reach listeners and keep isVisible', (t) => {
        const { window, statusbar, ready, send, errors, deviceReady } = boot(t);
        const seen = [];
        // Asked only after deviceready, so listeners added then hear every event.
        window.document.addEventListener('deviceready', () => {
            assert.equal(ready(), undefined);
            statusbar.addEventListener('visibilitychange', (e) => seen.push(e));
        });
        deviceReady();
        assert.ok(ready(), 'the bar is asked for its events after deviceready');

        const onTap = (e) => seen.push(e);
        statusbar.addEventListener('tap', onTap);
        statusbar.addEventListener('tap', onTap);
        statusbar.addEventListener('visibilitychange', () => { throw new Error('listener'); });

        send('false');
        send('false');
        send('{"type":"tap"}');
        statusbar.removeEventListener('tap', onTap);
        send('{"type":"tap"}');
        assert.equal(statusbar.isVisible, false);
        send('true');
        assert.equal(statusbar.isVisible, true);
        assert.deepEqual(seen, [{ type: 'visibilitychange', visible: false }, { type: 'tap' },
            { type: 'visibilitychange', visible: true }]);
        // The failing listener is reported, and the others still hear the event.
        assert.equal(errors.length, 2);
    });
});
