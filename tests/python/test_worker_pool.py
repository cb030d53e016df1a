"""The worker pool in forked children: a child forked after its parent used the pool (the default start
method of `multiprocessing` on Linux) starts threads of its own and gets the parent's results."""

from conftest import run_python

FORKED_CHILDREN = """
import multiprocessing
import eqvora

g = eqvora.Gate.from_name


def work(queue=None):
    reduced = eqvora.RawECCs.generate(eqvora.Evaluator(3), [g("h"), g("cx"), g("t")], 4).simplify()
    naive = eqvora.RawECCs.generate_naive(eqvora.Evaluator(2), [g("h"), g("cx"), g("t")], 3).simplify()
    prover = eqvora.IdentityProver.build_from_eccs(naive.filter_single())
    result = (len(reduced), str(naive), [str(a) for a in prover.get_assumed()])
    if queue is None:
        return result
    queue.put(result)


expected = work()  # the parent's pool threads run now
context = multiprocessing.get_context("fork")
queue = context.Queue()
children = [context.Process(target=work, args=(queue,)) for _ in range(2)]
for child in children:
    child.start()
try:
    results = [queue.get(timeout=60) for _ in children]
finally:
    for child in children:
        child.join(timeout=10)
        if child.is_alive():
            child.kill()
assert results == [expected, expected], results
assert all(child.exitcode == 0 for child in children)
print("children agree:", expected[0], "classes,", len(expected[2]), "assumptions")
"""


def test_forked_children_search_and_prove_after_the_parent_used_the_pool():
    # Two workers even on a one-core machine, so that the parent's pool has threads a child lacks.
    result = run_python(FORKED_CHILDREN, env={"EQVORA_NUM_THREADS": "2"}, timeout=180)
    assert result.returncode == 0, result.stderr[-2000:]
    assert "children agree:" in result.stdout.splitlines()[-1]
