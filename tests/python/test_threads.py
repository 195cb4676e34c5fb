"""Long loops release the GIL and stop on Ctrl-C; concurrent calls on one
model do not disturb each other."""

import os
import signal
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
    "dsigma_dq2": lambda: MODEL.dsigma_dq2(np.linspace(0.0, 2.0, 1_500_000), 2.0, threads=1),
    "form_factors": lambda: MODEL.form_factors(np.linspace(0.0, 2.0, 2_000_000), threads=1),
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


# Calls that run for many seconds uninterrupted: a midpoint sigma takes some
# 2 ms an energy, a band some 1 ms, the Fermi gas's dsigma/dQ2 some 10 us a
# point.  (form_factors and q2_range run on the same loop as dsigma_dq2.)
GAS = qekit.Model(nuclear="rfg", lepton="mu")
ENDLESS_CALLS = {
    "sigma": lambda threads: MODEL.sigma(np.linspace(0.5, 50.0, 20_000), "midpoint", threads=threads),
    "sigma band": lambda threads: qekit.Model(axial="zexp_deuterium").sigma(np.linspace(0.5, 50.0, 20_000),
                                                                           "midpoint", band=True, threads=threads),
    "dsigma_dq2 rfg": lambda threads: GAS.dsigma_dq2(np.linspace(0.01, 1.0, 2_000_000), 2.0, threads=threads),
}


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("name", ENDLESS_CALLS)
def test_a_signal_stops_a_long_call_with_keyboard_interrupt(name, threads, ctrl_c):
    # SIGINT (Ctrl-C) 0.3 s into the call: the call must end with
    # KeyboardInterrupt within a second, not run on for its full length and
    # raise afterwards.  The timer thread is joined whatever happens.
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    start = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            ENDLESS_CALLS[name](threads)
        stopped = time.perf_counter()
    finally:
        timer.cancel()
        timer.join()
    assert sent, "the call ended before the signal"
    assert stopped - sent[0] < 1.0, (stopped - start, stopped - sent[0])
    # The model still works afterwards.
    assert float(MODEL.sigma(1.0)) > 0.5


def test_a_gas_fit_is_the_same_on_any_number_of_threads():
    # A fit that frees a parameter of the Fermi gas sets up the points of
    # its tabulation on the threads: each point on one thread, so the fit
    # lands on the same doubles for any number.
    def run(threads):
        return qekit.fit(["miniboone2010"], free=["E_B"], nuclear="rfg", q2max=0.2, rtol=1e-3, errors="hessian",
                         threads=threads)
    one, three = run(1), run(3)
    assert one.parameters[0].value == three.parameters[0].value
    assert one.chi2 == three.chi2
    assert_same_bits(one.terms[0].prediction, three.terms[0].prediction)
    with pytest.raises(TypeError, match="threads"):
        run("2")
    with pytest.raises(ValueError, match="threads"):
        run(-1)
