"""What the page-latency benchmarks share: percentiles, summary lines, and the scenarios of a
plug-in folder, whose pages and helpers a benchmark reuses."""

import importlib.util
import math
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))


def percentile(values, p):
    """The nearest-rank percentile: the smallest value with at least p of the values at or
    below it. The rank is rounded first so that 0.9 * 70 counts as 63, not 63.00000000000001.

    >>> percentile(range(1, 11), 0.9), percentile(range(1, 101), 0.99)
    (9, 99)
    >>> percentile(range(1, 71), 0.9), percentile(range(1, 12), 0.9), percentile([5], 0.5)
    (63, 10, 5)
    """
    ordered = sorted(values)
    rank = math.ceil(round(p * len(ordered), 9))
    return ordered[min(len(ordered), max(1, rank)) - 1]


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
