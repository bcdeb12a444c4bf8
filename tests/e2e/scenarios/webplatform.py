"""What a game needs of the web platform: its viewport from the first script, sound and video
in both loading modes, sound without a gesture, byte ranges and cross-origin isolation.

Sound needs a sink under Xvfb: each media scenario starts its own sound server (PulseAudio
with a null sink, on a private socket) and points the shell at it with PULSE_SERVER."""

import http.client
import os
import shutil
import socket
import subprocess
import tempfile
import time

from e2e_support import Failure, Shell, expect

BUNDLE = 'WebPlatform.app'
MODES = {
    'file mode': {},
    'app scheme': {'scheme': 'app'},
}
MEDIA = {
    'MediaTypesRequiringUserActionForPlayback': 'none',
    'AllowInlineMediaPlayback': 'true',
}


class SoundServer:
    """A PulseAudio daemon with a null sink, for the shells started while it runs."""

    def __enter__(self):
        if not shutil.which('pulseaudio'):
            raise Failure('pulseaudio is not installed (scripts/setup.sh installs it)')
        self.dir = tempfile.mkdtemp(prefix='pendra-pulse-')
        socket = os.path.join(self.dir, 'native')
        env = dict(os.environ, XDG_RUNTIME_DIR=self.dir, PULSE_RUNTIME_PATH=self.dir,
                   HOME=self.dir)
        self.log = open(os.path.join(self.dir, 'pulse.log'), 'w')
        self.process = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
             '--disable-shm', '-L', 'module-native-protocol-unix auth-anonymous=1 socket=' + socket,
             '-L', 'module-null-sink', '-L', 'module-always-sink'],
            env=env, stdout=self.log, stderr=self.log)
        deadline = time.time() + 10
        while not os.path.exists(socket):
            if self.process.poll() is not None or time.time() > deadline:
                self.__exit__()
                raise Failure('the sound server did not start')
            time.sleep(0.1)
        self.previous = os.environ.get('PULSE_SERVER')
        os.environ['PULSE_SERVER'] = 'unix:' + socket
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()
        if getattr(self, 'previous', None) is None:
            os.environ.pop('PULSE_SERVER', None)
        else:
            os.environ['PULSE_SERVER'] = self.previous
        shutil.rmtree(self.dir, ignore_errors=True)
        return False


def run_check(pendra, mode, preferences, name, bundle=BUNDLE, timeout=40):
    shell = Shell(pendra, start='index.html?mode=' + mode, preferences=preferences,
                  bundle=bundle)
    try:
        shell.wait_for(name, timeout=timeout)
        expect(not shell.values('error'), 'no page error', shell)
        return shell
    except Failure:
        shell.close()
        raise


def scenario_viewport_at_start(pendra):
    for label, preferences in MODES.items():
        shell = run_check(pendra, 'viewport', preferences, 'viewport')
        try:
            seen = shell.values('viewport')[0]
            final = seen['now']
            expect(final['width'] > 0 and final['height'] > 0, '%s: a viewport' % label, shell)
            for moment in ('first', 'domContentLoaded', 'load'):
                expect(seen[moment] == final,
                       '%s: at %s the page sees %r, later %r' % (label, moment, seen[moment],
                                                                 final), shell)
            expect(final['visibility'] == 'visible', '%s: visible' % label, shell)
        finally:
            shell.close()


def check_media(shell, label):
    for name in ('audio', 'audioObject'):
        sound = shell.values(name)[0]
        expect(sound['error'] is None and sound['readyState'] == 4 and sound['currentTime'] > 0.3,
               '%s: %s plays: %r' % (label, name, sound), shell)
        # The page sees its own URL, whatever carried the bytes.
        expect(sound['src'].startswith('app://' if 'scheme' in label else 'file://'),
               '%s: %s keeps its URL: %r' % (label, name, sound['src']), shell)
    video = shell.values('video')[0]
    expect('duration' in video and abs(video['currentTime'] - video['duration'] / 2) < 0.5
           and not video['seeking'] and video['readyState'] >= 2,
           '%s: the video seeked to its middle: %r' % (label, video), shell)
    audio = shell.values('webAudio')[0]
    expect(audio['state'] == 'running' and audio['advanced'] > 0.1,
           '%s: Web Audio runs without a gesture: %r' % (label, audio), shell)


def scenario_media_plays(pendra):
    with SoundServer():
        for label, preferences in MODES.items():
            shell = run_check(pendra, 'media', dict(preferences, **MEDIA), 'webAudio', timeout=90)
            try:
                check_media(shell, label)
            finally:
                shell.close()


def scenario_large_video_seeks(pendra):
    """A video of some megabytes, made for the run: seeking to its middle works over ranges."""
    if not shutil.which('gst-launch-1.0'):
        raise Failure('gst-launch-1.0 is not installed (scripts/setup.sh installs it)')
    work = tempfile.mkdtemp(prefix='pendra-big-')
    try:
        bundle = os.path.join(work, BUNDLE)
        shutil.copytree(os.path.join(os.path.dirname(__file__), '..', '..', 'fixtures', 'e2e',
                                     BUNDLE), bundle)
        subprocess.run(
            ['gst-launch-1.0', '-q', 'videotestsrc', 'num-buffers=600', 'pattern=snow', '!',
             'video/x-raw,width=320,height=240,framerate=30/1', '!', 'x264enc',
             'bitrate=2000', 'key-int-max=30', 'speed-preset=ultrafast', '!',
             'mp4mux', '!', 'filesink', 'location=' + os.path.join(bundle, 'www', 'media',
                                                                   'big.mp4')],
            check=True, timeout=120)
        with SoundServer():
            for label, preferences in MODES.items():
                shell = run_check(pendra, 'big', dict(preferences, **MEDIA), 'bigVideo',
                                  bundle=bundle, timeout=60)
                try:
                    video = shell.values('bigVideo')[0]
                    expect('duration' in video and
                           abs(video['currentTime'] - video['duration'] / 2) < 0.5 and
                           not video['seeking'],
                           '%s: the large video seeked to its middle: %r' % (label, video), shell)
                finally:
                    shell.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scenario_range_answers(pendra):
    shell = run_check(pendra, 'ranges', MODES['app scheme'], 'mediaOrigin')
    try:
        media = shell.values('mediaRange')[0]
        clip = os.path.getsize(os.path.join(os.path.dirname(__file__), '..', '..', 'fixtures',
                                            'e2e', BUNDLE, 'www', 'media', 'clip.mp4'))
        expect(media == {'status': 206, 'type': 'video/mp4', 'range': 'bytes 100-199/%d' % clip,
                         'size': 100, 'blobType': 'video/mp4'},
               'a media range answered 206: %r' % media, shell)
        whole = shell.values('mediaWhole')[0]
        expect(whole['status'] == 200 and whole['type'] == 'audio/mpeg' and
               whole['blobType'] == 'audio/mpeg', 'a whole media file typed: %r' % whole, shell)
        other = shell.values('otherRange')[0]
        expect(other['status'] == 206 and other['size'] == 10 and
               other['range'].startswith('bytes '), 'a suffix range of another file: %r' % other,
               shell)
        out = shell.values('outOfRange')[0]
        expect(out['status'] == 416 and out['range'].startswith('bytes */'),
               'a range past the end answered 416: %r' % out, shell)
        check_media_origin(shell)
    finally:
        shell.close()


def check_media_origin(shell):
    """The loopback origin serves what the app scheme serves, to whoever has the secret."""
    origin = shell.values('mediaOrigin')[0]
    expect(origin['seen'] == 'app://localhost/media/tone.mp3', 'the page sees its URL: %r'
           % origin, shell)
    raw = origin['raw']
    expect(raw.startswith('http://127.0.0.1:'), 'media goes through loopback: %r' % raw, shell)
    host_port, path = raw[len('http://'):].split('/', 1)
    port = int(host_port.split(':')[1])
    secret, route, rest = path.split('/', 2)
    tone = open(os.path.join(os.path.dirname(__file__), '..', '..', 'fixtures', 'e2e', BUNDLE,
                             'www', 'media', 'tone.mp3'), 'rb').read()

    def ask(method, target, headers=None):
        connection = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
        try:
            connection.request(method, target, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read(), response
        finally:
            connection.close()

    status, body, _ = ask('GET', '/' + path)
    expect(status == 200 and body == tone, 'the media file: %d, %d bytes' % (status, len(body)),
           shell)
    status, body, response = ask('GET', '/' + path, {'Range': 'bytes=10-19'})
    expect(status == 206 and body == tone[10:20] and
           response.getheader('Content-Range') == 'bytes 10-19/%d' % len(tone),
           'a range of it: %d' % status, shell)
    wrong = ('0' if secret[0] != '0' else '1') + secret[1:]
    refused = {
        'a wrong secret': ('GET', '/%s/%s/%s' % (wrong, route, rest), 404),
        'no secret': ('GET', '/' + rest, 404),
        'an unknown route': ('GET', '/%s/999/%s' % (secret, rest), 404),
        'a file outside www': ('GET', '/%s/%s/localhost/../config.xml' % (secret, route), 404),
        'an encoded way out': ('GET', '/%s/%s/localhost/%%2e%%2e/config.xml' % (secret, route),
                               404),
        'a post': ('POST', '/' + path, 405),
    }
    for what, (method, target, expected) in refused.items():
        status, body, _ = ask(method, target)
        expect(status == expected and body == b'', '%s answered %d' % (what, status), shell)
    # A folder is no listing: as on the app scheme, a path without an extension is the start
    # page.
    status, body, _ = ask('GET', '/%s/%s/localhost/media/' % (secret, route))
    index = open(os.path.join(os.path.dirname(__file__), '..', '..', 'fixtures', 'e2e', BUNDLE,
                              'www', 'index.html'), 'rb').read()
    expect(status == 200 and body == index, 'a folder gives the start page: %d' % status, shell)
    # A request head past the bound is refused without being read to its end.
    with socket.create_connection(('127.0.0.1', port), timeout=10) as raw_socket:
        raw_socket.sendall(('GET /%s HTTP/1.1\r\nX-Filler: %s\r\n' % (path, 'x' * 20000))
                           .encode())
        answer = raw_socket.recv(100).decode(errors='replace')
    expect(answer.startswith('HTTP/1.1 431'), 'an oversized request: %r' % answer, shell)


def scenario_cross_origin_isolation(pendra):
    for on in (False, True):
        preferences = dict(MODES['app scheme'])
        if on:
            preferences['CrossOriginIsolation'] = 'true'
        shell = run_check(pendra, 'isolation', preferences, 'isolation')
        try:
            seen = shell.values('isolation')[0]
            # Threads: memory shared with a worker and written there, as threaded WebAssembly
            # does it.
            expected = ({'opener': 'same-origin', 'embedder': 'require-corp', 'threads': 42} if on
                        else {'opener': None, 'embedder': None, 'threads': 'no shared memory'})
            expect(seen == expected, 'isolation %s: %r' % ('on' if on else 'off', seen), shell)
        finally:
            shell.close()


def scenario_file_mode_reads_only_app_files(pendra):
    shell = run_check(pendra, 'files', MODES['file mode'], 'files')
    try:
        seen = shell.values('files')[0]
        expect(seen == {'own': True, 'outside': False},
               'a file page reads its bundle and nothing else: %r' % seen, shell)
    finally:
        shell.close()
