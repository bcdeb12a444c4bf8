#!/usr/bin/env python3
"""The status bar as the game sees it, on the real shell: hide() to the 'visibilitychange'
event and show() to the next one; overlaysWebView(false) to the page's 'resize' with the page
a bar's height shorter, and overlaysWebView(true) back to the whole height; and a real click
on the strip to the page's 'tap' listener. Prints medians and 90th percentiles in
milliseconds, and the load average.

The page cannot see when the click happens, so the tap is timed here: from just before
xdotool's click starts to the page's report appearing in the results file. That includes
xdotool's own start, the X server, the shell's event handling, the event to the page and the
page's report back through the TestResults plug-in; nothing is subtracted. xdotool's run time
for the click is printed beside it for reference.

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        python3 bench/desktop/statusbar_latency.py --pendra build/tests/e2e/pendra-e2e
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from bench_support import line, plugin_scenarios  # noqa: E402
from e2e_support import Failure, Shell, window_of, xdotool  # noqa: E402

GAME = """<!doctype html>
<html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%%; }</style></head><body>
<script>
const report = (name, value) => new Promise((resolve) =>
    pendra.require('pendra/exec')(resolve, resolve, 'TestResults', 'report', [name, value]));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Resolves at the first event of the status bar or the window for which test() holds.
const first = (target, type, test) => new Promise((resolve) => {
    const listener = (e) => {
        if (!test(e)) return;
        target.removeEventListener(type, listener);
        resolve();
    };
    target.addEventListener(type, listener);
});
const timed = async (start, until) => {
    const begun = performance.now();
    start();
    await until;
    return performance.now() - begun;
};
document.addEventListener('deviceready', async () => {
    const bar = pendra.plugins.statusbar;
    const visible = (flag) => first(bar, 'visibilitychange', (e) => e.visible === flag);
    const height = (h) => first(window, 'resize', () => window.innerHeight === h);
    bar.addEventListener('tap', () => report('tap', true));
    await pause(500);
    const whole = window.innerHeight;
    const hides = [], shows = [], belows = [], overs = [];
    for (let i = 0; i < %(rounds)d; ++i) {
        hides.push(await timed(() => bar.hide(), visible(false)));
        await pause(100);
        shows.push(await timed(() => bar.show(), visible(true)));
        await pause(100);
    }
    for (let i = 0; i < %(rounds)d; ++i) {
        belows.push(await timed(() => bar.overlaysWebView(false), height(whole - %(bar)d)));
        await pause(100);
        overs.push(await timed(() => bar.overlaysWebView(true), height(whole)));
        await pause(100);
    }
    report('figures', {whole, hides, shows, belows, overs});
});
</script>
</body></html>
"""


def time_taps(shell, window, bar, rounds):
    """Milliseconds from just before each click to its tap report, and xdotool's own run
    time for each click (it sleeps after the release, so it is not waited for first)."""
    xdotool('mousemove', '--window', window, '60', str(bar // 2))
    latencies, clicks = [], []
    for _ in range(rounds):
        seen = len(shell.values('tap'))
        start = time.perf_counter()
        click = subprocess.Popen(['xdotool', 'click', '1'])
        deadline = start + 10
        while len(shell.values('tap')) == seen:
            if time.perf_counter() > deadline or shell.process.poll() is not None:
                click.kill()
                raise Failure('no tap report within 10 s\n--- log ---\n%s'
                              % shell.log_text()[-4000:])
            # Polled far more often than Shell.wait_for does, so the wait adds little.
            time.sleep(0.001)
        latencies.append((time.perf_counter() - start) * 1000)
        click.wait()
        clicks.append((time.perf_counter() - start) * 1000)
        # Apart enough that the clicks are not a double click.
        time.sleep(0.5)
    return latencies, clicks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pendra', required=True)
    parser.add_argument('--rounds', type=int, default=30)
    args = parser.parse_args()
    scenarios = plugin_scenarios('statusbar')
    config = scenarios.CONFIG.format(preferences='').replace('bar.html', 'game.html')
    game = GAME % {'rounds': args.rounds, 'bar': scenarios.BAR}
    with Shell(args.pendra, bundle='Bridge.app', config=config,
               files={'www/game.html': game}) as shell:
        figures = shell.wait_for('figures', timeout=300)[0]
        window = window_of(shell, 'Bridge Checks')
        taps, clicks = time_taps(shell, window, scenarios.BAR, args.rounds)
    print('page height %d, %d with the page below the bar' % (figures['whole'],
                                                            figures['whole'] - scenarios.BAR))
    print(line('hide to visibilitychange', figures['hides']))
    print(line('show to visibilitychange', figures['shows']))
    print(line('overlaysWebView(false) to resize', figures['belows']))
    print(line('overlaysWebView(true) to resize', figures['overs']))
    print(line('click to tap report (timed here, from starting xdotool to the results file)',
               taps))
    print(line('xdotool click itself, start to exit (for reference)', clicks))
    print('load average: %s' % ' '.join(open('/proc/loadavg').read().split()[:3]))


if __name__ == '__main__':
    main()
