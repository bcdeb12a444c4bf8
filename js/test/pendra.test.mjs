// Tests of the assembled pendra.js against a small fake page: a window with a recording
// message handler and a virtual clock, and an EventTarget as the document.
// Native scripts are evaluated with their exact text, so the tests see the
// value native code reads back from an evaluation.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { source } from '../test-support/sandbox.mjs';

const ID_RULE = /^[A-Za-z0-9._-]{0,100}$/;

const RECORD = {
    manufacturer: 'Apple', model: 'x86_64', platform: 'iOS', version: '17.2',
    uuid: '6F9619FF-8B86-D011-B42D-00C04FC964FF', pendra: '6.2.0',
    isVirtual: false, isiOSAppOnMac: false,
};

const callbackScript = (id, status, payloadText, keep = 0) =>
    `pendra.require('pendra/exec').nativeCallback('${id}',${status},${payloadText},${keep}, 0)`;
const wrapped = (js) =>
    `try{pendra.require('pendra/exec').nativeEvalAndFetch(function(){${js}})}` +
    `catch(e){console.log('exception nativeEvalAndFetch : '+e);};`;

// Boots pendra.js in a fresh fake page. By default the bridge is present, the
// document is complete, and the device request posted at start-up is answered.
function boot(t, { bridge = true, readyState = 'complete', answerDevice = true, script = source,
    services } = {}) {
    const posted = [];
    const errors = [];
    const warnings = [];
    t.mock.method(console, 'error', (...args) => errors.push(args));
    t.mock.method(console, 'warn', (...args) => warnings.push(args));

    let now = 0;
    let nextId = 1;
    const timers = new Map();
    const document = new EventTarget();
    document.readyState = readyState;
    const window = {
        document,
        setTimeout(fn, ms = 0) {
            const id = nextId++;
            timers.set(id, { fn, due: now + Math.max(0, ms) });
            return id;
        },
        clearTimeout(id) { timers.delete(id); },
    };
    if (services) window.__pendraServices = services;
    const handler = { postMessage: (entry) => posted.push(structuredClone(entry)) };
    const installBridge = () => { window.webkit = { messageHandlers: { pendra: handler } }; };
    if (bridge) installBridge();

    // Runs the timers due within ms of virtual time, in order of due time.
    const advance = (ms = 0) => {
        const end = now + ms;
        for (;;) {
            let next = null;
            for (const [id, timer] of timers) {
                if (timer.due <= end && (!next || timer.due < next[1].due)) next = [id, timer];
            }
            if (!next) break;
            timers.delete(next[0]);
            now = next[1].due;
            next[1].fn();
        }
        now = end;
    };

    new Function('window', script)(window);
    globalThis.pendra = window.pendra;
    globalThis.document = document;
    t.after(() => {
        delete globalThis.pendra;
        delete globalThis.document;
        delete globalThis.handleOpenURL;
    });

    // Evaluates a script the way the web view does for native code.
    const native = (script) => vm.runInThisContext(script);
    const page = {
        window, document, posted, errors, warnings, advance, native, installBridge,
        pendra: window.pendra,
        bridge: window.pendra.require('pendra/exec'),
    };
    if (bridge && answerDevice && page.bridge.hasService('Device')) {
        page.bridge.nativeCallback('Device1', 1, RECORD, 0, 0);
        posted.length = 0;
    }
    return page;
}

const bytes = (buffer) => [...new Uint8Array(buffer)];

describe('mapped services', () => {
    test('start-up calls go only to services the app maps; the list is read once', (t) => {
        const { window, document, posted, advance, bridge } = boot(t, {
            services: ['localnotification'], answerDevice: false });
        assert.equal('__pendraServices' in window, false);
        assert.equal(bridge.hasService('LocalNotification'), true);
        assert.equal(bridge.hasService('Device'), false);
        let readies = 0;
        document.addEventListener('deviceready', () => { readies += 1; });
        advance(0);
        // No device request held deviceready back, and none was sent.
        assert.equal(readies, 1);
        assert.deepEqual(posted.map((entry) => [entry[1], entry[2]]),
            [['LocalNotification', 'ready'], ['LocalNotification', 'launch']]);
    });

    test('without a list from the shell every service may be there', (t) => {
        const { bridge } = boot(t);
        assert.equal(bridge.hasService('Anything'), true);
    });
});

describe('modules', () => {
    test('define and require build a module once, on first use', (t) => {
        const { pendra } = boot(t);
        let built = 0;
        pendra.define('game/score', (require, exports) => {
            built += 1;
            exports.exec = require('pendra/exec').exec;
        });
        assert.equal(built, 0);
        const first = pendra.require('game/score');
        assert.equal(pendra.require('game/score'), first);
        assert.equal(built, 1);
        assert.equal(first.exec, pendra.require('pendra/exec').exec);
        pendra.define('game/value', () => 42);
        assert.equal(pendra.require('game/value'), 42);
        assert.throws(() => pendra.require('game/missing'), /not defined/);
        assert.throws(() => pendra.define('game/score', () => {}), /already defined/);
    });

    test('a second copy, as a page includes after the injected one, changes nothing', (t) => {
        // Before deviceready (the device record still on its way) and after it.
        for (const answerDevice of [false, true]) {
            const { window, document, pendra, bridge, posted, advance } = boot(t, { answerDevice });
            const plugins = { ...pendra.plugins };
            let readies = 0;
            document.addEventListener('deviceready', () => { readies += 1; });
            const results = [];
            bridge.exec((value) => results.push(value), null, 'Echo', 'echo', ['x']);
            const [echoId] = posted[posted.length - 1];
            posted.length = 0;

            new Function('window', source)(window);
            assert.equal(window.pendra, pendra);
            assert.deepEqual(pendra.plugins, plugins);
            assert.deepEqual(posted, [], 'no second device request');

            if (!answerDevice) bridge.nativeCallback('Device1', 1, RECORD, 0, 0);
            bridge.nativeCallback(echoId, 1, 'x', 0, 0);
            advance();
            assert.deepEqual(results, ['x'], 'the pending callback survived');
            assert.equal(readies, 1, 'deviceready once');
            assert.equal(window.device.uuid, RECORD.uuid);
        }
    });

    test('a plug-in module that fails to start is logged; the bridge still comes up', (t) => {
        const broken = "pendra.define('pendra/plugins/broken', function () { throw new Error('no'); });\n";
        const script = source.replace('runtime.start();', broken + 'runtime.start();');
        assert.notEqual(script, source);
        const { pendra, document, errors, advance } = boot(t, { script });
        assert.equal('broken' in pendra.plugins, false);
        assert.ok(errors.some((args) => /pendra\/plugins\/broken failed to start/.test(args[0])));
        let fired = false;
        document.addEventListener('deviceready', () => { fired = true; });
        advance();
        assert.equal(fired, true);
    });
});

describe('pendra/exec', () => {
    test('is exec itself, so exec(...) and const { exec } = ... send alike', (t) => {
        const { pendra, posted } = boot(t);
        const exec = pendra.require('pendra/exec');
        const { exec: destructured, nativeCallback } = pendra.require('pendra/exec');
        assert.equal(typeof exec, 'function');
        assert.equal(destructured, exec);
        const results = [];
        exec((v) => results.push(['call', v]), null, 'Echo', 'echo', [1]);
        destructured((v) => results.push(['destructured', v]), null, 'Echo', 'echo', [2]);
        assert.deepEqual(posted.map((entry) => entry.slice(1)),
            [['Echo', 'echo', [1]], ['Echo', 'echo', [2]]]);
        nativeCallback(posted[1][0], 1, 'b', 0, 0);
        exec.nativeCallback(posted[0][0], 1, 'a', 0, 0);
        assert.deepEqual(results, [['destructured', 'b'], ['call', 'a']]);
        for (const name of ['nativeCallback', 'nativeEvalAndFetch', 'nativeFetchMessages']) {
            assert.equal(typeof exec[name], 'function', name);
        }
    });
});

describe('exec', () => {
    test('posts [callbackId, service, action, args] with ids made from the service', (t) => {
        const { bridge, posted } = boot(t);
        const f = () => {};
        const cases = [
            { call: [f, f, 'Haptics', 'impact', ['light']], id: /^Haptics\d+$/, args: ['light'] },
            { call: [null, f, 'Badge', 'get', undefined], id: /^Badge\d+$/, args: [] },
            { call: [undefined, null, 'Console', 'logLevel', ['LOG', 'x']], id: /^INVALID$/, args: ['LOG', 'x'] },
            { call: [f, null, 'My Service/ü\'"', 'go', []], id: /^MyService\d+$/, args: [] },
            { call: [f, null, 'S'.repeat(150), 'go', [null, { a: [1] }]], id: /^S+\d+$/, args: [null, { a: [1] }] },
        ];
        const ids = new Set();
        for (const { call, id, args } of cases) {
            posted.length = 0;
            bridge.exec(...call);
            assert.equal(posted.length, 1);
            const [callbackId, service, action, sent] = posted[0];
            assert.match(callbackId, id);
            assert.match(callbackId, ID_RULE);
            assert.deepEqual([service, action, sent], [call[2], call[3], args]);
            ids.add(callbackId);
        }
        assert.equal(ids.size, cases.length);
    });

    test('turns top-level byte buffers into ArrayBuffer markers', (t) => {
        const { bridge, posted } = boot(t);
        const backing = new Uint8Array([9, 0, 1, 2, 9]);
        const nested = new Uint8Array([7]).buffer;
        const args = [
            new Uint8Array([0, 1, 2]).buffer,
            backing.subarray(1, 4),
            new DataView(backing.buffer, 1, 3),
            new Int16Array([1]),
            new ArrayBuffer(0),
            'text',
            [nested],
        ];
        bridge.exec(null, null, 'Net', 'send', args);
        const marker = (data) => ({ PDRType: 'ArrayBuffer', data });
        const sent = posted[0][3];
        assert.deepEqual(sent.slice(0, 6),
            [marker('AAEC'), marker('AAEC'), marker('AAEC'), marker('AQA='), marker(''), 'text']);
        assert.ok(sent[6][0] instanceof ArrayBuffer, 'nested buffers are left as they are');
        assert.ok(args[0] instanceof ArrayBuffer, "the caller's list is not changed");
    });

    test('refuses misuse at the call site', (t) => {
        const { bridge, posted } = boot(t);
        const bad = [
            [null, null, '', 'a', []],
            [null, null, 'S', undefined, []],
            ['not a function', null, 'S', 'a', []],
            [null, null, 'S', 'a', 'not a list'],
        ];
        for (const call of bad) assert.throws(() => bridge.exec(...call), TypeError);
        assert.deepEqual(posted, []);
    });

    test('an argument that cannot be sent fails its own call, not the batch', (t) => {
        const { bridge, posted } = boot(t);
        const cyclic = {};
        cyclic.self = cyclic;
        let thrown = null;
        bridge.exec(() => {
            bridge.exec(null, null, 'A', 'first', []);
            try {
                bridge.exec(() => {}, null, 'B', 'bad', [cyclic]);
            } catch (e) {
                thrown = e;
            }
            bridge.exec(null, null, 'C', 'last', []);
        }, null, 'Outer', 'go', []);
        const text = bridge.nativeCallback(posted[0][0], 1, null, 0, 0);
        assert.ok(thrown instanceof TypeError);
        assert.deepEqual(JSON.parse(text).map((e) => e[2]), ['first', 'last']);
    });
});

describe('results', () => {
    test('the status decides which callback runs', (t) => {
        const cases = [
            { status: 1, called: 'success' },
            { status: 9, called: 'fail' },
            { status: 2, called: 'fail' },
            { status: 0, called: null },
        ];
        for (const { status, called } of cases) {
            const { bridge, native, posted, errors } = boot(t);
            const calls = [];
            bridge.exec((...a) => calls.push(['success', ...a]), (...a) => calls.push(['fail', ...a]),
                'Svc', 'act', []);
            const id = posted[0][0];
            native(callbackScript(id, status, '{"code":3}'));
            assert.deepEqual(calls, called ? [[called, { code: 3 }]] : [], `status ${status}`);
            native(callbackScript(id, 1, '"again"'));
            assert.equal(calls.length, called ? 1 : 0, `status ${status}: the callback is forgotten`);
            assert.match(String(errors.at(-1)[0]), /unknown callback id/);
        }
    });

    test('keepCallback keeps the callback for an event stream', (t) => {
        const { bridge, native, posted } = boot(t);
        const seen = [];
        bridge.exec((e) => seen.push(e), null, 'StatusBar', '_ready', []);
        const id = posted[0][0];
        native(callbackScript(id, 1, '{"type":"tap"}', 1));
        native(callbackScript(id, 0, 'null', 1)); // no result, still kept
        native(callbackScript(id, 1, '{"type":"tap2"}', 0));
        native(callbackScript(id, 1, '{"type":"tap3"}', 0));
        assert.deepEqual(seen, [{ type: 'tap' }, { type: 'tap2' }]);
    });

    test('byte-buffer payloads arrive as ArrayBuffers, multipart as separate arguments', (t) => {
        const cases = [
            { payload: '{"PDRType":"ArrayBuffer","data":"AAEC"}', args: [[0, 1, 2]] },
            { payload: '{"data":"","PDRType":"ArrayBuffer"}', args: [[]] },
            {
                payload: '{"PDRType":"MultiPart","messages":[{"PDRType":"ArrayBuffer","data":"/w=="},"text",5,{"a":1}]}',
                args: [[255], 'text', 5, { a: 1 }],
            },
            { payload: '{"PDRType":"MultiPart","messages":[]}', args: [] },
            { payload: '[{"PDRType":"ArrayBuffer","data":"AA=="}]', args: [[{ PDRType: 'ArrayBuffer', data: 'AA==' }]] },
        ];
        for (const { payload, args } of cases) {
            const { bridge, native, posted } = boot(t);
            let received = null;
            bridge.exec((...a) => { received = a; }, null, 'Net', 'read', []);
            native(callbackScript(posted[0][0], 1, payload));
            const plain = received.map((a) => (a instanceof ArrayBuffer ? bytes(a) : a));
            assert.deepEqual(plain, args, payload);
        }
    });

    test('bad input from native is logged and never thrown', (t) => {
        const { bridge, posted, errors } = boot(t);
        const seen = [];
        const cases = [
            ['Nobody7', 1, 'x', 0, 0],
            [undefined, undefined, undefined, undefined, undefined],
            ['@', 1, { PDRType: 'ArrayBuffer', data: 5 }, 1, 0],
            ['@', 1, { PDRType: 'ArrayBuffer', data: '%%%' }, 1, 0],
            ['@', 1, { PDRType: 'MultiPart', messages: 'none' }, 1, 0],
            ['@', 9, { PDRType: 'MultiPart' }, 1, 0],
        ];
        bridge.exec((...a) => seen.push(a), (...a) => seen.push(a), 'Svc', 'act', []);
        const id = posted[0][0];
        for (const args of cases) {
            if (args[0] === '@') args[0] = id;
            errors.length = 0;
            assert.equal(bridge.nativeCallback(...args), '');
            assert.equal(errors.length > 0, true, JSON.stringify(args));
        }
        // Malformed payloads reach the callback unchanged.
        assert.deepEqual(seen.map((a) => a[0].PDRType), ['ArrayBuffer', 'ArrayBuffer', 'MultiPart', 'MultiPart']);
        bridge.nativeCallback(id, 1, 'fine', 0, 0);
        assert.deepEqual(seen.at(-1), ['fine']);
    });

    test('an exception in a callback is logged and the bridge carries on', (t) => {
        const { bridge, native, posted, errors } = boot(t);
        bridge.exec(() => {
            bridge.exec(null, null, 'Console', 'logLevel', ['LOG', 'before']);
            throw new Error('game bug');
        }, null, 'Svc', 'act', []);
        bridge.exec(() => {}, () => { throw new Error('fail bug'); }, 'Svc', 'act', []);
        let later = null;
        bridge.exec((v) => { later = v; }, null, 'Svc', 'act', []);
        const [first, second, third] = posted.map((e) => e[0]);

        const batch = native(callbackScript(first, 1, 'null'));
        assert.deepEqual(JSON.parse(batch), [['INVALID', 'Console', 'logLevel', ['LOG', 'before']]]);
        assert.equal(native(callbackScript(second, 9, '"no"')), '');
        native(callbackScript(third, 1, '"ok"'));
        assert.equal(later, 'ok');
        assert.deepEqual(errors.map((e) => e[1].message), ['game bug', 'fail bug']);
    });
});

describe('commands issued while native code runs', () => {
    test('come back as the result of the callback script and are not posted', (t) => {
        const { bridge, native, posted } = boot(t);
        let inner = null;
        bridge.exec(() => {
            bridge.exec((v) => { inner = v; }, null, 'GameCenter', 'submitScore', [{ score: 10 }]);
            bridge.exec(null, null, 'Haptics', 'selection', []);
        }, null, 'GameCenter', 'auth', []);
        const outerId = posted[0][0];
        posted.length = 0;

        const batch = JSON.parse(native(callbackScript(outerId, 1, '{"player":"p"}')));
        assert.deepEqual(posted, []);
        assert.equal(batch.length, 2);
        assert.match(batch[0][0], /^GameCenter\d+$/);
        assert.deepEqual(batch[0].slice(1), ['GameCenter', 'submitScore', [{ score: 10 }]]);
        assert.deepEqual(batch[1], ['INVALID', 'Haptics', 'selection', []]);

        // The queue is empty now; the inner command's result still finds its callback.
        assert.equal(bridge.nativeFetchMessages(), '');
        native(callbackScript(batch[0][0], 1, '"done"'));
        assert.equal(inner, 'done');
        // Outside native code, commands are posted again.
        bridge.exec(null, null, 'Haptics', 'selection', []);
        assert.deepEqual(posted, [['INVALID', 'Haptics', 'selection', []]]);
    });

    test('nativeEvalAndFetch returns "" or the batch of the evaluated script', (t) => {
        const { native, posted } = boot(t);
        assert.equal(native(wrapped('')), '');
        assert.equal(native(wrapped('var x = 1;')), '');
        const text = native(wrapped(
            "pendra.plugins.launchScreen.hide();" +
            "pendra.require('pendra/exec').nativeEvalAndFetch(function(){pendra.log('WARN','inner')});"));
        assert.deepEqual(JSON.parse(text), [
            ['INVALID', 'LaunchScreen', 'hide', []],
            ['INVALID', 'Console', 'logLevel', ['WARN', 'inner']],
        ]);
        assert.deepEqual(posted, []);
    });

    test('a script that throws is logged by the wrapper and its commands are posted once', (t) => {
        const { native, posted, bridge } = boot(t);
        const logged = [];
        t.mock.method(console, 'log', (...a) => { logged.push(a.join(' ')); });
        const result = native(wrapped("pendra.plugins.launchScreen.show(); throw new Error('boom');"));
        assert.equal(result, undefined);
        assert.deepEqual(logged, ['exception nativeEvalAndFetch : Error: boom']);
        assert.deepEqual(posted, [['INVALID', 'LaunchScreen', 'show', []]]);
        assert.equal(bridge.nativeFetchMessages(), '');
    });

    test('without the message handler commands wait for nativeFetchMessages or the bridge', (t) => {
        const { bridge, posted, document, installBridge, warnings } = boot(t, { bridge: false, readyState: 'loading' });
        bridge.exec(null, null, 'A', 'one', []);
        bridge.exec(null, null, 'B', 'two', []);
        assert.equal(bridge.nativeFetchMessages(),
            '[["INVALID","A","one",[]],["INVALID","B","two",[]]]');
        assert.equal(bridge.nativeFetchMessages(), '');

        bridge.exec(null, null, 'C', 'three', []);
        installBridge();
        document.dispatchEvent(new Event('DOMContentLoaded'));
        assert.deepEqual(posted, [['INVALID', 'C', 'three', []], ['Device1', 'Device', 'getDeviceInfo', []]]);
        assert.deepEqual(warnings, []);
    });
});

describe('document events', () => {
    test('fireDocumentEvent copies the data onto the event', (t) => {
        const { pendra, document, advance, errors } = boot(t);
        const seen = [];
        document.addEventListener('click', (e) => seen.push(e));
        pendra.fireDocumentEvent('click', { id: 3, action: 'click', type: 'bogus', nested: { a: 1 } }, true);
        pendra.fireDocumentEvent('click', null, true);
        pendra.fireDocumentEvent('click', 'not a record', true);
        assert.equal(seen.length, 3);
        assert.deepEqual([seen[0].type, seen[0].id, seen[0].action, seen[0].nested], ['click', 3, 'click', { a: 1 }]);
        assert.ok(seen[0] instanceof Event);
        assert.equal(seen[1].type, 'click');

        pendra.fireDocumentEvent();
        pendra.fireDocumentEvent(42);
        advance();
        assert.equal(errors.length, 2);
    });

    test('life-cycle events keep their order; pause runs before the script returns', (t) => {
        const { native, document, advance } = boot(t);
        const seen = [];
        for (const type of ['resign', 'pause', 'resume', 'active']) {
            document.addEventListener(type, () => seen.push(type));
        }
        native(wrapped("pendra.fireDocumentEvent('resign');"));
        assert.deepEqual(seen, []);
        native(wrapped("pendra.fireDocumentEvent('pause', null, true);"));
        assert.deepEqual(seen, ['resign', 'pause']);
        advance();
        assert.deepEqual(seen, ['resign', 'pause']);

        native(wrapped("pendra.fireDocumentEvent('resume');"));
        native(wrapped("pendra.fireDocumentEvent('active');"));
        assert.deepEqual(seen, ['resign', 'pause']);
        advance();
        assert.deepEqual(seen, ['resign', 'pause', 'resume', 'active']);
    });

    test('commands from a pause listener ride on the result of the pause script', (t) => {
        const { native, document, posted } = boot(t);
        document.addEventListener('pause', () => pendra.log('LOG', 'saving'));
        const text = native(wrapped("pendra.fireDocumentEvent('pause', null, true);"));
        assert.deepEqual(JSON.parse(text), [['INVALID', 'Console', 'logLevel', ['LOG', 'saving']]]);
        assert.deepEqual(posted, []);
    });
});

describe('deviceready', () => {
    test('fires once the device record has arrived and the document is ready', (t) => {
        for (const order of [['record', 'document'], ['document', 'record']]) {
            const { window, document, bridge, posted } = boot(t, { readyState: 'loading', answerDevice: false });
            assert.deepEqual(posted, [['Device1', 'Device', 'getDeviceInfo', []]]);
            const seen = [];
            document.addEventListener('deviceready', (e) => seen.push([e.type, { ...window.device }]));
            const steps = {
                record: () => bridge.nativeCallback('Device1', 1, RECORD, 0, 0),
                document: () => document.dispatchEvent(new Event('DOMContentLoaded')),
            };
            steps[order[0]]();
            assert.deepEqual(seen, [], order.join(' then '));
            steps[order[1]]();
            assert.equal(seen.length, 1, order.join(' then '));
            const [type, device] = seen[0];
            assert.equal(type, 'deviceready');
            assert.deepEqual(device, { ...RECORD, available: true, getInfo: window.device.getInfo });
        }
    });

    test('a deviceready listener that calls native rides on the device callback', (t) => {
        const { document, bridge, posted } = boot(t, { answerDevice: false });
        document.addEventListener('deviceready', () => pendra.plugins.launchScreen.hide());
        posted.length = 0;
        const text = bridge.nativeCallback('Device1', 1, RECORD, 0, 0);
        assert.deepEqual(JSON.parse(text), [['INVALID', 'LaunchScreen', 'hide', []]]);
        assert.deepEqual(posted, []);
    });

    test('fires without device information when the Device service fails or never answers', (t) => {
        const cases = [
            { name: 'fails', act: (p) => p.bridge.nativeCallback('Device1', 9, 'no device', 0, 0) },
            { name: 'never answers', act: (p) => { p.advance(1999); assert.equal(p.fired, false); p.advance(1); } },
        ];
        for (const { name, act } of cases) {
            const p = boot(t, { answerDevice: false });
            p.fired = false;
            p.document.addEventListener('deviceready', () => { p.fired = true; });
            act(p);
            assert.equal(p.fired, true, name);
            assert.equal(p.window.device.available, false, name);
            assert.ok(p.errors.length > 0, name);
        }
        // A late answer still fills window.device.
        const p = boot(t, { answerDevice: false });
        p.advance(5000);
        p.bridge.nativeCallback('Device1', 1, RECORD, 0, 0);
        assert.equal(p.window.device.uuid, RECORD.uuid);
    });

    test('is sticky: later listeners, like the open-URL hand-off, are called on a later task', (t) => {
        const { native, document, advance } = boot(t);
        const urls = [];
        globalThis.handleOpenURL = (url) => urls.push(url);
        native("document.addEventListener('deviceready',function(){if (typeof handleOpenURL === 'function') { handleOpenURL(\"demo://open?x=1\");}});");
        const events = [];
        document.addEventListener('deviceready', { handleEvent: (e) => events.push(e.type) });
        assert.deepEqual([urls, events], [[], []]);
        advance();
        assert.deepEqual([urls, events], [['demo://open?x=1'], ['deviceready']]);
    });

    test('does not fire without the native bridge', (t) => {
        const { document, advance, warnings, posted } = boot(t, { bridge: false });
        let fired = false;
        document.addEventListener('deviceready', () => { fired = true; });
        advance(10000);
        assert.equal(fired, false);
        assert.deepEqual(posted, []);
        assert.equal(warnings.length, 1);
    });
});

describe('plug-in APIs', () => {
    test('send their service commands', (t) => {
        const { pendra, window, posted, bridge } = boot(t);
        const cases = [
            [() => pendra.plugins.logger.log('WARN', 'hi'), ['INVALID', 'Console', 'logLevel', ['WARN', 'hi']]],
            [() => pendra.log(undefined, 42), ['INVALID', 'Console', 'logLevel', ['LOG', '42']]],
            [() => pendra.plugins.launchScreen.show(), ['INVALID', 'LaunchScreen', 'show', []]],
            [() => pendra.plugins.launchScreen.hide(), ['INVALID', 'LaunchScreen', 'hide', []]],
        ];
        for (const [call, entry] of cases) {
            posted.length = 0;
            call();
            assert.deepEqual(posted, [entry]);
        }
        assert.equal(window.device, pendra.plugins.device);
        posted.length = 0;
        let got = null;
        window.device.getInfo((info) => { got = info; });
        assert.match(posted[0][0], /^Device\d+$/);
        assert.deepEqual(posted[0].slice(1), ['Device', 'getDeviceInfo', []]);
        bridge.nativeCallback(posted[0][0], 1, { ...RECORD, version: '18.0' }, 0, 0);
        assert.equal(got.version, '18.0');
        assert.equal(window.device.version, '18.0');
    });
});

describe('base64', () => {
    test('round-trips bytes, also across the chunks of large buffers', (t) => {
        const { pendra } = boot(t);
        const { fromArrayBuffer, toArrayBuffer } = pendra.require('pendra/base64');
        const large = Uint8Array.from({ length: 100003 }, (_, i) => (i * 7) % 256);
        const cases = [[[], ''], [[0], 'AA=='], [[0, 1, 2], 'AAEC'], [[251, 255], '+/8=']];
        for (const [input, text] of cases) {
            assert.equal(fromArrayBuffer(new Uint8Array(input).buffer), text);
            assert.deepEqual(bytes(toArrayBuffer(text)), input);
        }
        assert.deepEqual(new Uint8Array(toArrayBuffer(fromArrayBuffer(large))), large);
        assert.equal(fromArrayBuffer(large), Buffer.from(large).toString('base64'));
    });
});
