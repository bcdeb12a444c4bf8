#!/usr/bin/env python3
"""The in-app browser as the game sees it, on the real shell: the time from open() to the
page's "loadstop" (then close() to "exit") for a page of a local web server, and the round trip
of executeScript({code: '1+1'}) from the game to the page and back. Prints medians and 90th
percentiles in milliseconds, and the load average.

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        python3 bench/desktop/inappbrowser_latency.py --pendra build/tests/e2e/pendra-e2e
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from bench_support import line, plugin_scenarios  # noqa: E402
from e2e_support import Shell  # noqa: E402

GAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
const report = (name, value) => new Promise((resolve) =>
    pendra.require('pendra/exec')(resolve, resolve, 'TestResults', 'report', [name, value]));
const once = (ref, type) => new Promise((resolve) => {
    const listener = () => { ref.removeEventListener(type, listener); resolve(); };
    ref.addEventListener(type, listener);
});
document.addEventListener('deviceready', async () => {
    const url = %(url)s;
    const opens = [], closes = [], trips = [];
    let ref;
    for (let i = 0; i < %(opens)d; ++i) {
        const start = performance.now();
        ref = pendra.plugins.inappbrowser.open(url + '?' + i, '_blank', '');
        await once(ref, 'loadstop');
        opens.push(performance.now() - start);
        if (i + 1 === %(opens)d) break;
        // Closed once fully shown, so the figure holds the whole closing transition.
        await new Promise((resolve) => setTimeout(resolve, 400));
        const closing = performance.now();
        ref.close();
        await once(ref, 'exit');
        closes.push(performance.now() - closing);
    }
    for (let i = 0; i < %(trips)d; ++i) {
        const start = performance.now();
        await new Promise((resolve) => ref.executeScript({code: '1+1'}, resolve));
        trips.push(performance.now() - start);
    }
    report('figures', {opens, closes, trips});
});
</script>
</body></html>
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pendra', required=True)
    parser.add_argument('--opens', type=int, default=20)
    parser.add_argument('--trips', type=int, default=200)
    args = parser.parse_args()
    scenarios = plugin_scenarios('inappbrowser')
    with scenarios.Site() as site:
        game = GAME % {'url': json.dumps(site.url + '/page.html'), 'opens': args.opens,
                       'trips': args.trips}
        with Shell(args.pendra, bundle='Bridge.app', config=scenarios.CONFIG,
                   files={'www/game.html': game}) as shell:
            figures = shell.wait_for('figures', timeout=300)[0]
    print(line('open to loadstop', figures['opens']))
    print(line('close to exit', figures['closes']))
    print(line('executeScript round trip', figures['trips']))
    print('load average: %s' % ' '.join(open('/proc/loadavg').read().split()[:3]))


if __name__ == '__main__':
    main()
