"""The rate-the-app plug-in in the real shell: the rating prompt is a window over the game that
real keys answer, its stars are kept in the app's store and a user who rated is not asked
again; the store page goes to the desktop's https handler, and an identifier no URL can hold
comes back to the page as "Invalid URL"."""

import contextlib
import os
import sqlite3
import time

from e2e_support import Desktop, Failure, Shell, expect, visible_windows, xdotool

# The fixture's display name: the game window's title.
TITLE = 'Bridge Checks'
PROMPT = 'Rate ' + TITLE

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.RateApp" version="1.0.0">
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="RateApp"><param name="ios-package" value="RateApp" /></feature>
    <content src="rate.html" />
</widget>
"""

# The game asks for the prompt at start and again at each "r" key; it opens the store pages
# and reports their answers.
PAGE = """<!doctype html>
<html>
<head><meta charset="utf-8"><title>Rate</title></head>
<body>
<script>
const report = (name, value) => new Promise((resolve) =>
    pendra.require('pendra/exec')(resolve, resolve, 'TestResults', 'report', [name, value]));
const rate = pendra.plugins.rateapp;
let asked = 0;
const ask = () => {
    rate.rate();
    report('asked', ++asked);
};
document.addEventListener('keydown', (event) => {
    if (event.key === 'r') ask();
});
document.addEventListener('deviceready', () => {
    const answer = (name) => [() => report(name, ['ok']), (m) => report(name, ['error', m])];
    rate.store('123456789', ...answer('store'));
    rate.store('12 3', ...answer('spaced'));
    let refused = null;
    try {
        rate.store(123456789);
    } catch (e) {
        refused = e instanceof TypeError;
    }
    report('number refused', refused);
    ask();
});
</script>
</body>
</html>
"""


def stars_kept(shell):
    path = os.path.join(shell.work, 'data', 'AppReview.sqlite')
    expect(os.path.exists(path), 'no store at %s' % path, shell)
    with contextlib.closing(sqlite3.connect('file:%s?mode=ro' % path, uri=True)) as db:
        return [row[0] for row in db.execute('SELECT stars FROM prompts ORDER BY id')]


def shown_windows(shell, title):
    # By the exact title: a search by name answers with other windows of the shell too.
    return [window for window in visible_windows(shell, title)
            if xdotool('getwindowname', window).stdout.strip() == title]


def window_titled(shell, title, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = shown_windows(shell, title)
        if found:
            return found[0]
        time.sleep(0.2)
    raise Failure('no window titled %r' % title)


def wait_gone(shell, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not shown_windows(shell, PROMPT):
            return True
        time.sleep(0.2)
    return False


def press(window, *keys):
    xdotool('windowactivate', '--sync', window)
    time.sleep(0.3)
    for key in keys:
        xdotool('key', '--clearmodifiers', key)
        time.sleep(0.1)


def scenario_rateapp_prompt_and_store(pendra):
    with Desktop('https') as desktop, Shell(pendra, bundle='Bridge.app', config=CONFIG,
                                            files={'www/rate.html': PAGE}) as shell:
        shell.wait_for('asked')
        # Store: the exact page reaches the handler, and nothing answers the page for it.
        expect(desktop.urls(1) == ['https://itunes.apple.com/app/id123456789'],
               'opened: %r' % desktop.urls(1), shell)
        expect(shell.wait_for('spaced') == [['error', 'Invalid URL']],
               'spaced: %r' % shell.values('spaced'), shell)
        expect(shell.values('number refused') == [True], 'a number is refused', shell)

        # Escape is Not Now: the prompt goes, and nothing is rated.
        press(window_titled(shell, PROMPT), 'Escape')
        expect(wait_gone(shell), 'the prompt stayed after Escape', shell)
        expect(stars_kept(shell) == [None], 'after Escape: %r' % stars_kept(shell), shell)

        # Asked again from the game: 2, then two steps right, is 4 stars; Enter submits.
        press(window_titled(shell, TITLE), 'r')
        shell.wait_for('asked', count=2)
        press(window_titled(shell, PROMPT), '2', 'Right', 'Right', 'Return')
        expect(wait_gone(shell), 'the prompt stayed after Enter', shell)
        expect(stars_kept(shell) == [None, 4], 'after Enter: %r' % stars_kept(shell), shell)

        # Rated: asked once more, the desktop shows nothing.
        press(window_titled(shell, TITLE), 'r')
        shell.wait_for('asked', count=3)
        time.sleep(1.5)
        expect(not shown_windows(shell, PROMPT), 'a prompt after rating', shell)
        expect(stars_kept(shell) == [None, 4], 'prompts: %r' % stars_kept(shell), shell)
        expect(not shell.values('store'), 'the store page answered: %r' % shell.values('store'),
               shell)
        expect(desktop.urls(1) == ['https://itunes.apple.com/app/id123456789'],
               'opened later: %r' % desktop.urls(1), shell)
