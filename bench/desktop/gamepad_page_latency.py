#!/usr/bin/env python3
"""Gamepad latency as the page sees it: a change set on a virtual controller inside the shell
until the page's getGamepads answer shows it (pages/gamepad-latency.js). Prints the median and
99th percentile in milliseconds of each run, and the load average.

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        python3 bench/desktop/gamepad_page_latency.py --pendra build/tests/e2e/pendra-e2e
"""

import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from bench_support import percentile  # noqa: E402
from e2e_support import Shell, fixture  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pendra', required=True)
    parser.add_argument('--runs', type=int, default=3)
    args = parser.parse_args()
    with open(os.path.join(fixture('Gamepad.app'), 'config.xml')) as f:
        config = f.read().replace('src="index.html"', 'src="gamepad-latency.html"')
    files = {}
    for name in ('gamepad-latency.html', 'gamepad-latency.js'):
        with open(os.path.join(HERE, 'pages', name)) as f:
            files['www/' + name] = f.read()
    for run in range(args.runs):
        with Shell(args.pendra, bundle='Gamepad.app', config=config, files=files) as shell:
            latencies = shell.wait_for('latency', timeout=120)[0]
            if shell.values('error'):
                sys.exit('page error: %r' % shell.values('error'))
        print('run %d: %d changes, median %.2f ms, p99 %.2f ms, max %.2f ms'
              % (run + 1, len(latencies), statistics.median(latencies),
                 percentile(latencies, 0.99), max(latencies)))
    print('load average: %s' % ' '.join(open('/proc/loadavg').read().split()[:3]))


if __name__ == '__main__':
    main()
