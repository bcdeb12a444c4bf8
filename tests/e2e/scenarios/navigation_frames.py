"""The app's own pages and the frames of a page: what loads, and what is handed to the system."""

import os
import shutil
import struct
import tempfile
import time
import zlib

from e2e_support import Shell, expect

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


def png_pixels(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, 'rb') as f:
        data = f.read()
    expect(data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG: %s' % path)
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    expect(depth == 8 and colour in (2, 6) and not interlace, 'PNG kind %r' % ((depth, colour),))
    step = 3 if colour == 2 else 4
    raw, stride, rows, previous = zlib.decompress(idat), width * step, [], bytearray(width * step)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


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
