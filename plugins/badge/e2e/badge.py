"""The Badge plug-in in the real shell: the number set from the page is shown to launchers
with the launcher-entry signal, and a restart on the same data folder reads the same number
(and announces it again) and the saved configuration."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from e2e_support import Failure, Shell, expect, fixture

APP_URI = 'application://org.pendra.e2e.Badge.desktop'
OBJECT_PATH = '/org/pendra/LauncherEntry/org_pendra_e2e_Badge'


class LauncherWatch:
    """dbus-monitor on the session bus, keeping every launcher-entry Update signal."""

    def __init__(self, folder):
        if not os.environ.get('DBUS_SESSION_BUS_ADDRESS') or not shutil.which('dbus-monitor'):
            raise Failure('needs a session bus and dbus-monitor (run under dbus-run-session)')
        self.path = os.path.join(folder, 'dbus-monitor.log')
        self.out = open(self.path, 'w')
        self.process = subprocess.Popen(
            ['dbus-monitor', '--session',
             "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"],
            stdout=self.out, stderr=subprocess.STDOUT)
        # The monitor is on the bus once it has printed anything (its own name first).
        deadline = time.time() + 10
        while time.time() < deadline and os.path.getsize(self.path) == 0:
            time.sleep(0.05)

    def text(self):
        self.out.flush()
        with open(self.path, errors='replace') as f:
            return f.read()

    def updates(self):
        """(path, uri, count, visible) of each Update signal, in order."""
        found = []
        for block in re.split(r'\n(?=signal )', self.text()):
            if 'member=Update' not in block:
                continue
            path = re.search(r'path=([^;\s]+);', block)
            uri = re.search(r'string "(application://[^"]*)"', block)
            count = re.search(r'"count"\s+variant\s+int64 (-?\d+)', block)
            visible = re.search(r'"count-visible"\s+variant\s+boolean (true|false)', block)
            found.append((path and path.group(1), uri and uri.group(1),
                          count and int(count.group(1)), visible and visible.group(1) == 'true'))
        return found

    def wait_for(self, count, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline and len(self.updates()) < count:
            time.sleep(0.1)
        return self.updates()

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.out.close()


def update(count):
    return (OBJECT_PATH, APP_URI, count, count != 0)


def scenario_badge_number_survives_restart(pendra):
    work = tempfile.mkdtemp(prefix='pendra-e2e-badge-')
    data = os.path.join(work, 'data')
    watch = LauncherWatch(work)
    try:
        # The data folder is the scenario's, so the second run sees what the first stored.
        first = Shell(pendra, bundle='Badge.app', config=False, extra_args=['--data-dir', data])
        try:
            seen = first.wait_for('first')[0]
            expect(seen == {'initial': 0, 'set': 7, 'increased': 10, 'decreased': 5,
                            'cleared': 0, 'final': 5, 'read': 5,
                            'config': {'autoClear': True, 'note': 'kept'}},
                   'first launch: %r' % seen, first)
            expect(first.wait_for('permission')[0] is False,
                   'badges not allowed before anyone asked: %r' % first.values('permission'),
                   first)
            expect(not first.values('error'), 'page errors: %r' % first.values('error'), first)
        finally:
            first.close()
        sent = [update(n) for n in (7, 10, 5, 0, 5)]
        expect(watch.wait_for(len(sent)) == sent,
               'signals of the first launch: %r\n%s' % (watch.updates(), watch.text()[-3000:]))

        with open(os.path.join(fixture('Badge.app'), 'config.xml')) as f:
            config = f.read().replace('src="first.html"', 'src="again.html"')
        again = Shell(pendra, bundle='Badge.app', config=config, extra_args=['--data-dir', data])
        try:
            seen = again.wait_for('again')[0]
            expect(seen == {'number': 5, 'config': {'autoClear': True, 'note': 'kept'}},
                   'later launch: %r' % seen, again)
            # Launchers forget a badge when its app quits: the new launch announces it again.
            expect(watch.wait_for(len(sent) + 1) == sent + [update(5)],
                   'signals after the restart: %r' % watch.updates(), again)
        finally:
            again.close()
    finally:
        watch.close()
        shutil.rmtree(work, ignore_errors=True)
