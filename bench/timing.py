"""The benchmarks' one way of timing: the median of several runs."""
import statistics
import time


def median_time(runs, action):
    """The median time, in seconds, of `runs` runs of `action`."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)
