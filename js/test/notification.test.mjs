// Tests of pendra.plugins.notification.local in the assembled pendra.js: listener dispatch of
// the event scripts native code sends, and the shape of the commands the API posts.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

// A page with the bridge, a complete document and timers that run when the test says so.
function boot(t) {
    const timers = [];
    const { window, posted, errors } = bootPage(t, {
        setTimeout(fn) { timers.push(fn); return timers.length; },
    });
    const runTimers = () => { while (timers.length) timers.shift()(); };
    return {
        window, posted, errors, runTimers,
        local: window.pendra.plugins.notification.local,
        bridge: window.pendra.require('pendra/exec'),
        native: (script) => vm.runInThisContext(script),
    };
}

describe('pendra.plugins.notification.local', () => {
    test('fireEvent scripts reach the listeners of their event with every argument', (t) => {
        const { local, native, errors } = boot(t);
        const seen = [];
        const scope = { name: 'scope' };
        const first = function (notification, data) { seen.push(['first', this, notification, data]); };
        const second = (notification) => seen.push(['second', notification.id]);
        local.on('click', first, scope);
        local.on('click', () => { throw new Error('listener bug'); });
        local.addEventListener('click', second);
        local.on('clearall', (data) => seen.push(['clearall', data.event]));

        native("pendra.plugins.notification.local.fireEvent('click', {  \"id\" : 3},{\"event\":\"click\",\"foreground\":true,\"queued\":0,\"notification\":3})");
        native("pendra.plugins.notification.local.fireEvent('clearall', {\"event\":\"clearall\",\"foreground\":false,\"queued\":1})");
        native("pendra.plugins.notification.local.fireEvent('trigger', {\"id\" : 4},{})");
        // Any action id is an event name, also one an object has as a property.
        native("pendra.plugins.notification.local.fireEvent('constructor', {\"id\" : 4},{})");
        const data = { event: 'click', foreground: true, queued: 0, notification: 3 };
        assert.deepEqual(seen, [
            ['first', scope, { id: 3 }, data],
            ['second', 3],
            ['clearall', 'clearall'],
        ]);
        assert.equal(errors.length, 1);

        seen.length = 0;
        local.un('click', first);
        local.removeEventListener('click', second);
        local.fireEvent('click', { id: 3 }, data);
        assert.deepEqual(seen, []);
        assert.throws(() => local.on('click'), TypeError);
    });

    test('sends records and ids shaped for native code', (t) => {
        const { local, posted } = boot(t);
        const at = new Date(Date.UTC(2026, 0, 7, 8, 30));
        const cases = [
            [() => local.schedule({ id: '5', title: 'Hi', trigger: { at, every: 'week' } }),
                'schedule', [{ id: 5, title: 'Hi', trigger: { at: at.getTime(), every: 'week' } }]],
            [() => local.schedule([{ id: 1 }, { id: 2, trigger: { in: 1, unit: 'minute' } }]),
                'schedule', [{ id: 1 }, { id: 2, trigger: { in: 1, unit: 'minute' } }]],
            [() => local.update({ id: 2, text: 'new' }), 'update', [{ id: 2, text: 'new' }]],
            [() => local.clear('3'), 'clear', [3]],
            [() => local.cancel([1, '2']), 'cancel', [1, 2]],
            [() => local.cancelAll(), 'cancelAll', []],
            [() => local.clearAll(), 'clearAll', []],
            [() => local.isScheduled(7), 'type', [7]],
            [() => local.getIds(), 'ids', [0]],
            [() => local.getTriggeredIds(), 'ids', [2]],
            [() => local.get(4), 'notification', [4]],
            [() => local.get([4, '9']), 'notifications', [3, [4, 9]]],
            [() => local.getScheduled(), 'notifications', [1]],
            [() => local.hasPermission(), 'check', []],
            [() => local.requestPermission(), 'request', []],
            [() => local.addActions('chat', { id: 'yes', title: 'Yes' }), 'actions', [0, 'chat', [{ id: 'yes', title: 'Yes' }]]],
            [() => local.removeActions('chat'), 'actions', [1, 'chat']],
            [() => local.hasActions('chat'), 'actions', [2, 'chat']],
        ];
        for (const [send, action, args] of cases) {
            posted.length = 0;
            send();
            assert.deepEqual(posted, [['INVALID', 'LocalNotification', action, args]], action);
        }
    });

    test('answers reach the callback in its scope, type answers as booleans', (t) => {
        const { local, posted, bridge } = boot(t);
        const scope = {};
        const answers = [];
        const cases = [
            [(cb) => local.isPresent(1, cb, scope), 'scheduled', true],
            [(cb) => local.isPresent(1, cb, scope), 'unknown', false],
            [(cb) => local.isTriggered(1, cb, scope), 'triggered', true],
            [(cb) => local.isScheduled(1, cb, scope), 'triggered', false],
            [(cb) => local.getType(1, cb, scope), 'triggered', 'triggered'],
            [(cb) => local.schedule({ id: 1 }, cb, scope), true, true],
        ];
        for (const [send, answer, expected] of cases) {
            posted.length = 0;
            send(function (value) { answers.push([this, value]); });
            bridge.nativeCallback(posted[0][0], 1, answer, 0, 0);
            assert.deepEqual(answers.pop(), [scope, expected]);
        }
    });

    test('says ready and asks for the launch details after deviceready', (t) => {
        const { local, posted, bridge, runTimers, native } = boot(t);
        assert.equal(local.launchDetails, null);
        bridge.nativeCallback('Device1', 1, {}, 0, 0);
        posted.length = 0;
        runTimers();
        assert.deepEqual(posted.filter((e) => e[1] === 'LocalNotification'), [
            ['INVALID', 'LocalNotification', 'ready', []],
            ['INVALID', 'LocalNotification', 'launch', []],
        ]);
        native("pendra.plugins.notification.local.launchDetails = {id:8, action:'click'}");
        assert.deepEqual(local.launchDetails, { id: 8, action: 'click' });
    });
});
