"""What the page-latency benchmarks share: percentiles, summary lines, and the scenarios of a
plug-in folder, whose pages and helpers a benchmark reuses."""

import importlib.util
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(p * len(ordered) + 0.5)) - 1))]


def line(name, values):
    return '%s: median %.1f ms, p90 %.1f ms (%d)' % (name, statistics.median(values),
                                                     percentile(values, 0.9), len(values))


def plugin_scenarios(folder):
    """The module plugins/<folder>/e2e/<folder>.py."""
    source = os.path.join(ROOT, 'plugins', folder, 'e2e', folder + '.py')
    spec = importlib.util.spec_from_file_location(folder + '_scenarios', source)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
