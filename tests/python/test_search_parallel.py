"""The searches evaluate on the worker pool and file in order: their output must not depend on the thread
count. Evaluators are drawn from the OS and cannot cross processes, so runs with different thread counts
compare what does not depend on the evaluator's random states: the progress lines (which circuits found
classes, in which order, with which counts), the naive search's whole collection, and the reduced
search's class sizes. Within one process, a search repeated on the same evaluator must give the same
collection."""

import pytest

from conftest import run_python

SEARCHES = """
import eqvora
g = eqvora.Gate.from_name
naive = eqvora.RawECCs.generate_naive(eqvora.Evaluator(2), [g("h"), g("cx"), g("t"), g("s")], 5)
reduced = eqvora.RawECCs.generate(eqvora.Evaluator(3), [g("h"), g("cx"), g("t")], 5)
print(naive.simplify())
print(sorted(len(ecc.circuits()) for ecc in reduced.simplify().to_list()))
"""


def test_thread_counts_give_the_same_searches():
    one, two = (run_python(SEARCHES, env={"EQVORA_NUM_THREADS": threads}, check=True).stdout for threads in "12")
    assert len(one.splitlines()) > 20  # progress lines of both searches, then the two results
    assert one == two


@pytest.mark.parametrize("search", ["search", "search_naive"])
def test_repeated_search_on_one_evaluator_is_identical(search):
    code = f"""
import eqvora
g = eqvora.Gate.from_name
evaluator = eqvora.Evaluator(3)
instrs = [gate(q) for gate in (g("h"), g("t"), g("tdg")) for q in range(3)]
instrs += [g("cx")(a, b) for a in range(3) for b in range(3) if a != b]
first, second = (eqvora.RawECCs.{search}(evaluator, instrs, 5).simplify() for _ in range(2))
assert first == second and str(first) == str(second)
"""
    out = run_python(code, env={"EQVORA_NUM_THREADS": "2"}, check=True).stdout.splitlines()
    half = len(out) // 2
    assert half > 1 and out[:half] == out[half:]
