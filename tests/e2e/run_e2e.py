#!/usr/bin/env python3
"""End-to-end checks of the real shell: runs the pendra test build on a fixture bundle in an X
display, lets the page drive the bridge, and reads back what the page reported.

Scenarios are found, not listed: every top-level function `scenario_<name>(pendra)` in a
`*.py` file of tests/e2e/scenarios/ or plugins/<plug-in>/e2e/ is scenario `<name>`.

Run under a display and a session bus, for example:
    xvfb-run -a dbus-run-session -- python3 run_e2e.py --pendra build/tests/e2e/pendra-e2e SCENARIO
    python3 run_e2e.py --list

Sound needs an audio sink, which Xvfb has none of: the scenarios that play media start their
own PulseAudio with a null sink on a private socket and hand it to the shell through
PULSE_SERVER (SoundServer in scenarios/webplatform.py); nothing else needs to run first.
"""

import argparse
import glob
import importlib.util
import inspect
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_support import ROOT, Failure  # noqa: E402


def scenario_files():
    files = glob.glob(os.path.join(HERE, 'scenarios', '*.py'))
    files += glob.glob(os.path.join(ROOT, 'plugins', '*', 'e2e', '*.py'))
    return sorted(f for f in files if not os.path.basename(f).startswith('_'))


def discover():
    """Scenario name -> (function, file). Two scenarios of one name are an error."""
    found = {}
    for path in scenario_files():
        # Module names from the path, so two folders may each have a `device.py`.
        relative = os.path.relpath(path, ROOT)[:-len('.py')]
        module_name = 'e2e_' + relative.replace(os.sep, '_').replace('-', '_')
        spec = importlib.util.spec_from_file_location(module_name, path)
        module = importlib.util.module_from_spec(spec)
        sys.modules[module_name] = module
        spec.loader.exec_module(module)
        for name, fn in vars(module).items():
            # Only the file's own functions: one imported from another file is listed there.
            if not (name.startswith('scenario_') and inspect.isfunction(fn)
                    and fn.__module__ == module_name):
                continue
            scenario = name[len('scenario_'):]
            if scenario in found:
                raise SystemExit('scenario %r is in both %s and %s'
                                 % (scenario, found[scenario][1], path))
            found[scenario] = (fn, path)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pendra')
    parser.add_argument('--list', action='store_true', help='print the scenario names and stop')
    parser.add_argument('scenarios', nargs='*')
    args = parser.parse_args()
    scenarios = discover()
    if args.list:
        for name in sorted(scenarios):
            print(name)
        return 0
    if not args.pendra:
        parser.error('--pendra is required to run scenarios')
    unknown = [name for name in args.scenarios if name not in scenarios]
    if unknown:
        parser.error('no scenario named %s' % ', '.join(unknown))
    names = args.scenarios or sorted(scenarios)
    wm = None
    if shutil.which('openbox'):
        # A window manager, so minimising and focus behave as on a desktop.
        wm = subprocess.Popen(['openbox'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
    passed = failed = 0
    try:
        for name in names:
            try:
                scenarios[name][0](args.pendra)
                passed += 1
                print('ok', name)
            except Failure as failure:
                failed += 1
                print('FAIL', name, '\n', failure)
    finally:
        if wm:
            wm.terminate()
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
