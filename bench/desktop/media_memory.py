#!/usr/bin/env python3
"""Memory of the shell while a page seeks in and plays a video of the app scheme, for a small
and a large file: the shell's anonymous memory (what a copy of the file would grow) and its
resident size, sampled while the page plays, with the web processes' beside them.

Run under a display, after a build:
    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        python3 bench/desktop/media_memory.py --pendra build/tests/e2e/pendra-e2e [--mib 120]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e', 'scenarios'))

from e2e_support import FIXTURES, Shell, web_processes  # noqa: E402
from webplatform import SoundServer  # noqa: E402


def status_kib(pid, field):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith(field + ':'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def make_video(path, mib):
    # Noise does not compress: the bit rate sets the size; 20 seconds at 30 frames a second.
    bitrate = max(100, int(mib * 8 * 1024 / 20))
    subprocess.run(['gst-launch-1.0', '-q', 'videotestsrc', 'num-buffers=600', 'pattern=snow',
                    '!', 'video/x-raw,width=320,height=240,framerate=30/1', '!', 'x264enc',
                    'bitrate=%d' % bitrate, 'key-int-max=30', 'speed-preset=ultrafast', '!',
                    'mp4mux', '!', 'filesink', 'location=' + path], check=True)


def measure(pendra, bundle, seconds):
    shell = Shell(pendra, start='index.html?mode=big', bundle=bundle,
                  preferences={'scheme': 'app', 'MediaTypesRequiringUserActionForPlayback': 'none',
                               'AllowInlineMediaPlayback': 'true'})
    try:
        shell.wait_for('bigVideo', timeout=60)
        peak = {'anon': 0, 'rss': 0, 'web': 0}
        deadline = time.time() + seconds
        while time.time() < deadline:
            pid = shell.process.pid
            peak['anon'] = max(peak['anon'], status_kib(pid, 'RssAnon'))
            peak['rss'] = max(peak['rss'], status_kib(pid, 'VmRSS'))
            peak['web'] = max(peak['web'], sum(status_kib(p, 'RssAnon')
                                               for p in web_processes(pid)))
            time.sleep(0.2)
        return peak, shell.values('bigVideo')[0]
    finally:
        shell.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pendra', required=True)
    parser.add_argument('--mib', type=float, default=120)
    parser.add_argument('--seconds', type=float, default=8)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix='pendra-media-bench-')
    try:
        with SoundServer():
            for label, mib in (('small', 0.5), ('large', args.mib)):
                bundle = os.path.join(work, label, 'WebPlatform.app')
                shutil.copytree(os.path.join(FIXTURES, 'WebPlatform.app'), bundle)
                video = os.path.join(bundle, 'www', 'media', 'big.mp4')
                make_video(video, mib)
                peak, seen = measure(args.pendra, bundle, args.seconds)
                print('%-5s video %7.1f MiB: shell anon %6.1f MiB, shell rss %6.1f MiB, '
                      'web processes anon %6.1f MiB; seeked to %.1f of %.1f s'
                      % (label, os.path.getsize(video) / 1048576.0, peak['anon'] / 1024.0,
                         peak['rss'] / 1024.0, peak['web'] / 1024.0,
                         seen.get('currentTime', -1), seen.get('duration', -1)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
