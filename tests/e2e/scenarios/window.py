"""The shell's window and web process: dialogs, a crashed web process, life-cycle events."""

import os
import signal
import time

from e2e_support import Shell, expect, visible_windows, web_processes, window_of, xdotool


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
