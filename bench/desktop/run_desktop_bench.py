#!/usr/bin/env python3
"""Desktop benchmarks: the shell (the pendra-e2e build, whose TestResults plug-in answers the
pages) against bare-webkit, a bare WebKitGTK program, in one run, each side repeated and
interleaved. Prints medians and ratios of medians, and the load average.

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
        python3 bench/desktop/run_desktop_bench.py \\
        --pendra build/tests/e2e/pendra-e2e --bare build/bench/desktop/bare-webkit

1. round trip: N sequential calls, each waiting for its answer (shell: exec of TestResults.echo
   through pendra.js; bare: postMessage, the native handler evaluates a script that posts the
   next), timed in the page with performance.now(); with the CPU time per call of each
   process, read from /proc at marks the page sets, and (attribution) bare-webkit taking on
   the shell's habits one at a time
2. batched throughput (shell): waves of K commands issued inside a callback, returned in its
   batch
3. cold start: process start to deviceready (shell) and to WEBKIT_LOAD_FINISHED (bare), on the
   same page, as seen by this script
4. serving (shell): a page with generated assets, scheme=app against file mode, time until the
   page's load event
"""

import argparse
import glob
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
PAGES = os.path.join(HERE, 'pages')
PENDRA_JS_ASSEMBLER = os.path.join(ROOT, 'js', 'PendraScript.cmake')

INFO_PLIST = """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>CFBundleDisplayName</key>
    <string>Desktop Bench</string>
    <key>CFBundleExecutable</key>
    <string>PendraE2E</string>
    <key>CFBundleIdentifier</key>
    <string>org.pendra.bench.Desktop</string>
</dict>
</plist>
"""

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.bench.Desktop" version="1.0.0">
    <feature name="Device"><param name="ios-package" value="PDRDevice" /></feature>
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="IntentAndNavigationFilter">
        <param name="ios-package" value="PDRIntentAndNavigationFilter" />
        <param name="onload" value="true" />
    </feature>
{preferences}
    <content src="{start}" />
</widget>
"""

SCHEME_PREFERENCES = {'scheme': 'app', 'hostname': 'localhost'}


class Failure(Exception):
    pass


# Processes ------------------------------------------------------------------------------------

def read_stat(path):
    """(name, parent pid, user seconds, system seconds) from a /proc stat file, or None."""
    try:
        with open(path) as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(')') + 2:].split()
    return (stat[stat.index('(') + 1:stat.rindex(')')], int(fields[1]),
            int(fields[11]) / CLOCK_TICKS, int(fields[12]) / CLOCK_TICKS)


def process_kinds(root):
    """CPU seconds so far of the process `root` (kind ui) and of its web and network processes
    below it, by kind, thread (main, ReceiveQueue, the others) and user or system time, as
    keys such as 'ui main user'."""
    parents, names = {}, {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            stat = read_stat('/proc/%s/stat' % entry)
            if stat:
                parents[int(entry)] = stat[1]
                names[int(entry)] = stat[0]
    below = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in below and pid not in below:
                below.add(pid)
                grew = True
    totals = {}
    for pid in below:
        name = names.get(pid, '')
        kind = ('ui' if pid == root else 'web' if name.startswith('WebKitWebProc')
                else 'network' if name.startswith('WebKitNetwork') else None)
        if kind is None:
            continue
        try:
            tasks = os.listdir('/proc/%d/task' % pid)
        except OSError:
            continue
        for tid in tasks:
            stat = read_stat('/proc/%d/task/%s/stat' % (pid, tid))
            if not stat:
                continue
            thread = ('main' if int(tid) == pid else
                      'ReceiveQueue' if stat[0] == 'ReceiveQueue' else 'others')
            for part, seconds in (('user', stat[2]), ('system', stat[3])):
                key = '%s %s %s' % (kind, thread, part)
                totals[key] = totals.get(key, 0.0) + seconds
    return totals


CLOCK_TICKS = os.sysconf('SC_CLK_TCK')


class Process:
    """A child whose output lines are read as they come, each with the time it arrived. A line
    that `mark_of` names a mark of takes a snapshot of the CPU times there and then."""

    def __init__(self, args, env, mark_of=None):
        self.lines = []  # (seconds since start, stream, text)
        self.marks = {}  # mark -> process_kinds()
        self.mark_of = mark_of
        self.cond = threading.Condition()
        self.start = time.monotonic()
        self.start_epoch_ms = time.time() * 1000.0
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.readers = [threading.Thread(target=self._read, args=(stream, name), daemon=True)
                        for stream, name in ((self.process.stdout, 'out'),
                                             (self.process.stderr, 'err'))]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, name):
        for raw in iter(stream.readline, b''):
            arrived = time.monotonic() - self.start
            text = raw.decode('utf-8', 'replace').rstrip('\n')
            mark = self.mark_of(name, text) if self.mark_of else None
            if mark:
                self.marks[mark] = process_kinds(self.process.pid)
            with self.cond:
                self.lines.append((arrived, name, text))
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def wait_line(self, stream, predicate, timeout):
        """The first line of the stream that satisfies predicate: (seconds since start, text)."""
        deadline = time.monotonic() + timeout
        seen = 0
        with self.cond:
            while True:
                for arrived, name, text in self.lines[seen:]:
                    if name == stream and predicate(text):
                        return arrived, text
                seen = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and
                                 not any(r.is_alive() for r in self.readers)):
                    raise Failure('no awaited line on std%s within %ss (exit %r)\n%s'
                                  % (stream, timeout, self.process.poll(), self.tail()))
                self.cond.wait(min(left, 0.5))

    def tail(self, count=40):
        with self.cond:
            return '\n'.join('%s: %s' % (name, text) for _, name, text in self.lines[-count:])

    def stop(self, terminate=True, timeout=15):
        if self.process.poll() is None and terminate:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for reader in self.readers:
            reader.join(timeout=5)


# The bundle -----------------------------------------------------------------------------------

def png(width, height, seed):
    rows = b''.join(b'\x00' + bytes(v for x in range(width)
                                    for v in ((x * 7 + seed) & 255, (y * 5 + seed) & 255,
                                              (x ^ y ^ seed) & 255))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def write_serving_page(www, count):
    """serve.html and `count` small assets: about a third each JS, CSS and PNG."""
    assets = os.path.join(www, 'assets')
    os.makedirs(assets, exist_ok=True)
    scripts, sheets, images = [], [], []
    for i in range(count):
        kind = i % 3
        if kind == 0:
            name = 'j%03d.js' % i
            body = ''.join('function f%d_%d(x) { return x * %d + %d; }\n' % (i, j, j, i)
                           for j in range(24))
            with open(os.path.join(assets, name), 'w') as out:
                out.write(body + 'window.benchScripts = (window.benchScripts || 0) + 1;\n')
            scripts.append(name)
        elif kind == 1:
            name = 's%03d.css' % i
            with open(os.path.join(assets, name), 'w') as out:
                out.write(''.join('.c%d-%d { color: #%06x; margin: %dpx; }\n'
                                  % (i, j, (i * 7919 + j * 104729) & 0xffffff, j)
                                  for j in range(24)))
            sheets.append(name)
        else:
            name = 'i%03d.png' % i
            with open(os.path.join(assets, name), 'wb') as out:
                out.write(png(16, 16, i))
            images.append(name)
    html = ['<!doctype html>', '<html>', '<head>', '<meta charset="utf-8">',
            '<title>Serving</title>']
    html += ['<link rel="stylesheet" href="assets/%s">' % name for name in sheets]
    html += ['<script src="pendra.js"></script>', '<script src="serve.js"></script>',
             '</head>', '<body>', '<h1>Serving</h1>']
    html += ['<script src="assets/%s"></script>' % name for name in scripts]
    html += ['<img src="assets/%s" width="16" height="16" alt="">' % name for name in images]
    html += ['</body>', '</html>', '']
    with open(os.path.join(www, 'serve.html'), 'w') as out:
        out.write('\n'.join(html))
    return {'scripts': len(scripts), 'sheets': len(sheets), 'images': len(images)}


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix='pendra-desktop-bench-')
        self.bundle = os.path.join(self.work, 'Bench.app')
        self.www = os.path.join(self.bundle, 'www')
        shutil.copytree(PAGES, self.www)
        subprocess.run(['cmake', '-DSOURCE_DIR=' + ROOT, '-DOUTPUT=' + os.path.join(self.www, 'pendra.js'),
                        '-P', PENDRA_JS_ASSEMBLER], check=True)
        with open(os.path.join(self.bundle, 'Info.plist'), 'w') as out:
            out.write(INFO_PLIST)
        self.assets = write_serving_page(self.www, args.assets)
        # Private copies: the build folder may be rebuilt while the benchmarks run.
        for name in ('pendra', 'bare'):
            copy = os.path.join(self.work, os.path.basename(getattr(args, name)))
            shutil.copy2(getattr(args, name), copy)
            setattr(self, name + '_executable', copy)
        self.results = os.path.join(self.work, 'results.jsonl')
        self.env = dict(os.environ)
        self.env.setdefault('GDK_BACKEND', 'x11')
        # The rule the shell applies to itself, applied to both so that both render alike.
        if not glob.glob('/dev/dri/renderD*'):
            self.env.setdefault('WEBKIT_DISABLE_DMABUF_RENDERER', '1')
        self.env['PENDRA_E2E_RESULTS'] = self.results
        self.runs = 0

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def params(self, **values):
        with open(os.path.join(self.www, 'params.js'), 'w') as out:
            out.write('window.BENCH = %s;\n' % json.dumps(values))

    def data_dir(self):
        self.runs += 1
        path = os.path.join(self.work, 'data-%d' % self.runs)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def reports(self, name):
        if not os.path.exists(self.results):
            return []
        with open(self.results) as f:
            found = [json.loads(line) for line in f if line.strip()]
        return [r['value'] for r in found if r['name'] == name]

    def shell(self, start, report, preferences=None, timeout=120, marks=None):
        """Runs the shell on `start` until the page reports `report`: (value, seconds from
        process start to the report's log line, process start as epoch ms). With `marks` (a
        dict), the CPU times at the page's "mark" reports are put into it."""
        prefs = '\n'.join('    <preference name="%s" value="%s" />' % item
                          for item in (preferences or {}).items())
        with open(os.path.join(self.bundle, 'config.xml'), 'w') as out:
            out.write(CONFIG.format(preferences=prefs, start=start))
        if os.path.exists(self.results):
            os.remove(self.results)
        data = self.data_dir()
        process = Process([self.pendra_executable, 'run', self.bundle, '--data-dir', data],
                          self.env, shell_mark if marks is not None else None)
        marker = 'E2E report {"name":"%s"' % report
        try:
            errors = 'E2E report {"name":"error"'
            arrived, text = process.wait_line(
                'err', lambda line: marker in line or errors in line, timeout)
            if errors in text:
                raise Failure('the page failed: %s\n%s' % (text, process.tail()))
            values = self.reports(report)
            if not values:
                raise Failure('report %s not in the results file\n%s' % (report, process.tail()))
            if marks is not None:
                marks.update(process.marks)
            return values[-1], arrived, process.start_epoch_ms
        finally:
            process.stop()
            shutil.rmtree(data, ignore_errors=True)

    def bare(self, page, until, extra=(), timeout=120, marks=None, then=None):
        """Runs bare-webkit on a page of the bundle: (its first JSON line, seconds from process
        start to that line, process start as epoch ms). With `then`, an event name, the line of
        that event is waited for too and put into the first one under that name. `marks` as for
        shell()."""
        data = self.data_dir()
        url = 'file://' + os.path.join(self.www, page)
        process = Process([self.bare_executable, url, '--until', until, '--data-dir', data] +
                          list(extra), self.env, bare_mark if marks is not None else None)
        try:
            arrived, text = process.wait_line(
                'out', lambda line: line.startswith('{"event"') and not bare_mark('out', line),
                timeout)
            if marks is not None:
                marks.update(process.marks)
            line = json.loads(text)
            if then:
                prefix = '{"event":"%s"' % then
                line[then] = json.loads(process.wait_line(
                    'out', lambda later: later.startswith(prefix), timeout)[1])
            return line, arrived, process.start_epoch_ms
        finally:
            process.stop(terminate=False)
            shutil.rmtree(data, ignore_errors=True)


SHELL_MARK = 'E2E report {"name":"mark","value":"'
BARE_MARK = '{"event":"mark","body":"'


def shell_mark(stream, line):
    at = line.find(SHELL_MARK) if stream == 'err' else -1
    return line[at + len(SHELL_MARK):].split('"', 1)[0] if at >= 0 else None


def bare_mark(stream, line):
    if stream != 'out' or not line.startswith(BARE_MARK):
        return None
    return line[len(BARE_MARK):].split('"', 1)[0]


def cpu_per_call(marks, start, end, n):
    """CPU microseconds per call in each kind of process between two marks."""
    if start not in marks or end not in marks:
        return None
    return {key: (marks[end][key] - marks[start].get(key, 0.0)) * 1e6 / n
            for key in marks[end]}


# Statistics -----------------------------------------------------------------------------------

def summary(values):
    return {'median': statistics.median(values), 'min': min(values), 'max': max(values),
            'runs': values}


def ratio(a, b):
    return a['median'] / b['median'] if b['median'] else float('nan')


def loadavg():
    return [round(v, 2) for v in os.getloadavg()]


def log(*parts):
    print(*parts, flush=True)


def alternate(rep, first, second):
    return (first, second) if rep % 2 == 0 else (second, first)


# Benchmarks -----------------------------------------------------------------------------------

# bare-webkit with one habit of the shell each (and all of them): what each costs the round trip.
BARE_VARIANTS = [
    ('bare_command_body', {'body': 'command'}, []),
    ('bare_microtask', {'postFrom': 'microtask'}, []),
    ('bare_unique_scripts', {}, ['--unique-scripts']),
    ('bare_answer_when_idle', {}, ['--answer-when-idle']),
    ('bare_all_four', {'body': 'command', 'postFrom': 'microtask'},
     ['--unique-scripts', '--answer-when-idle']),
]


def rotate(items, rep):
    """The sides in a different order each repetition, so none always runs first."""
    shift = rep % len(items)
    return items[shift:] + items[:shift]


def bench_round_trip(bench, reps, n, warmup, attribution):
    per_call = {'shell': [], 'shell_chained': [], 'bare': []}
    cpu = {}

    def add_cpu(name, marks, start, end):
        used = cpu_per_call(marks, start, end, n)
        if used:
            cpu.setdefault(name, []).append(used)

    def shell():
        bench.params(mode='roundtrip', n=n, warmup=warmup)
        marks = {}
        value, _, _ = bench.shell('shell.html', 'result', marks=marks)
        per_call['shell'].append(value['postedMs'] * 1000.0 / n)
        per_call['shell_chained'].append(value['chainedMs'] * 1000.0 / n)
        add_cpu('shell', marks, 'posted-start', 'posted-end')
        add_cpu('shell_chained', marks, 'chained-start', 'chained-end')

    def bare_side(name, params, extra):
        def run():
            bench.params(mode='bare', n=n, warmup=warmup, **params)
            marks = {}
            line, _, _ = bench.bare('bare-roundtrip.html', 'result', extra, marks=marks)
            per_call[name].append(line['body']['postedMs'] * 1000.0 / n)
            add_cpu(name, marks, 'posted-start', 'posted-end')
        return run

    sides = [shell, bare_side('bare', {}, [])]
    if attribution:
        for name, params, extra in BARE_VARIANTS:
            per_call[name] = []
            sides.append(bare_side(name, params, extra))
    for rep in range(reps):
        for side in rotate(sides, rep):
            side()
        log('  round trip %d/%d: %s' % (rep + 1, reps, ', '.join(
            '%s %.1f us' % (name, values[-1]) for name, values in per_call.items())))
    result = {'unit': 'us per round trip', 'n': n, 'warmup': warmup}
    result.update({name: summary(values) for name, values in per_call.items()})
    for name in per_call:
        if name != 'bare':
            result['ratio_%s_to_bare' % name] = ratio(result[name], result['bare'])
    # Median CPU time per call of each kind of process, over the runs.
    result['cpu_us_per_call'] = {
        name: {key: statistics.median(run.get(key, 0.0) for run in runs)
               for key in sorted(set().union(*runs))}
        for name, runs in cpu.items()}
    return result


def bench_batched(bench, reps, n, warmup, wave_sizes):
    rates = {k: [] for k in wave_sizes}
    for rep in range(reps):
        bench.params(mode='batch', n=n, warmup=warmup, waveSizes=wave_sizes)
        value, _, _ = bench.shell('shell.html', 'result')
        for k in wave_sizes:
            rates[k].append(n / (value['waves'][str(k)] / 1000.0))
        log('  batched %d/%d: %s' % (rep + 1, reps, ', '.join(
            'K=%d %.0f/s' % (k, rates[k][-1]) for k in wave_sizes)))
    return {'unit': 'commands per second', 'n': n,
            'waves': {str(k): summary(v) for k, v in rates.items()}}


def bench_cold_start(bench, reps):
    shell_ms, bare_ms, shell_page, bare_page = [], [], [], []
    shell_origin, bare_origin = [], []

    def shell():
        value, arrived, start_epoch = bench.shell('start.html', 'ready')
        shell_ms.append(arrived * 1000.0)
        shell_page.append(value['epochMs'] - start_epoch)
        shell_origin.append(value['timeOrigin'] - start_epoch)

    def bare():
        line, arrived, start_epoch = bench.bare('start.html', 'load', then='page-clock')
        bare_ms.append(arrived * 1000.0)
        bare_page.append(line['epochMs'] - start_epoch)
        page = line['page-clock'].get('page')
        if page:
            bare_origin.append(page['timeOrigin'] - start_epoch)

    for rep in range(reps):
        for side in alternate(rep, shell, bare):
            side()
        log('  cold start %d/%d: shell %.0f ms, bare %.0f ms'
            % (rep + 1, reps, shell_ms[-1], bare_ms[-1]))
    result = {'unit': 'ms from process start', 'shell': summary(shell_ms),
              'bare': summary(bare_ms), 'shell_in_page_clock': summary(shell_page),
              'bare_in_process_clock': summary(bare_page),
              'shell_to_navigation_start': summary(shell_origin)}
    if bare_origin:
        result['bare_to_navigation_start'] = summary(bare_origin)
    result['ratio_shell_to_bare'] = ratio(result['shell'], result['bare'])
    return result


def bench_serving(bench, reps):
    scheme_ms, file_ms = [], []
    seen = {}

    def run(preferences, into, key):
        value, _, _ = bench.shell('serve.html', 'served', preferences=preferences)
        expected = (bench.assets['scripts'], bench.assets['sheets'], bench.assets['images'])
        got = (value['scripts'], value['sheets'], value['images'])
        if got != expected:
            raise Failure('%s mode loaded %r of %r (scripts, sheets, images)'
                          % (key, got, expected))
        seen[key] = value['protocol']
        into.append(value['loadMs'])

    def scheme():
        run(SCHEME_PREFERENCES, scheme_ms, 'scheme')

    def file_mode():
        run(None, file_ms, 'file')

    for rep in range(reps):
        for side in alternate(rep, scheme, file_mode):
            side()
        log('  serving %d/%d: scheme %.1f ms, file %.1f ms'
            % (rep + 1, reps, scheme_ms[-1], file_ms[-1]))
    result = {'unit': 'ms to the load event', 'assets': bench.assets,
              'protocols': seen, 'scheme': summary(scheme_ms), 'file': summary(file_ms)}
    result['ratio_scheme_to_file'] = ratio(result['scheme'], result['file'])
    return result


def save(path, figures):
    """Writes the figures so far, so that a run cut short still leaves what it measured."""
    if path:
        with open(path, 'w') as out:
            json.dump(figures, out, indent=2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--pendra', required=True, help='the pendra-e2e executable')
    parser.add_argument('--bare', required=True, help='the bare-webkit executable')
    parser.add_argument('--reps', type=int, default=9, help='runs of each side (default 9)')
    parser.add_argument('--cold-reps', type=int, default=11,
                        help='runs of each side for the cold start (default 11)')
    parser.add_argument('--n', type=int, default=10000, help='calls per timed pass')
    parser.add_argument('--warmup', type=int, default=1000, help='calls before a timed pass')
    parser.add_argument('--waves', default='1,10,100', help='batch sizes K (default 1,10,100)')
    parser.add_argument('--assets', type=int, default=200, help='assets of the serving page')
    parser.add_argument('--only', default='roundtrip,attribution,batched,cold,serving',
                        help='benchmarks to run, comma-separated (attribution: bare-webkit '
                        'variants with the shell\'s habits, within the round trip)')
    parser.add_argument('--json', help='also write the figures to this file')
    args = parser.parse_args()
    for path in (args.pendra, args.bare):
        if not os.access(path, os.X_OK):
            parser.error('%s is not an executable' % path)
    only = set(args.only.split(','))

    bench = Bench(args)
    figures = {'machine': {'cpus': os.cpu_count(), 'loadavg_start': loadavg(),
                           'display': os.environ.get('DISPLAY'),
                           'dmabuf_disabled': bench.env.get('WEBKIT_DISABLE_DMABUF_RENDERER')}}
    log('load average at start: %s (%d CPUs)' % (figures['machine']['loadavg_start'],
                                                  os.cpu_count()))
    try:
        # The first start in a fresh display and bus session also starts services (portals,
        # the accessibility bus) that later starts find running.
        log('warm-up: one start of each program, not counted')
        bench.shell('start.html', 'ready')
        bench.bare('start.html', 'load')
        if 'roundtrip' in only:
            log('round trip (%d calls per pass, %d runs per side)' % (args.n, args.reps))
            figures['round_trip'] = bench_round_trip(bench, args.reps, args.n, args.warmup,
                                                     'attribution' in only)
            figures['round_trip']['loadavg_after'] = loadavg()
            save(args.json, figures)
        if 'batched' in only:
            wave_sizes = [int(k) for k in args.waves.split(',')]
            log('batched throughput (%d commands per K, %d runs)' % (args.n, args.reps))
            figures['batched'] = bench_batched(bench, args.reps, args.n, args.warmup, wave_sizes)
            figures['batched']['loadavg_after'] = loadavg()
            save(args.json, figures)
        if 'cold' in only:
            log('cold start (%d runs per side)' % args.cold_reps)
            figures['cold_start'] = bench_cold_start(bench, args.cold_reps)
            figures['cold_start']['loadavg_after'] = loadavg()
            save(args.json, figures)
        if 'serving' in only:
            log('serving (%d assets, %d runs per mode)' % (args.assets, args.reps))
            figures['serving'] = bench_serving(bench, args.reps)
            figures['serving']['loadavg_after'] = loadavg()
            save(args.json, figures)
    except Failure as failure:
        log('FAILED:', failure)
        return 1
    finally:
        bench.close()
        save(args.json, figures)
    figures['machine']['loadavg_end'] = loadavg()

    log('')
    log('== summary (medians; load average start %s, end %s) =='
        % (figures['machine']['loadavg_start'], figures['machine']['loadavg_end']))
    if 'round_trip' in figures:
        r = figures['round_trip']
        log('round trip: shell %.1f us, bare %.1f us, ratio %.2f (shell adds %+.0f%%; best runs '
            '%.1f and %.1f us); chained in the callback batch %.1f us, ratio %.2f'
            % (r['shell']['median'], r['bare']['median'], r['ratio_shell_to_bare'],
               (r['ratio_shell_to_bare'] - 1) * 100, r['shell']['min'], r['bare']['min'],
               r['shell_chained']['median'], r['ratio_shell_chained_to_bare']))
        for name, _, _ in BARE_VARIANTS:
            if name in r:
                log('  %s %.1f us, ratio to bare %.2f'
                    % (name, r[name]['median'], r['ratio_%s_to_bare' % name]))
        for name, used in r['cpu_us_per_call'].items():
            log('  CPU per call, %s: total %.0f us; %s' % (name, sum(used.values()), ', '.join(
                '%s %.0f' % (key, value) for key, value in used.items() if value >= 5)))
    if 'batched' in figures:
        log('batched: ' + ', '.join('K=%s %.0f commands/s' % (k, s['median'])
                                    for k, s in figures['batched']['waves'].items()))
    if 'cold_start' in figures:
        c = figures['cold_start']
        log('cold start: shell %.0f ms to deviceready, bare %.0f ms to load-finished, ratio %.2f'
            % (c['shell']['median'], c['bare']['median'], c['ratio_shell_to_bare']))
    if 'serving' in figures:
        s = figures['serving']
        log('serving %d assets: scheme %.1f ms, file %.1f ms, ratio %.2f'
            % (sum(s['assets'].values()), s['scheme']['median'], s['file']['median'],
               s['ratio_scheme_to_file']))
    save(args.json, figures)
    return 0


if __name__ == '__main__':
    sys.exit(main())
