#!/usr/bin/env python3
"""End-to-end checks of the real shell: runs the pendra test build on a fixture bundle in an X
display, lets the page drive the bridge, and reads back what the page reported.

Run under a display and a session bus, for example:
    xvfb-run -a dbus-run-session -- python3 run_e2e.py --pendra build/tests/e2e/pendra-e2e SCENARIO
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, '..', 'fixtures', 'e2e', 'Bridge.app')

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.Bridge" version="1.0.0">
    <feature name="Device"><param name="ios-package" value="PDRDevice" /></feature>
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="IntentAndNavigationFilter">
        <param name="ios-package" value="PDRIntentAndNavigationFilter" />
        <param name="onload" value="true" />
    </feature>
{preferences}
    <content src="{start}" />
    <allow-navigation href="https://allowed.invalid/*" />
    <allow-intent href="mailto:*" />
</widget>
"""


class Failure(Exception):
    pass


class Shell:
    """One run of the shell on a throw-away copy of the fixture bundle."""

    def __init__(self, pendra, start='index.html', preferences=None, exit_after=None,
                 extra_args=()):
        self.work = tempfile.mkdtemp(prefix='pendra-e2e-')
        self.bundle = os.path.join(self.work, 'Bridge.app')
        shutil.copytree(FIXTURE, self.bundle, symlinks=False)
        prefs = '\n'.join('    <preference name="%s" value="%s" />' % item
                          for item in (preferences or {}).items())
        with open(os.path.join(self.bundle, 'config.xml'), 'w') as out:
            out.write(CONFIG.format(preferences=prefs, start=start))
        self.results = os.path.join(self.work, 'results.jsonl')
        self.log = os.path.join(self.work, 'stderr.log')
        env = dict(os.environ)
        env['PENDRA_E2E_RESULTS'] = self.results
        env.setdefault('GDK_BACKEND', 'x11')
        args = [pendra, 'run', self.bundle, '--data-dir', os.path.join(self.work, 'data')]
        if exit_after is not None:
            args += ['--exit-after', str(exit_after)]
        args += list(extra_args)
        self.stderr = open(self.log, 'w')
        self.process = subprocess.Popen(args, env=env, stdout=self.stderr, stderr=self.stderr)

    def reports(self):
        if not os.path.exists(self.results):
            return []
        with open(self.results) as f:
            return [json.loads(line) for line in f if line.strip()]

    def values(self, name):
        return [r['value'] for r in self.reports() if r['name'] == name]

    def wait_for(self, name, count=1, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if len(self.values(name)) >= count:
                return self.values(name)
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise Failure('no %d "%s" report within %ss; got %s\n--- log ---\n%s'
                      % (count, name, timeout, self.reports(), self.log_text()[-4000:]))

    def log_text(self):
        self.stderr.flush()
        with open(self.log, errors='replace') as f:
            return f.read()

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure('the shell did not quit within %ss' % timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()
        shutil.rmtree(self.work, ignore_errors=True)


def expect(condition, message, shell=None):
    if not condition:
        if shell is not None:
            message += '\nreports: %s\n--- log ---\n%s' % (shell.reports(), shell.log_text()[-4000:])
        raise Failure(message)


def xdotool(*args):
    return subprocess.run(['xdotool'] + list(args), capture_output=True, text=True, timeout=20)


def window_of(shell, name, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = xdotool('search', '--pid', str(shell.process.pid), '--name', name)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise Failure('no window named %r' % name)


def web_processes(pid):
    """WebKit's web content processes below the shell's process."""
    out = subprocess.run(['ps', '-e', '-o', 'pid=,ppid=,comm='], capture_output=True, text=True)
    children = {}
    names = {}
    for line in out.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            children.setdefault(int(parts[1]), []).append(int(parts[0]))
            names[int(parts[0])] = parts[2]
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        for child in children.get(current, []):
            todo.append(child)
            if 'WebProcess' in names.get(child, '') or 'WebKitWebProces' in names.get(child, ''):
                found.append(child)
    return found


# Scenarios -------------------------------------------------------------------------------------

def check_bridge(shell, scheme):
    shell.wait_for('done')
    device = shell.values('deviceready')[0]
    expect(isinstance(device, dict) and device.get('platform') == 'iOS'
           and device.get('pendra') == '6.2.0' and len(device) >= 8, 'device record: %r' % device)
    location = shell.values('location')[0]
    if scheme:
        expect(location == 'app://localhost/index.html', 'location: %r' % location)
        expect(shell.values('assets') == ['app://localhost'], 'assets: %r' % shell.values('assets'))
        expect(shell.values('missingStatus') == [404], 'missing file: %r' % shell.values('missingStatus'))
    else:
        expect(location.startswith('file://') and location.endswith('/www/index.html'),
               'location: %r' % location)
        expect(shell.values('assets') == [None], 'assets: %r' % shell.values('assets'))
    expect(shell.values('echo') == [{'text': 'a/b "c"', 'n': 42, 'list': [1, True, None]}],
           'echo: %r' % shell.values('echo'), shell)
    expect(shell.values('background') == ['from a worker'], 'background answer', shell)
    expect(shell.values('nested') == ['inner'], 'command issued inside a callback', shell)
    expect(shell.values('bytes') == [True], 'byte buffers both ways', shell)
    expect(shell.values('stream') == [4], 'kept callback', shell)
    expect(not shell.values('error'), 'page error: %r' % shell.values('error'), shell)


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


def scenario_navigation(pendra):
    shell = Shell(pendra, start='index.html?mode=navigation')
    try:
        shell.wait_for('arrived', count=2)
        expect(shell.values('arrived') == ['index', 'page2'], 'allowed navigation', shell)
        log = shell.log_text()
        expect("ERROR Internal navigation rejected - <allow-navigation> not set for "
               "url='https://refused.invalid/page'" in log, 'refused navigation logged', shell)
        expect("ERROR External navigation rejected - <allow-intent> not set for "
               "url='https://refused.invalid/page'" in log, 'refused link logged', shell)
        expect("Could not open a URL with the scheme 'mailto'" in log or
               'mailto:pilot@example.invalid' in log, 'intent handed to the system', shell)
        expect("rejected - <allow-navigation> not set for url='mailto:" not in log,
               'intent not refused', shell)
    finally:
        shell.close()


def scenario_missing_start_with_error_page(pendra):
    shell = Shell(pendra, start='nope.html', preferences={'ErrorUrl': 'error.html'})
    try:
        values = shell.wait_for('errorPage')
        expect(values == ["ERROR: Start Page at 'www/nope.html' was not found."],
               'error page query: %r' % values, shell)
    finally:
        shell.close()


def scenario_missing_start_inline(pendra):
    shell = Shell(pendra, start='nope.html', exit_after=4)
    try:
        code = shell.wait_exit()
        log = shell.log_text()
        expect(code == 0, 'exit status %r' % code, shell)
        expect("ERROR: Start Page at 'www/nope.html' was not found." in log, 'logged', shell)
    finally:
        shell.close()


def visible_windows(shell, name):
    found = xdotool('search', '--onlyvisible', '--pid', str(shell.process.pid), '--name', name)
    return found.stdout.split()


def scenario_dialogs(pendra):
    shell = Shell(pendra, start='index.html?mode=dialogs')
    try:
        shell.wait_for('dialogs')
        # Dialogs carry the app's name as their title, like the main window: wait for the
        # second window each time, answer it with the keyboard, and for it to go away.
        answered = set()
        for _ in range(2):
            deadline = time.time() + 20
            dialog = None
            while dialog is None and time.time() < deadline:
                ids = visible_windows(shell, 'Bridge Checks')
                fresh = [i for i in ids[1:] if i not in answered]
                dialog = fresh[-1] if len(ids) >= 2 and fresh else None
                time.sleep(0.2)
            expect(dialog is not None, 'a dialog window', shell)
            xdotool('windowactivate', '--sync', dialog)
            time.sleep(0.3)
            xdotool('key', '--clearmodifiers', 'Return')
            answered.add(dialog)
            while dialog in visible_windows(shell, 'Bridge Checks') and time.time() < deadline:
                time.sleep(0.2)
        shell.wait_for('done', timeout=20)
        expect(shell.values('confirm') == [True], 'confirm answered OK', shell)
        expect(shell.values('prompt') == ['Ada'], 'prompt answered with its text', shell)
    finally:
        shell.close()


def scenario_reload_after_crash(pendra):
    shell = Shell(pendra, start='index.html?mode=reload')
    try:
        shell.wait_for('loaded')
        victims = web_processes(shell.process.pid)
        expect(victims, 'a web content process to stop', shell)
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        shell.wait_for('loaded', count=2, timeout=30)
        expect(shell.process.poll() is None, 'the shell survived its web process', shell)
    finally:
        shell.close()


def scenario_lifecycle(pendra):
    shell = Shell(pendra, start='index.html?mode=lifecycle', exit_after=None)
    try:
        shell.wait_for('ready')
        window = window_of(shell, 'Bridge Checks')
        xdotool('windowactivate', '--sync', window)
        time.sleep(0.5)
        xdotool('windowminimize', '--sync', window)
        time.sleep(1.0)
        xdotool('windowactivate', '--sync', window)
        shell.wait_for('event', count=4, timeout=20)
        events = shell.values('event')
        expect(events[-4:] == ['resign', 'pause', 'resume', 'active'],
               'life-cycle events in order: %r' % events, shell)
    finally:
        shell.close()


def rss_mib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024.0
    return 0.0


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


SCENARIOS = {name[len('scenario_'):]: fn for name, fn in globals().items()
             if name.startswith('scenario_')}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pendra', required=True)
    parser.add_argument('scenarios', nargs='*')
    args = parser.parse_args()
    names = args.scenarios or sorted(SCENARIOS)
    wm = None
    if shutil.which('openbox'):
        # A window manager, so minimising and focus behave as on a desktop.
        wm = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
    passed = failed = 0
    try:
        for name in names:
            try:
                SCENARIOS[name](args.pendra)
                passed += 1
                print('ok', name)
            except Failure as failure:
                failed += 1
                print('FAIL', name, '\n', failure)
    finally:
        if wm:
            wm.terminate()
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
