"""Long loops release the GIL; concurrent calls on one model do not disturb
each other."""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import qekit
from conftest import assert_same_bits

MODEL = qekit.Model()

# Each call takes some 0.2 to 0.5 s on one thread.
LONG_CALLS = {
    "sigma midpoint": lambda: MODEL.sigma(np.linspace(0.3, 30.0, 100), "midpoint", threads=1),
    "dsigma_dq2": lambda: MODEL.dsigma_dq2(-np.linspace(0.0, 2.0, 1_500_000), 2.0, threads=1),
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_another_python_thread_runs_during_a_long_call(name):
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        time.sleep(0.02)
        start = time.perf_counter()
        LONG_CALLS[name]()
        end = time.perf_counter()
    finally:
        stop.set()
        counter.join()
    # With the GIL held the whole call, no tick could fall inside it; with it
    # released the counter ticks about once a millisecond throughout.
    margin = 0.1 * (end - start)
    inside = [t for t in ticks if start + margin < t < end - margin]
    assert end - start > 0.05
    assert len(inside) > 0.2 * (end - start - 2 * margin) / 0.001, (len(inside), end - start)


def test_concurrent_calls_on_one_model_give_the_serial_values():
    # The fixed rules change a counter inside the C++ model: each call (and
    # each of its threads) must integrate with a copy of its own.
    energies = [np.linspace(0.2 + 0.1 * k, 10.0 + k, 15) for k in range(6)]
    serial = [MODEL.sigma(e, "trapezoid", threads=1) for e in energies]
    with ThreadPoolExecutor(max_workers=6) as pool:
        concurrent = list(pool.map(lambda e: MODEL.sigma(e, "trapezoid", threads=2), energies))
    for a, b in zip(concurrent, serial):
        assert_same_bits(a, b)
