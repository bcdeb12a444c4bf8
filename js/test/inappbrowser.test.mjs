// Tests of pendra.plugins.inappbrowser in the assembled pendra.js: the commands it posts and
// how event records reach the listeners.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

function boot(t) {
    const { window, posted, errors } = bootPage(t, { setTimeout() { return 1; } });
    const entries = () => posted.filter((e) => e[1] === 'InAppBrowser');
    // Answers the command with the callback id as native code does.
    const answer = (id, status, payload, keep) => {
        vm.runInThisContext(`pendra.require('pendra/exec').nativeCallback('${id}',${status},` +
            `${JSON.stringify(payload)},${keep ? 1 : 0}, 0)`);
    };
    return { iab: window.pendra.plugins.inappbrowser, entries, answer, errors };
}

describe('pendra.plugins.inappbrowser', () => {
    test('open sends the URL, target and options, with defaults', (t) => {
        const { iab, entries } = boot(t);
        iab.open('https://example.com/', '_blank', 'location=no');
        iab.open('page.html');
        iab.open('https://example.com/', null, undefined);
        assert.deepEqual(entries().map((e) => e.slice(2)), [
            ['open', ['https://example.com/', '_blank', 'location=no']],
            ['open', ['page.html', '_self', '']],
            ['open', ['https://example.com/', '_self', '']],
        ]);
        assert.match(entries()[0][0], /^InAppBrowser[0-9]+$/);
    });

    test('event records reach the listeners of their type until exit', (t) => {
        const { iab, entries, answer, errors } = boot(t);
        const browser = iab.open('https://example.com/', '_blank');
        const id = entries()[0][0];
        const seen = [];
        const onStop = (e) => seen.push(['stop', e]);
        browser.addEventListener('loadstart', (e) => seen.push(['start', e]));
        browser.addEventListener('loadstop', onStop);
        browser.addEventListener('loadstop', onStop); // once only
        browser.addEventListener('loaderror', (e) => seen.push(['error', e]));
        browser.addEventListener('message', (e) => seen.push(['message', e]));
        browser.addEventListener('exit', (e) => seen.push(['exit', e]));

        answer(id, 1, null, true); // the answer to open itself
        answer(id, 1, { type: 'loadstart', url: 'https://example.com/' }, true);
        answer(id, 1, { type: 'loadstop', url: 'https://example.com/' }, true);
        answer(id, 9, { type: 'loaderror', url: 'https://example.com/', code: -1009,
            message: 'offline' }, true);
        answer(id, 1, { type: 'message', data: { score: 3 } }, true);
        browser.removeEventListener('loadstop', onStop);
        answer(id, 1, { type: 'loadstop', url: 'https://example.com/b' }, true);
        answer(id, 1, { type: 'exit' }, false);
        answer(id, 1, { type: 'loadstop', url: 'https://example.com/c' }, true);

        assert.deepEqual(seen, [
            ['start', { type: 'loadstart', url: 'https://example.com/' }],
            ['stop', { type: 'loadstop', url: 'https://example.com/' }],
            ['error', { type: 'loaderror', url: 'https://example.com/', code: -1009,
                message: 'offline' }],
            ['message', { type: 'message', data: { score: 3 } }],
            ['exit', { type: 'exit' }],
        ]);
        // Only the result after exit is refused, as one for a forgotten callback.
        assert.equal(errors.length, 1);
    });

    test('a listener that throws does not stop the others', (t) => {
        const { iab, entries, answer, errors } = boot(t);
        const browser = iab.open('https://example.com/', '_blank');
        const seen = [];
        browser.addEventListener('beforeload', () => { throw new Error('boom'); });
        browser.addEventListener('beforeload', (e) => seen.push(e.url));
        answer(entries()[0][0], 1, { type: 'beforeload', url: 'https://example.com/next' }, true);
        assert.deepEqual(seen, ['https://example.com/next']);
        assert.equal(errors.length, 1);
    });

    test('show, hide, close and loadAfterBeforeload send their actions without callbacks', (t) => {
        const { iab, entries } = boot(t);
        const browser = iab.open('https://example.com/', '_blank', 'hidden=yes,beforeload=get');
        browser.show();
        browser.hide();
        browser.loadAfterBeforeload('https://example.com/next');
        browser.close();
        assert.deepEqual(entries().slice(1), [
            ['INVALID', 'InAppBrowser', 'show', []],
            ['INVALID', 'InAppBrowser', 'hide', []],
            ['INVALID', 'InAppBrowser', 'loadAfterBeforeload', ['https://example.com/next']],
            ['INVALID', 'InAppBrowser', 'close', []],
        ]);
    });

    test('executeScript and insertCSS pick the action from code or file', (t) => {
        const { iab, entries, answer } = boot(t);
        const browser = iab.open('https://example.com/', '_blank');
        const results = [];
        browser.executeScript({ code: '1+1' }, (r) => results.push(r));
        browser.executeScript({ file: 'https://example.com/a.js' });
        browser.insertCSS({ code: 'body{color:red}' });
        browser.insertCSS({ file: 'https://example.com/a.css' }, (r) => results.push(r));
        const sent = entries().slice(1);
        assert.deepEqual(sent.map((e) => e.slice(2)), [
            ['injectScriptCode', ['1+1']],
            ['injectScriptFile', ['https://example.com/a.js']],
            ['injectStyleCode', ['body{color:red}']],
            ['injectStyleFile', ['https://example.com/a.css']],
        ]);
        // With a callback the id is the kind the native side answers; without, INVALID.
        assert.match(sent[0][0], /^InAppBrowser[0-9]{1,10}$/);
        assert.equal(sent[1][0], 'INVALID');
        assert.equal(sent[2][0], 'INVALID');
        answer(sent[0][0], 1, [2], false);
        answer(sent[3][0], 1, [], false);
        assert.deepEqual(results, [[2], []]);
    });

    test('wrong arguments throw and send nothing', (t) => {
        const { iab, entries } = boot(t);
        assert.throws(() => iab.open(), TypeError);
        assert.throws(() => iab.open(42), TypeError);
        assert.throws(() => iab.open('x', 1), TypeError);
        assert.throws(() => iab.open('x', '_blank', { location: 'no' }), TypeError);
        assert.equal(entries().length, 0);
        const browser = iab.open('https://example.com/', '_blank');
        assert.throws(() => browser.addEventListener('loadend', () => {}), TypeError);
        assert.throws(() => browser.addEventListener('exit', 'no'), TypeError);
        assert.throws(() => browser.executeScript({}), TypeError);
        assert.throws(() => browser.executeScript({ code: 1 }), TypeError);
        assert.throws(() => browser.insertCSS({ code: 'a' }, 'cb'), TypeError);
        assert.throws(() => browser.loadAfterBeforeload(), TypeError);
        assert.equal(entries().length, 1);
    });
});
