"""The GameCenter plug-in in the real shell: scores and achievements reported on one launch are
still there on the next (same data folder), the account picture becomes the player's photo,
and the Game Center screen is shown over the game, captured, closed with a key and shown
again."""

import os
import shutil
import struct
import tempfile
import time
import zlib

from e2e_support import Shell, build_folder, expect, fixture, png_pixels, window_of, xdotool

BUNDLE = 'GameCenter.app'
BOARD = 'e2e.board'


def config(start):
    with open(os.path.join(fixture(BUNDLE), 'config.xml')) as f:
        return f.read().replace('src="first.html"', 'src="%s"' % start)


def write_png(path, width, height, rgb):
    """A plain RGB PNG of one colour: the account picture."""
    row = b'\x00' + bytes(rgb) * width
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(row * height)))
        f.write(chunk(b'IEND', b''))


class Home:
    """A home folder of the scenario's own, with an account picture (~/.face)."""

    def __init__(self, work):
        self.path = os.path.join(work, 'home')
        os.makedirs(self.path)
        write_png(os.path.join(self.path, '.face'), 96, 96, (200, 30, 30))
        self.saved = os.environ.get('HOME')

    def __enter__(self):
        os.environ['HOME'] = self.path
        return self

    def __exit__(self, *exc):
        if self.saved is None:
            os.environ.pop('HOME', None)
        else:
            os.environ['HOME'] = self.saved
        return False


def check_achievements(answer, shell, when):
    expect('ok' in answer, '%s: getAchievements failed: %r' % (when, answer), shell)
    listed = answer['ok']
    expect([a['identifier'] for a in listed] == ['e2e.first', 'e2e.half'],
           '%s: achievements %r' % (when, listed), shell)
    first, half = listed
    expect(first['percentComplete'] == 100 and first['completed'] is True
           and half['percentComplete'] == 50 and half['completed'] is False,
           '%s: progress %r' % (when, listed), shell)
    now_ms = time.time() * 1000
    expect(all(now_ms - 600000 < a['lastReportedDate'] <= now_ms + 1000 for a in listed),
           '%s: report dates %r' % (when, listed), shell)
    expect(all(a['showsCompletionBanner'] is True for a in listed), '%s: banner' % when, shell)
    return listed


def scenario_gamecenter_survives_restart(pendra):
    work = tempfile.mkdtemp(prefix='pendra-e2e-gamecenter-')
    data = os.path.join(work, 'data')
    shot = os.path.join(build_folder(pendra), 'GameCenter.png')
    if os.path.exists(shot):
        os.remove(shot)
    try:
        with Home(work):
            first = Shell(pendra, bundle=BUNDLE, config=False, extra_args=['--data-dir', data])
            try:
                seen = first.wait_for('first')[0]
                player = seen['player'].get('ok')
                expect(isinstance(player, dict) and set(player) == {'alias', 'displayName',
                                                                    'playerID'}
                       and player['playerID'].startswith('L:') and player['alias'],
                       'player record: %r' % seen['player'], first)
                expect(seen['best'] == {'ok': None} and seen['other'] == {'ok': None},
                       'scores: %r' % seen, first)
                expect(seen['notANumber'] == {'ok': None}
                       and seen['noBoard'] == {'error': 'The leaderboard identifier is empty.'},
                       'refused scores: %r' % seen, first)
                expect(seen['first'] == {'ok': None} and seen['half'] == {'ok': None},
                       'achievements reported: %r' % seen, first)
                listed = check_achievements(seen['achievements'], first, 'first launch')
                photo = os.path.join(data, 'Documents', 'user.jpg')
                expect(seen['photo'] == {'ok': photo}, 'photo: %r' % seen['photo'], first)
                with open(photo, 'rb') as f:
                    expect(f.read(3) == b'\xff\xd8\xff', 'the photo is a JPEG', first)
                expect(not first.values('error'), 'page errors: %r' % first.values('error'),
                       first)
            finally:
                first.close()

            # The same data folder: the store answers what the first launch reported, and the
            # screen shows the leaderboard until the shell takes its screenshot and quits.
            again = Shell(pendra, bundle=BUNDLE, config=config('again.html'), exit_after=8,
                          extra_args=['--data-dir', data, '--screenshot', shot])
            try:
                seen = again.wait_for('again')[0]
                expect(seen['player'].get('ok') == player, 'same player: %r' % seen, again)
                expect(check_achievements(seen['achievements'], again, 'later launch') == listed,
                       'the same achievements', again)
                expect(seen['photo'] == {'ok': photo}, 'photo kept: %r' % seen['photo'], again)
                expect(seen['shown'] == {'ok': None}, 'screen shown: %r' % seen['shown'], again)
                expect(again.wait_exit() == 0, 'exit status', again)
                expect('Saved the screenshot' in again.log_text(), 'screenshot saved', again)
            finally:
                again.close()
        width, height, rows = png_pixels(shot)
        total = width * height
        # The screen's light background covers the dark game page; its text is near black.
        light = sum(1 for row in rows for (r, g, b) in row
                    if abs(r - 242) < 6 and abs(g - 242) < 6 and abs(b - 247) < 6)
        white = sum(1 for row in rows for (r, g, b) in row if r > 250 and g > 250 and b > 250)
        text = sum(1 for row in rows for (r, g, b) in row
                   if max(r, g, b) < 90 and max(r, g, b) - min(r, g, b) < 20)
        expect(light > total // 4 and white > total // 20 and text > 200,
               'no Game Center screen in %s (%d light, %d white, %d text pixels of %d)'
               % (shot, light, white, text, total))
        # Below the header, the leaderboard's white card with the two scores of the first
        # launch; without scores the page would be the light background with one line.
        band = rows[int(height * 0.16):int(height * 0.26)]
        card = sum(1 for row in band for (r, g, b) in row if r > 250 and g > 250 and b > 250)
        expect(card > len(band) * width // 2,
               'no leaderboard card below the header in %s (%d white of %d)'
               % (shot, card, len(band) * width))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scenario_gamecenter_screen_closed_with_a_key(pendra):
    with Shell(pendra, bundle=BUNDLE, config=config('close.html')) as shell:
        expect(shell.wait_for('shown') == [{'ok': None}], 'screen shown', shell)
        window = window_of(shell, 'Game Center Checks')
        xdotool('windowactivate', '--sync', window)
        time.sleep(0.5)
        # The screen has the keyboard: the page under it hears nothing.
        xdotool('key', '--clearmodifiers', 'g')
        time.sleep(1)
        expect(not shell.values('reopened'), 'a key reached the page under the screen', shell)
        xdotool('key', '--clearmodifiers', 'Escape')
        time.sleep(1)
        xdotool('key', '--clearmodifiers', 'g')
        reopened = shell.wait_for('reopened', timeout=10)[0]
        expect(reopened == {'keys': 1, 'deliveredWhileClosed': 0, 'again': {'ok': None}},
               'after closing: %r' % reopened, shell)
        expect(not shell.values('error'), 'page errors: %r' % shell.values('error'), shell)
