"""The app's own pages and the frames of a page: what loads, and what is handed to the system."""

import os
import shutil
import tempfile
import time

from e2e_support import Shell, expect, png_pixels

BUNDLE = 'Frames.app'
CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.Frames" version="1.0.0">
    <feature name="Device"><param name="ios-package" value="PDRDevice" /></feature>
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
{filter}
    <preference name="scheme" value="app" />
    <content src="{start}" />
    <allow-intent href="x-pendra-frame:*" />
    <allow-intent href="x-pendra-link:*" />
</widget>
"""
FILTER = """    <feature name="IntentAndNavigationFilter">
        <param name="ios-package" value="PDRIntentAndNavigationFilter" />
        <param name="onload" value="true" />
    </feature>"""
REFUSED = 'navigation rejected'


def config(with_filter, start='index.html'):
    return CONFIG.format(filter=FILTER if with_filter else '', start=start)


def opened(shell, scheme):
    # Nothing handles these schemes here, so each URL handed to the system leaves this line.
    return "Could not open a URL with the scheme '%s'" % scheme in shell.log_text()


def scenario_app_scheme_without_filter(pendra):
    with Shell(pendra, bundle=BUNDLE, config=config(False)) as shell:
        location = shell.wait_for('location')
        expect(location == ['app://localhost/index.html'], 'start page %r' % location, shell)
        expect(shell.wait_for('srcdoc') == ['ran'], 'srcdoc frame ran', shell)
        expect(REFUSED not in shell.log_text(), 'nothing refused', shell)


def scenario_frames_under_filter(pendra):
    with Shell(pendra, bundle=BUNDLE, config=config(True)) as shell:
        expect(shell.wait_for('srcdoc') == ['ran'], 'srcdoc frame ran', shell)
        shell.wait_for('clicked')
        # The tapped link is the control: once it has been handed on, so would the frame's.
        deadline = time.time() + 5
        while time.time() < deadline and not opened(shell, 'x-pendra-link'):
            time.sleep(0.1)
        expect(opened(shell, 'x-pendra-link'), 'tapped intent link handed to the system', shell)
        expect(not opened(shell, 'x-pendra-frame'), 'frame aimed at an intent opened nothing', shell)
        expect(REFUSED not in shell.log_text(), 'nothing refused', shell)


def scenario_missing_start_message_shown(pendra):
    # The screenshot lives outside the run's throw-away folder; it is kept when the check fails.
    folder = tempfile.mkdtemp(prefix='pendra-e2e-shot-')
    shot = os.path.join(folder, 'missing-start.png')
    with Shell(pendra, bundle=BUNDLE, config=config(True, start='nope.html'), exit_after=5,
               extra_args=['--screenshot', shot]) as shell:
        code = shell.wait_exit()
        log = shell.log_text()
        expect(code == 0, 'exit status %r' % code, shell)
        expect("ERROR: Start Page at 'www/nope.html' was not found." in log, 'logged', shell)
        expect(REFUSED not in log, 'the message page was not refused', shell)
        expect(os.path.exists(shot), 'no screenshot', shell)
    _, _, rows = png_pixels(shot)
    # The message is dark text on the light page: a window left blank has no text pixels.
    dark = sum(1 for row in rows for (r, g, b) in row if r + g + b < 200)
    light = sum(1 for row in rows for (r, g, b) in row if r + g + b > 600)
    expect(dark > 100 and light > dark, 'no message text in %s (%d dark, %d light pixels)'
           % (shot, dark, light))
    shutil.rmtree(folder, ignore_errors=True)
