"""The status bar in the real shell: the strip drawn at the top of the game's window, the page
laid under it or below it, hidden and shown again, its background coloured, its style light or
dark, and a click on it reaching the page as a tap."""

import os
import time

from e2e_support import Shell, build_folder, expect, png_pixels, window_of, xdotool

# The simulated phone the shell opens by default: 390 x 844, a status bar 47 high.
WIDTH, HEIGHT, BAR = 390, 844, 47

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.StatusBar" version="1.0.0">
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="StatusBar"><param name="ios-package" value="PDRStatusBar" /></feature>
{preferences}
    <content src="bar.html" />
</widget>
"""

PAGE = """<!doctype html>
<html>
<head><meta charset="utf-8"><title>Status bar</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body {{ margin: 0; height: 100%; background: {background}; }}</style>
<script>
const report = (name, value) => new Promise((resolve, reject) =>
    pendra.require('pendra/exec')(resolve, reject, 'TestResults', 'report', [name, value]));
report('first height', window.innerHeight);
</script>
</head>
<body>
<script>
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The page's height once it has settled after a change of the web view's frame.
async function settledHeight() {{
    let last = -1;
    for (let i = 0; i < 50 && last !== window.innerHeight; i++) {{
        last = window.innerHeight;
        await pause(100);
    }}
    return window.innerHeight;
}}
document.addEventListener('deviceready', async () => {{
    const bar = pendra.plugins.statusbar;
    const seen = [];
    bar.addEventListener('visibilitychange', (e) => {{
        seen.push(e.visible);
        report('visibility', e.visible);
    }});
    bar.addEventListener('tap', (e) => report('tap', e.type));
    await pause(300);
    {steps}
    report('done', true);
}});
</script>
</body>
</html>
"""

HIDE_SHOW_OVERLAY = """
    report('ready height', await settledHeight());
    bar.overlaysWebView(false);
    bar.backgroundColorByHexString('#FF8000');
    report('below the bar', await settledHeight());
    bar.hide();
    report('hidden', await settledHeight());
    report('visible flag after hide', bar.isVisible);
    bar.show();
    report('shown', await settledHeight());
    report('visible flag after show', bar.isVisible);
    bar.overlaysWebView(true);
    report('under the bar', await settledHeight());
    bar.overlaysWebView(false);
    report('below again', await settledHeight());
"""


def page(steps, background='#ffffff'):
    return PAGE.format(steps=steps, background=background)


def run(pendra, steps, preferences=None, background='#ffffff', **shell_args):
    prefs = '\n'.join('    <preference name="%s" value="%s" />' % item
                      for item in (preferences or {}).items())
    return Shell(pendra, bundle='Bridge.app', config=CONFIG.format(preferences=prefs),
                 files={'www/bar.html': page(steps, background)}, **shell_args)


def near(pixel, colour, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def count(row, test):
    return sum(1 for pixel in row if test(pixel))


def fresh(path):
    if os.path.exists(path):
        os.remove(path)
    return path


def scenario_statusbar_hide_show_overlay_colour(pendra):
    """The page starts under the bar at the whole height; below the bar it is 47 shorter and
    the strip shows the chosen colour behind the bar; hiding gives the page the whole window
    and tells it, showing takes the strip back. The screenshot is taken below the bar."""
    shot = fresh(os.path.join(build_folder(pendra), 'StatusBarBackground.png'))
    with run(pendra, HIDE_SHOW_OVERLAY, exit_after=12,
             extra_args=['--screenshot', shot]) as shell:
        shell.wait_for('done', timeout=40)
        heights = {name: shell.values(name)[0] for name in
                   ('first height', 'ready height', 'below the bar', 'hidden', 'shown',
                    'under the bar', 'below again')}
        expect(heights == {'first height': HEIGHT, 'ready height': HEIGHT,
                           'below the bar': HEIGHT - BAR, 'hidden': HEIGHT,
                           'shown': HEIGHT - BAR, 'under the bar': HEIGHT,
                           'below again': HEIGHT - BAR},
               'page heights: %r' % heights, shell)
        expect(shell.values('visibility') == [False, True],
               'visibility events: %r' % shell.values('visibility'), shell)
        expect(shell.values('visible flag after hide') == [False]
               and shell.values('visible flag after show') == [True], 'isVisible', shell)
        expect(shell.wait_exit() == 0, 'exit status', shell)
        expect('Saved the screenshot' in shell.log_text(), 'screenshot saved', shell)
    width, height, rows = png_pixels(shot)
    expect((width, height) == (WIDTH, HEIGHT), 'screenshot size %r' % ((width, height),))
    # The strip's background is the chosen orange across the bar's height (the bar's time and
    # glyphs cover a little of it), and the white page starts below it.
    for y in (4, BAR // 2, BAR - 3):
        orange = count(rows[y], lambda p: near(p, (255, 128, 0)))
        expect(orange > width * 0.6, 'row %d: %d of %d pixels orange' % (y, orange, width))
    white = count(rows[BAR + 4], lambda p: near(p, (255, 255, 255)))
    expect(white > width * 0.95, 'row below the bar: %d of %d pixels white' % (white, width))


def scenario_statusbar_tap_reaches_the_page(pendra):
    """A real click on the strip reaches the page as one tap event; a click on the page
    below does not."""
    with run(pendra, "report('listening', true); await pause(60000);") as shell:
        shell.wait_for('listening')
        window = window_of(shell, 'Bridge Checks')
        time.sleep(1.5)
        xdotool('mousemove', '--window', window, '60', str(BAR // 2))
        xdotool('click', '1')
        shell.wait_for('tap', timeout=10)
        xdotool('mousemove', '--window', window, '60', str(BAR + 200))
        xdotool('click', '1')
        time.sleep(1)
        expect(shell.values('tap') == ['tap'], 'taps: %r' % shell.values('tap'), shell)


def scenario_statusbar_tap_scrolls_the_page_when_asked(pendra):
    """With StatusBarDefaultScrollToTop, a click on the strip also scrolls the page to its top
    (smoothly), besides the tap event."""
    steps = """
    document.body.style.height = '4000px';
    window.scrollTo(0, 1500);
    await pause(200);
    report('scrolled', window.scrollY);
    bar.addEventListener('tap', async () => {
        await pause(1500);
        report('after tap', window.scrollY);
    });
    await pause(60000);
"""
    with run(pendra, steps, preferences={'StatusBarDefaultScrollToTop': 'true'}) as shell:
        expect(shell.wait_for('scrolled')[0] == 1500, 'page scrolled down first', shell)
        window = window_of(shell, 'Bridge Checks')
        time.sleep(0.5)
        xdotool('mousemove', '--window', window, '60', str(BAR // 2))
        xdotool('click', '1')
        expect(shell.wait_for('after tap', timeout=10) == [0],
               'page after the tap: %r' % shell.values('after tap'), shell)
        expect(shell.values('tap') == ['tap'], 'taps: %r' % shell.values('tap'), shell)


def check_strip_text(shot, light):
    """The strip's time and glyphs: white on the dark page in light style, black on the light
    page in the default (dark) style, and only within the bar's height."""
    width, height, rows = png_pixels(shot)
    expect((width, height) == (WIDTH, HEIGHT), 'screenshot size %r' % ((width, height),))
    ink = (lambda p: min(p) > 215) if light else (lambda p: max(p) < 40)
    in_bar = sum(count(rows[y], ink) for y in range(BAR))
    below = sum(count(rows[y], ink) for y in range(BAR, 2 * BAR))
    expect(in_bar > 150, '%s strip: only %d text pixels' % ('light' if light else 'dark', in_bar))
    expect(below == 0, 'text pixels below the strip: %d' % below)


def scenario_statusbar_light_and_dark_screenshots(pendra):
    """The strip over the game in light style on a dark page (StatusBarLight.png) and in the
    default style on a light page (StatusBarDark.png), both in the build folder."""
    for light in (True, False):
        name = 'StatusBarLight.png' if light else 'StatusBarDark.png'
        shot = fresh(os.path.join(build_folder(pendra), name))
        steps = 'bar.styleLightContent();' if light else 'bar.styleDefault();'
        with run(pendra, steps, background='#202830' if light else '#f4f4f4', exit_after=5,
                 extra_args=['--screenshot', shot]) as shell:
            shell.wait_for('done', timeout=30)
            expect(shell.wait_exit() == 0, 'exit status', shell)
            expect('Saved the screenshot' in shell.log_text(), 'screenshot saved', shell)
        check_strip_text(shot, light)


def scenario_statusbar_preferences_at_start(pendra):
    """config.xml lays the page below a coloured bar from the start, in light style."""
    shot = fresh(os.path.join(build_folder(pendra), 'StatusBarPreferences.png'))
    preferences = {'StatusBarOverlaysWebView': 'false', 'StatusBarBackgroundColor': '#1E5AA0',
                   'StatusBarStyle': 'lightcontent'}
    with run(pendra, "report('ready height', await settledHeight());", preferences=preferences,
             background='#202830', exit_after=5, extra_args=['--screenshot', shot]) as shell:
        shell.wait_for('done', timeout=30)
        expect(shell.values('ready height') == [HEIGHT - BAR],
               'height: %r' % shell.values('ready height'), shell)
        expect(shell.wait_exit() == 0, 'exit status', shell)
    width, _, rows = png_pixels(shot)
    blue = count(rows[BAR // 2], lambda p: near(p, (0x1E, 0x5A, 0xA0)))
    expect(blue > width * 0.6, 'strip row: %d of %d pixels blue' % (blue, width))
    check_strip_text(shot, True)
