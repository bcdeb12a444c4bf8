"""Local notifications in the real shell, shown on a real notification server (dunst): the
permission prompt, action buttons, a text-input action, a body click, and notifications that
outlive a restart of the shell."""

import os
import shutil
import subprocess
import tempfile
import time

from e2e_support import Failure, Shell, expect, xdotool

SERVER = 'org.freedesktop.Notifications'


class Dunst:
    """dunst on the scenario's session bus, with a context menu the scenario answers: dunst
    runs `pick.sh` in place of dmenu, which picks the action whose label `choose` named."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix='pendra-dunst-')
        self.choice = os.path.join(self.work, 'choice')
        picker = os.path.join(self.work, 'pick.sh')
        with open(picker, 'w') as out:
            out.write('#!/bin/sh\ngrep -m1 -F -- "$(cat \'%s\')"\n' % self.choice)
        os.chmod(picker, 0o755)
        config = os.path.join(self.work, 'dunstrc')
        with open(config, 'w') as out:
            # No time-out: a notification stays until the scenario acts on it.
            out.write('[global]\n    dmenu = %s\n    timeout = 0\n' % picker)
        self.log = open(os.path.join(self.work, 'dunst.log'), 'w')
        self.process = subprocess.Popen(['dunst', '-config', config],
                                        stdout=self.log, stderr=self.log)
        deadline = time.time() + 10
        while not self.owns_name():
            if time.time() > deadline or self.process.poll() is not None:
                self.close()
                raise Failure('dunst did not take %s on the session bus' % SERVER)
            time.sleep(0.1)

    @staticmethod
    def owns_name():
        # Asking the bus daemon, not the name: that would start a dunst of the bus's own.
        found = subprocess.run(
            ['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus',
             '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:' + SERVER],
            capture_output=True, text=True, timeout=10)
        return 'boolean true' in found.stdout

    @staticmethod
    def ctl(*args):
        return subprocess.run(['dunstctl'] + list(args), capture_output=True, text=True,
                              timeout=20)

    def displayed(self):
        out = self.ctl('count', 'displayed').stdout.strip()
        return int(out) if out.isdigit() else -1

    def wait_displayed(self, count, shell, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.displayed() == count:
                return
            time.sleep(0.2)
        expect(False, 'dunst shows %d notifications, not %d' % (self.displayed(), count), shell)

    def choose(self, label):
        """Chooses the action with this label of the notification on screen."""
        with open(self.choice, 'w') as out:
            out.write(label)
        result = self.ctl('context')
        if result.returncode != 0:
            raise Failure('dunstctl context failed: %s' % result.stderr)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)


def notify_shell(pendra, mode, data=None):
    extra = ('--data-dir', data) if data else ()
    return Shell(pendra, bundle='Notify.app', config=False, extra_args=extra,
                 files={'www/mode.js': 'window.e2eMode = %r;\n' % mode})


def window_titled(shell, part, timeout=20):
    """The shell's window whose title holds `part` (compared as text, not as a pattern)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = xdotool('search', '--onlyvisible', '--pid', str(shell.process.pid), '--name', '.')
        for window in found.stdout.split():
            if part in xdotool('getwindowname', window).stdout:
                return window
        time.sleep(0.2)
    raise Failure('no window titled %r' % part)


def allow_in_prompt(shell):
    """Answers the native permission prompt with Enter, which allows."""
    prompt = window_titled(shell, 'to show notifications?')
    xdotool('windowactivate', '--sync', prompt)
    time.sleep(0.3)
    xdotool('key', '--clearmodifiers', 'Return')


def events(shell):
    return [(e['event'], e['id'], e['text']) for e in shell.values('event')]


def wait_event(shell, wanted, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if wanted in events(shell):
            return
        if shell.process.poll() is not None:
            break
        time.sleep(0.1)
    expect(False, 'no event %r; events: %r' % (wanted, events(shell)), shell)


def scenario_notification_actions(pendra):
    dunst = Dunst()
    shell = None
    try:
        shell = notify_shell(pendra, 'actions')
        allow_in_prompt(shell)
        expect(shell.wait_for('permission') == [True], 'permission granted in the prompt', shell)
        expect(shell.wait_for('scheduled') == [True], 'schedule answers the permission', shell)

        # A button: the notification leaves the screen, "clear" comes first, then the action.
        dunst.wait_displayed(1, shell)
        dunst.choose('Snooze')
        wait_event(shell, ('snooze', 1, None))
        first = [e for e in events(shell) if e[1] == 1]
        expect(first[:2] == [('add', 1, None), ('trigger', 1, None)]
               and first[-2:] == [('clear', 1, None), ('snooze', 1, None)],
               'events of the first notification: %r' % first, shell)

        # A text-input action asks in a window of the shell, even with the app's window
        # minimised; its text comes with the event.
        dunst.wait_displayed(1, shell)
        main = window_titled(shell, 'Notify Checks')
        xdotool('windowminimize', '--sync', main)
        dunst.choose('Reply')
        field = window_titled(shell, 'Reply')
        xdotool('windowactivate', '--sync', field)
        time.sleep(0.3)
        xdotool('type', '--delay', '20', 'On my way')
        xdotool('key', '--clearmodifiers', 'Return')
        wait_event(shell, ('reply', 2, 'On my way'))
        xdotool('windowactivate', '--sync', main)

        # A click on the body opens the app: "clear", then "click".
        dunst.wait_displayed(1, shell)
        result = dunst.ctl('action', '0')
        expect(result.returncode == 0, 'dunstctl action: %s' % result.stderr, shell)
        shell.wait_for('done')
        third = [e for e in events(shell) if e[1] == 3]
        expect(third[-2:] == [('clear', 3, None), ('click', 3, None)],
               'events of the third notification: %r' % third, shell)

        dunst.wait_displayed(0, shell)
        # The user acted on each once: no dismissal followed any of them.
        clears = [e for e in events(shell) if e[0] == 'clear']
        expect(len(clears) == 3, 'one clear per notification: %r' % events(shell), shell)
        expect(not shell.values('error'), 'page error: %r' % shell.values('error'), shell)
    finally:
        if shell:
            shell.close()
        dunst.close()


def scenario_notification_restart(pendra):
    dunst = Dunst()
    data = tempfile.mkdtemp(prefix='pendra-e2e-data-')
    try:
        shell = notify_shell(pendra, 'persist-1', data)
        try:
            allow_in_prompt(shell)
            expect(shell.wait_for('permission') == [True], 'permission granted', shell)
            expect(shell.wait_for('scheduled') == [True], 'scheduled', shell)
            pending = shell.wait_for('pending')[0]
            expect(5 in pending, 'pending before the restart: %r' % pending, shell)
            scheduled_at = time.time()
        finally:
            shell.close()
        # Notification 6 falls due while the shell is closed.
        time.sleep(max(0.0, scheduled_at + 5 - time.time()))

        shell = notify_shell(pendra, 'persist-2', data)
        try:
            expect(shell.wait_for('permission') == [True], 'the decision is kept', shell)
            pending = shell.wait_for('pending')[0]
            triggered = shell.wait_for('triggered')[0]
            expect(pending == [5], 'still pending after the restart: %r' % pending, shell)
            expect(triggered == [6], 'delivered while closed: %r' % triggered, shell)
            types = shell.wait_for('types')[0]
            expect(types == ['scheduled', 'triggered'], 'types: %r' % types, shell)
            later = shell.wait_for('later')[0]
            expect(isinstance(later, dict) and later.get('title') == 'Later'
                   and later.get('actions') == 'chat'
                   and later.get('trigger') == {'in': 600, 'unit': 'second'},
                   'the record comes back as scheduled: %r' % later, shell)
            expect(not shell.values('error'), 'page error: %r' % shell.values('error'), shell)
            # What fell due while the shell was closed is shown when it comes back.
            dunst.wait_displayed(1, shell)
            dunst.ctl('close')
            dunst.wait_displayed(0, shell)
            shown = dunst.ctl('history').stdout
            expect('"Soon"' in shown and '"Later"' not in shown, 'shown after the restart: %s'
                   % shown, shell)
        finally:
            shell.close()
    finally:
        shutil.rmtree(data, ignore_errors=True)
        dunst.close()
