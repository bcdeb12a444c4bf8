"""The in-app browser in the real shell: the game opens a page of a local web server in the
browser shown over it, hears the page load, injects script and style and gets their answers,
receives a message the page posts, approves a load before it starts, answers the page's script
dialog natively, and is closed with the browser's own close button, clicked as a user would.
The page's own script navigations are top-level navigations too: started, stopped, held."""

import functools
import http.server
import json
import os
import shutil
import tempfile
import threading
import time

from e2e_support import (Desktop, Failure, Shell, build_folder, expect, png_pixels, visible_windows,
                         window_of, xdotool)

# The fixture's display name: the game window's title and every dialog's.
TITLE = 'Bridge Checks'

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.InAppBrowser" version="1.0.0">
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="InAppBrowser"><param name="ios-package" value="PDRWKInAppBrowser" /></feature>
    <content src="game.html" />
</widget>
"""

# The game: opens the site's page with the scenario's options and reports every event and
# answer as it comes. What it does after the first load is the scenario's `STEPS` script.
GAME = """<!doctype html>
<html>
<head><meta charset="utf-8"><title>Game</title>
<style>html, body { margin: 0; height: 100%%; background: #102030; }</style></head>
<body>
<script>
const report = (name, value) => new Promise((resolve) =>
    pendra.require('pendra/exec')(resolve, resolve, 'TestResults', 'report', [name, value]));
const SITE = %(site)s;
document.addEventListener('deviceready', () => {
    const ref = pendra.plugins.inappbrowser.open(SITE + '/page.html', '_blank', %(options)s);
    const inject = (kind, details) => new Promise((resolve) => ref[kind](details, resolve));
    let loads = 0;
    for (const type of ['loadstart', 'loadstop', 'loaderror', 'beforeload', 'message', 'exit']) {
        ref.addEventListener(type, async (event) => {
            await report(type, event);
            if (type === 'loadstop' && ++loads === 1) {
                try {
%(steps)s
                } catch (e) {
                    report('error', String(e));
                }
            }
        });
    }
    window.ref = ref;
    window.inject = inject;
});
</script>
</body>
</html>
"""

PAGE = """<!doctype html>
<html>
<head><meta charset="utf-8"><title>Site page</title>
<style>body { margin: 0; background: rgb(250, 250, 250); font: 16px sans-serif; }</style></head>
<body>
<h1>A page of the site</h1>
<p><a id="next" href="next.html">Next</a></p>
<script>
    // The page's own message: JSON text posted to the browser's handler.
    window.webkit.messageHandlers.pendra_iab.postMessage(
        JSON.stringify({from: 'page', n: 7}));
</script>
</body>
</html>
"""

NEXT = """<!doctype html><html><head><meta charset="utf-8"><title>Next</title></head>
<body><p>The next page.</p></body></html>
"""

INJECTED_SCRIPT = "window.injectedFile = 'loaded';\n"
INJECTED_STYLE = "p { color: rgb(0, 128, 0); }\n"


class Site:
    """A local web server on a free port serving the scenario's pages."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix='pendra-e2e-site-')
        for name, text in (('page.html', PAGE), ('next.html', NEXT),
                           ('injected.js', INJECTED_SCRIPT), ('injected.css', INJECTED_STYLE)):
            with open(os.path.join(self.folder, name), 'w') as f:
                f.write(text)

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=self.folder)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.url = 'http://127.0.0.1:%d' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def game(site, options='', steps=''):
    return GAME % {'site': json.dumps(site.url), 'options': json.dumps(options),
                   'steps': steps}


def run(pendra, site, options='', steps='', **shell_args):
    return Shell(pendra, bundle='Bridge.app', config=CONFIG,
                 files={'www/game.html': game(site, options, steps)}, **shell_args)


def wait_quiet(shell, name, count, seconds=1.5):
    """The number of `name` reports once none has come for a while."""
    shell.wait_for(name, count)
    time.sleep(seconds)
    return len(shell.values(name))


# A source that must arrive in the page unchanged: quotes, a backslash, a line break and the
# line separator U+2028, which a script literal may not hold raw in older engines.
TRICKY = 'He said "it\'s" \\ done\nnext\u2028line'

INJECTIONS = """
                    await report('sum', await inject('executeScript', {code: '1+1'}));
                    await report('undefined', await inject('executeScript', {code: 'void 0'}));
                    await report('tricky', await inject('executeScript',
                        {code: 'String(' + JSON.stringify(%s) + ')'}));
                    await report('styleCode', await inject('insertCSS',
                        {code: 'body { background: rgb(1, 2, 3) !important; }'}));
                    await report('background', await inject('executeScript',
                        {code: 'getComputedStyle(document.body).backgroundColor'}));
                    await report('scriptFile', await inject('executeScript',
                        {file: SITE + '/injected.js'}));
                    await report('fileRan', await inject('executeScript',
                        {code: 'window.injectedFile'}));
                    await report('styleFile', await inject('insertCSS',
                        {file: SITE + '/injected.css'}));
                    await report('color', await inject('executeScript',
                        {code: 'getComputedStyle(document.querySelector("p")).color'}));
                    await report('installedOnce', await inject('executeScript',
                        {code: 'typeof _pdrMessageHandler'}));
                    await report('done', true);
                    // The page's own script moves on: a top-level navigation of its own.
                    ref.executeScript({code: 'location.href = "next.html"'});
""" % json.dumps(TRICKY)


def scenario_inappbrowser_events_and_injection(pendra):
    with Site() as site, run(pendra, site, steps=INJECTIONS) as shell:
        shell.wait_for('done', timeout=40)
        page = site.url + '/page.html'
        starts = shell.values('loadstart')
        stops = shell.values('loadstop')
        expect(starts and starts[0] == {'type': 'loadstart', 'url': page},
               'loadstart: %r' % starts, shell)
        expect(stops and stops[0] == {'type': 'loadstop', 'url': page}, 'loadstop: %r' % stops,
               shell)
        expect(shell.values('message') == [{'type': 'message', 'data': {'from': 'page', 'n': 7}}],
               'page message: %r' % shell.values('message'), shell)
        answers = {name: shell.values(name) for name in
                   ('sum', 'undefined', 'tricky', 'styleCode', 'background', 'scriptFile',
                    'fileRan', 'styleFile', 'color', 'installedOnce')}
        expect(answers['sum'] == [[2]] and answers['undefined'] == [[None]],
               'script answers: %r' % answers, shell)
        expect(answers['tricky'] == [[TRICKY]], 'source unchanged: %r' % answers['tricky'], shell)
        expect(answers['styleCode'] == [[]] and answers['background'] == [['rgb(1, 2, 3)']],
               'style code: %r' % answers, shell)
        expect(answers['scriptFile'] == [[]] and answers['fileRan'] == [['loaded']],
               'script file: %r' % answers, shell)
        expect(answers['styleFile'] == [[]] and answers['color'] == [['rgb(0, 128, 0)']],
               'style file: %r' % answers, shell)
        expect(answers['installedOnce'] == [['function']], 'message function', shell)
        stops = shell.wait_for('loadstop', 2, timeout=20)
        nxt = site.url + '/next.html'
        expect([e['url'] for e in shell.values('loadstart')] == [page, nxt]
               and [e['url'] for e in stops] == [page, nxt],
               'the script navigation starts and stops: %r' % shell.reports(), shell)
        expect(not shell.values('loaderror') and not shell.values('exit')
               and not shell.values('error'), 'no errors: %r' % shell.reports(), shell)


BEFORELOAD = """
                    // The approved first page loaded; the test clicks its link, held again.
                    const box = await inject('executeScript', {code:
                        'JSON.stringify(document.getElementById("next").getBoundingClientRect())'});
                    await report('firstApproved', JSON.parse(box[0]));
"""

# The first page is approved; the link the test clicks is held, and then the page's own script
# navigates, which is held too until the game approves it.
BEFORELOAD_GAME = """
            ref.addEventListener('beforeload', async (event) => {
                if (event.url.endsWith('/page.html')) {
                    ref.loadAfterBeforeload(event.url);
                } else if (event.url.endsWith('/next.html')) {
                    ref.executeScript({code: 'location.href = "next.html?by=script"'});
                } else if (event.url.endsWith('?by=script')) {
                    await report('stillOn', await inject('executeScript', {code: 'location.href'}));
                    ref.loadAfterBeforeload(event.url);
                }
            });
"""


STATUS_BAR = 47


def scenario_inappbrowser_beforeload(pendra):
    with Site() as site:
        steps = BEFORELOAD
        text = game(site, 'beforeload=get', steps).replace(
            '    window.ref = ref;', BEFORELOAD_GAME + '    window.ref = ref;')
        with Shell(pendra, bundle='Bridge.app', config=CONFIG,
                   files={'www/game.html': text}) as shell:
            page = site.url + '/page.html'
            nxt = site.url + '/next.html'
            link = shell.wait_for('firstApproved', timeout=40)[0]
            # The browser's web view starts below the status bar, 47 high on the default screen.
            window = window_of(shell, TITLE)
            time.sleep(0.5)
            xdotool('windowactivate', '--sync', window)
            xdotool('mousemove', '--sync', '--window', window,
                    str(int(link['left'] + link['width'] / 2)),
                    str(int(STATUS_BAR + link['top'] + link['height'] / 2)))
            xdotool('click', '1')
            scripted = nxt + '?by=script'
            held = shell.wait_for('beforeload', 3, timeout=20)
            expect(held[0] == {'type': 'beforeload', 'url': page}, 'held: %r' % held, shell)
            expect(held[1] == {'type': 'beforeload', 'url': nxt}, 'link held: %r' % held, shell)
            expect(held[2] == {'type': 'beforeload', 'url': scripted},
                   'script navigation held: %r' % held, shell)
            expect(shell.wait_for('stillOn', timeout=20) == [[page]],
                   'the held navigations left the page: %r' % shell.values('stillOn'), shell)
            shell.wait_for('loadstop', 2, timeout=20)
            time.sleep(1.0)
            # loadstart and loadstop for the approved loads only; the link never started.
            starts = [e['url'] for e in shell.values('loadstart')]
            stops = [e['url'] for e in shell.values('loadstop')]
            expect(starts == [page, scripted] and stops == [page, scripted],
                   'loads: starts %r stops %r' % (starts, stops), shell)
            expect(len(shell.values('beforeload')) == 3, 'three holds', shell)
            expect(not shell.values('error'), 'no errors', shell)


DIALOG = """
                    await report('confirmShown', true);
                    await report('confirmed', await inject('executeScript',
                        {code: 'confirm("Leave the site?")'}));
"""


def scenario_inappbrowser_script_dialog(pendra):
    """A confirm() of the browser's page is a native dialog titled with the app's name;
    Enter answers its first button, OK."""
    with Site() as site, run(pendra, site, steps=DIALOG) as shell:
        shell.wait_for('loadstop', timeout=40)
        game_window = window_of(shell, TITLE)
        shell.wait_for('confirmShown', timeout=20)
        deadline = time.time() + 20
        dialogs = []
        while time.time() < deadline and not dialogs:
            dialogs = [w for w in visible_windows(shell, TITLE) if w != game_window]
            time.sleep(0.2)
        expect(dialogs, 'a native dialog titled %r' % TITLE, shell)
        # Not --sync: a window manager leaves a modal dialog that has the focus already as it
        # is and never reports the activation.
        xdotool('windowactivate', dialogs[0])
        time.sleep(0.5)
        # Real key and pointer events (XTest): the toolkit ignores events sent to a window.
        xdotool('key', '--clearmodifiers', 'Return')
        confirmed = shell.wait_for('confirmed', timeout=20)
        expect(confirmed == [[True]], 'confirm answered OK: %r' % confirmed, shell)


def scenario_inappbrowser_close_button(pendra):
    """The close button of the browser's toolbar, clicked with the pointer, ends in exactly one
    "exit"; the game is back and can open the browser again."""
    with Site() as site, run(pendra, site) as shell:
        shell.wait_for('loadstop', timeout=40)
        window = window_of(shell, TITLE)
        geometry = xdotool('getwindowgeometry', '--shell', window).stdout
        size = dict(line.split('=') for line in geometry.split() if '=' in line)
        width, height = int(size['WIDTH']), int(size['HEIGHT'])
        # The toolbar lies along the bottom, 44 high, with the close button first on the left.
        time.sleep(0.5)
        xdotool('windowactivate', '--sync', window)
        xdotool('mousemove', '--sync', '--window', window, '24', str(height - 22))
        xdotool('click', '1')
        expect(wait_quiet(shell, 'exit', 1) == 1,
               'exactly one exit: %r' % shell.values('exit'), shell)
        expect(shell.values('exit') == [{'type': 'exit'}], 'exit record', shell)
        expect(width > 0, 'window size', shell)


def scenario_inappbrowser_over_the_game(pendra):
    """The browser over the game with its toolbar, captured as InAppBrowser.png in the build
    folder: an opaque toolbar of the chosen colour along the bottom, the page above it."""
    shot = os.path.join(build_folder(pendra), 'InAppBrowser.png')
    if os.path.exists(shot):
        os.remove(shot)
    options = ('toolbarcolor=#2060c0,toolbartranslucent=no,closebuttoncaption=Close,'
               'closebuttoncolor=#ffffff')
    with Site() as site, run(pendra, site, options=options, exit_after=6,
                             extra_args=['--screenshot', shot]) as shell:
        shell.wait_for('loadstop', timeout=40)
        expect(shell.wait_exit() == 0, 'exit status', shell)
        expect('Saved the screenshot' in shell.log_text(), 'screenshot saved', shell)
    width, height, rows = png_pixels(shot)
    toolbar = rows[height - 30]
    blue = sum(1 for (r, g, b) in toolbar if abs(r - 0x20) < 12 and abs(g - 0x60) < 12
               and abs(b - 0xc0) < 12)
    if blue < width // 2:
        raise Failure('the toolbar row is not the chosen colour: %d of %d pixels' % (blue, width))
    page = rows[height // 3]
    light = sum(1 for (r, g, b) in page if r > 230 and g > 230 and b > 230)
    if light < width // 2:
        raise Failure('the page is not shown above the toolbar: %d of %d pixels' % (light, width))


HIDE_AND_SHOW = """
                    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
                    ref.hide();
                    await pause(500);
                    ref.hide();
                    await pause(100);
                    ref.show();
                    await pause(500);
                    ref.show();
                    await report('page', await inject('executeScript', {code: 'location.href'}));
                    // Twice while it is going (one exit), then once more after it has gone.
                    ref.close();
                    ref.close();
                    await pause(1000);
                    ref.close();
"""


def scenario_inappbrowser_hide_and_show(pendra):
    """Hidden and shown again (each twice), the browser keeps its page; closed twice at once it
    ends in one "exit", and closed again afterwards it only logs; so do the repeats."""
    with Site() as site, run(pendra, site, steps=HIDE_AND_SHOW) as shell:
        page = shell.wait_for('page', timeout=40)
        expect(page == [[site.url + '/page.html']], 'the same page: %r' % page, shell)
        expect(wait_quiet(shell, 'exit', 1) == 1, 'one exit: %r' % shell.values('exit'), shell)
        log = shell.log_text()
        for line in ('Tried to hide IAB while already hidden', 'Tried to show IAB while already shown',
                     'IAB.close() called but it was already closed.'):
            expect(line in log, 'logged: %s' % line, shell)
        expect(len(shell.values('loadstop')) == 1, 'no reload', shell)


SYSTEM_GAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
const report = (name, value) => new Promise((resolve) =>
    pendra.require('pendra/exec')(resolve, resolve, 'TestResults', 'report', [name, value]));
document.addEventListener('deviceready', () => {
    // "_system" goes to the desktop's handler; a URL nothing handles is refused and logged.
    pendra.plugins.inappbrowser.open('pendra-e2e://opened/by/the/game?x=1', '_system');
    pendra.plugins.inappbrowser.open('nothing-handles-this://here', '_system');
    report('asked', true);
});
</script>
</body></html>
"""


def scenario_inappbrowser_system_target(pendra):
    """A "_system" URL reaches the desktop's default handler for its scheme."""
    with Desktop('pendra-e2e') as desktop, Shell(pendra, bundle='Bridge.app', config=CONFIG,
                                     files={'www/game.html': SYSTEM_GAME}) as shell:
        shell.wait_for('asked', timeout=30)
        urls = desktop.urls(1)
        expect(urls == ['pendra-e2e://opened/by/the/game?x=1'], 'opened: %r' % urls, shell)
        time.sleep(0.5)
        expect("the scheme 'nothing-handles-this': nothing on this desktop opens it"
               in shell.log_text(),
               'the refusal is logged', shell)
        expect('nothing-handles-this://here' not in shell.log_text(),
               'the refused URL is not logged', shell)
