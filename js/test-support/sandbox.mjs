// What the script tests share: the assembled pendra.js and a fake page to boot it in.
// Not under js/test/: Node's test runner takes every script below a folder named test for a
// test file.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The build's pendra.js (PENDRA_JS, set by ctest), or assembled here the way the build does.
function assembledScript() {
    if (process.env.PENDRA_JS) return readFileSync(process.env.PENDRA_JS, 'utf8');
    const root = fileURLToPath(new URL('../..', import.meta.url));
    const dir = mkdtempSync(join(tmpdir(), 'pendra-js-'));
    try {
        const output = join(dir, 'pendra.js');
        execFileSync('cmake', [`-DSOURCE_DIR=${root}`, `-DOUTPUT=${output}`, '-P',
            join(root, 'js', 'PendraScript.cmake')]);
        return readFileSync(output, 'utf8');
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

export const source = assembledScript();

// Boots pendra.js in a page with the bridge, a complete document and the given timers. What
// the page posts and console.error are recorded; pendra is global, for the scripts native
// code evaluates, until the test ends.
export function bootPage(t, { setTimeout, clearTimeout = () => {} }) {
    const posted = [];
    const errors = [];
    t.mock.method(console, 'error', (...args) => errors.push(args));
    const document = new EventTarget();
    document.readyState = 'complete';
    const window = {
        document,
        setTimeout,
        clearTimeout,
        webkit: { messageHandlers: { pendra: { postMessage: (e) => posted.push(structuredClone(e)) } } },
    };
    new Function('window', source)(window);
    globalThis.pendra = window.pendra;
    t.after(() => { delete globalThis.pendra; });
    return { window, posted, errors };
}
