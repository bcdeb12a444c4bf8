"""Shared pieces of the end-to-end scenarios: a run of the shell on a fixture bundle, checks,
and the X tools that drive its windows. Scenario files import what they need from here."""

import json
import os
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
FIXTURES = os.path.join(ROOT, 'tests', 'fixtures', 'e2e')

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.Bridge" version="1.0.0">
    <feature name="Device"><param name="ios-package" value="PDRDevice" /></feature>
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="IntentAndNavigationFilter">
        <param name="ios-package" value="PDRIntentAndNavigationFilter" />
        <param name="onload" value="true" />
    </feature>
{preferences}
    <content src="{start}" />
    <allow-navigation href="https://allowed.invalid/*" />
    <allow-intent href="mailto:*" />
</widget>
"""


class Failure(Exception):
    pass


def fixture(bundle):
    """A bundle by name under tests/fixtures/e2e/, or by path."""
    return bundle if os.path.isabs(bundle) else os.path.join(FIXTURES, bundle)


class Shell:
    """One run of the shell on a throw-away copy of a fixture bundle.

    `bundle` names a bundle under tests/fixtures/e2e/ (or is a path to one). Without `config`
    the bundle gets the shared config.xml above, with `start` and `preferences` filled in;
    with `config` that text is the bundle's config.xml as it stands, and `start` and
    `preferences` are ignored. `config=False` keeps the bundle's own config.xml.
    `files` maps paths inside the bundle to texts written there before the start.
    """

    def __init__(self, pendra, start='index.html', preferences=None, exit_after=None,
                 extra_args=(), bundle='Bridge.app', config=None, files=None):
        source = fixture(bundle)
        if not os.path.isdir(source):
            raise Failure('no fixture bundle at %s' % source)
        self.work = tempfile.mkdtemp(prefix='pendra-e2e-')
        self.bundle = os.path.join(self.work, os.path.basename(os.path.normpath(source)))
        shutil.copytree(source, self.bundle, symlinks=False)
        if config is None:
            prefs = '\n'.join('    <preference name="%s" value="%s" />' % item
                              for item in (preferences or {}).items())
            config = CONFIG.format(preferences=prefs, start=start)
        if config is not False:
            with open(os.path.join(self.bundle, 'config.xml'), 'w') as out:
                out.write(config)
        for path, text in (files or {}).items():
            target = os.path.join(self.bundle, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, 'w') as out:
                out.write(text)
        self.results = os.path.join(self.work, 'results.jsonl')
        self.log = os.path.join(self.work, 'stderr.log')
        env = dict(os.environ)
        env['PENDRA_E2E_RESULTS'] = self.results
        env.setdefault('GDK_BACKEND', 'x11')
        args = [pendra, 'run', self.bundle, '--data-dir', os.path.join(self.work, 'data')]
        if exit_after is not None:
            args += ['--exit-after', str(exit_after)]
        args += list(extra_args)
        self.stderr = open(self.log, 'w')
        self.process = subprocess.Popen(args, env=env, stdout=self.stderr, stderr=self.stderr)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def reports(self):
        if not os.path.exists(self.results):
            return []
        with open(self.results) as f:
            return [json.loads(line) for line in f if line.strip()]

    def values(self, name):
        return [r['value'] for r in self.reports() if r['name'] == name]

    def wait_for(self, name, count=1, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if len(self.values(name)) >= count:
                return self.values(name)
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise Failure('no %d "%s" report within %ss; got %s\n--- log ---\n%s'
                      % (count, name, timeout, self.reports(), self.log_text()[-4000:]))

    def log_text(self):
        self.stderr.flush()
        with open(self.log, errors='replace') as f:
            return f.read()

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure('the shell did not quit within %ss' % timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()
        shutil.rmtree(self.work, ignore_errors=True)


def assembled_script():
    """pendra.js as the build assembles it, for a page that ships its own copy."""
    work = tempfile.mkdtemp(prefix='pendra-e2e-js-')
    try:
        output = os.path.join(work, 'pendra.js')
        subprocess.run(['cmake', '-DSOURCE_DIR=' + ROOT, '-DOUTPUT=' + output, '-P',
                        os.path.join(ROOT, 'js', 'PendraScript.cmake')],
                       check=True, capture_output=True)
        with open(output) as f:
            return f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def expect(condition, message, shell=None):
    if not condition:
        if shell is not None:
            message += '\nreports: %s\n--- log ---\n%s' % (shell.reports(), shell.log_text()[-4000:])
        raise Failure(message)


def build_folder(pendra):
    """The build folder of a shell at <build>/tests/e2e/pendra-e2e: where screenshots go."""
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(pendra))))


def png_pixels(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, 'rb') as f:
        data = f.read()
    expect(data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG: %s' % path)
    pos, idat, header = 8, b'', None
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        expect(len(body) == length, 'cut short: %s' % path)
        if kind == b'IHDR' and length == 13:
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    expect(header is not None, 'no PNG header: %s' % path)
    width, height, depth, colour, _, _, interlace = header
    expect(depth == 8 and colour in (2, 6) and not interlace, 'PNG kind %r' % ((depth, colour),))
    step = 3 if colour == 2 else 4
    try:
        raw = zlib.decompress(idat)
    except zlib.error as e:
        raise Failure('unreadable picture data in %s: %s' % (path, e))
    stride, rows, previous = width * step, [], bytearray(width * step)
    expect(len(raw) >= height * (stride + 1), 'picture data cut short: %s' % path)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        expect(kind <= 4, 'unknown row filter %d in %s' % (kind, path))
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


class Desktop:
    """A desktop of the scenario's own (its XDG folders, set while in a `with`) whose default
    handler for the URL scheme is a small program writing each URL it is given to a file."""

    def __init__(self, scheme):
        self.folder = tempfile.mkdtemp(prefix='pendra-e2e-desktop-')
        self.opened = os.path.join(self.folder, 'opened.txt')
        data = os.path.join(self.folder, 'data')
        config = os.path.join(self.folder, 'config')
        os.makedirs(os.path.join(data, 'applications'))
        os.makedirs(config)
        opener = os.path.join(self.folder, 'opener.sh')
        with open(opener, 'w') as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> %s\n' % shlex.quote(self.opened))
        os.chmod(opener, 0o755)
        with open(os.path.join(data, 'applications', 'pendra-e2e-opener.desktop'), 'w') as f:
            f.write('[Desktop Entry]\nType=Application\nName=Opener\nNoDisplay=true\n'
                    'Exec="%s" %%u\nMimeType=x-scheme-handler/%s;\n' % (opener, scheme))
        with open(os.path.join(config, 'mimeapps.list'), 'w') as f:
            f.write('[Default Applications]\nx-scheme-handler/%s=pendra-e2e-opener.desktop\n'
                    % scheme)
        self.environment = {'XDG_DATA_HOME': data, 'XDG_CONFIG_HOME': config}
        self.saved = {}

    def __enter__(self):
        for name, value in self.environment.items():
            self.saved[name] = os.environ.get(name)
            os.environ[name] = value
        return self

    def __exit__(self, *exc):
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def urls(self, count, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.opened):
                with open(self.opened) as f:
                    lines = f.read().splitlines()
                if len(lines) >= count:
                    return lines
            time.sleep(0.2)
        raise Failure('the desktop opened no %d URLs' % count)


def xdotool(*args):
    return subprocess.run(['xdotool'] + list(args), capture_output=True, text=True, timeout=20)


def window_of(shell, name, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = xdotool('search', '--pid', str(shell.process.pid), '--name', name)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise Failure('no window named %r' % name)


def visible_windows(shell, name):
    found = xdotool('search', '--onlyvisible', '--pid', str(shell.process.pid), '--name', name)
    return found.stdout.split()


def web_processes(pid):
    """WebKit's web content processes below the shell's process."""
    out = subprocess.run(['ps', '-e', '-o', 'pid=,ppid=,comm='], capture_output=True, text=True)
    children = {}
    names = {}
    for line in out.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            children.setdefault(int(parts[1]), []).append(int(parts[0]))
            names[int(parts[0])] = parts[2]
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        for child in children.get(current, []):
            todo.append(child)
            if 'WebProcess' in names.get(child, '') or 'WebKitWebProces' in names.get(child, ''):
                found.append(child)
    return found


def rss_mib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024.0
    return 0.0


# The shared Bridge.app fixture ------------------------------------------------------------------

def check_bridge(shell, scheme, page='index.html'):
    """The round trips the fixture's bridge mode reports, over file:// or the app scheme."""
    shell.wait_for('done')
    device = shell.values('deviceready')[0]
    expect(isinstance(device, dict) and device.get('platform') == 'iOS'
           and device.get('pendra') == '6.2.0' and len(device) >= 8, 'device record: %r' % device)
    location = shell.values('location')[0]
    if scheme:
        expect(location == 'app://localhost/' + page, 'location: %r' % location)
        expect(shell.values('assets') == ['app://localhost'], 'assets: %r' % shell.values('assets'))
        expect(shell.values('missingStatus') == [404], 'missing file: %r' % shell.values('missingStatus'))
    else:
        expect(location.startswith('file://') and location.endswith('/www/' + page),
               'location: %r' % location)
        expect(shell.values('assets') == [None], 'assets: %r' % shell.values('assets'))
    expect(shell.values('echo') == [{'text': 'a/b "c"', 'n': 42, 'list': [1, True, None]}],
           'echo: %r' % shell.values('echo'), shell)
    expect(shell.values('background') == ['from a worker'], 'background answer', shell)
    expect(shell.values('nested') == ['inner'], 'command issued inside a callback', shell)
    expect(shell.values('bytes') == [True], 'byte buffers both ways', shell)
    expect(shell.values('stream') == [4], 'kept callback', shell)
    expect(not shell.values('error'), 'page error: %r' % shell.values('error'), shell)
