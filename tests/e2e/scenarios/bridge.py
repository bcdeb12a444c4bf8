"""The bridge on the shared fixture: round trips over file:// and the app scheme, and a flood."""

import time

from e2e_support import Shell, check_bridge, expect, rss_mib


def scenario_bridge_file(pendra):
    shell = Shell(pendra)
    try:
        check_bridge(shell, scheme=False)
    finally:
        shell.close()


def scenario_bridge_scheme(pendra):
    shell = Shell(pendra, preferences={'scheme': 'app', 'hostname': 'localhost'})
    try:
        check_bridge(shell, scheme=True)
    finally:
        shell.close()


def scenario_flood(pendra):
    shell = Shell(pendra, start='index.html?mode=flood')
    try:
        shell.wait_for('flood')
        baseline = rss_mib(shell.process.pid)
        peak = baseline
        deadline = time.time() + 90
        while not shell.values('done') and time.time() < deadline:
            peak = max(peak, rss_mib(shell.process.pid))
            expect(shell.process.poll() is None, 'the shell survived the flood', shell)
            time.sleep(0.2)
        shell.wait_for('done', timeout=5)
        time.sleep(2)
        after = rss_mib(shell.process.pid)
        print('flood memory: baseline %.0f MiB, peak %.0f MiB, after %.0f MiB'
              % (baseline, peak, after))
        expect(shell.values('total') == [1000000], 'every flood command ran: %r'
               % shell.values('total'), shell)
        expect(shell.values('midway')[0] < 1000000, 'the shell answered during the flood', shell)
        expect(shell.values('bigArgument') == [50 * 1024 * 1024], 'a 50 MiB argument', shell)
        expect(shell.values('afterBadBodies') == ['still here'], 'bad bodies refused', shell)
        expect(shell.log_text().count('ERROR: A bridge message was refused') == 6,
               'each bad body refused with a log line', shell)
        expect(after - baseline < max(64.0, 0.25 * (peak - baseline)),
               'memory back near its level: baseline %.0f, peak %.0f, after %.0f MiB'
               % (baseline, peak, after), shell)
    finally:
        shell.close()
