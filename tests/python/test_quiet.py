import contextlib
import os
import signal
import subprocess
import sys
import time

import pytest

import eqvora
from conftest import g, python_env, run_python


def search():
    return eqvora.RawECCs.generate(eqvora.Evaluator(2), [g("h"), g("cx")], 3)


def stdout_identity():
    status = os.fstat(1)
    return status.st_dev, status.st_ino


@pytest.mark.parametrize("fails", [False, True])
def test_quiet_silences_a_search_and_the_prover_headings_then_restores_stdout(capfd, eccs, fails):
    before = stdout_identity()
    print("before")
    with pytest.raises(ValueError) if fails else contextlib.nullcontext():
        with eqvora.quiet():
            search()
            eqvora.IdentityProver.build_from_eccs(eccs.filter_single())
            os.write(1, b"written to descriptor 1\n")
            if fails:
                raise ValueError("inside")
    print("after")
    assert capfd.readouterr().out == "before\nafter\n"
    assert stdout_identity() == before
    search()  # the progress lines are back
    assert capfd.readouterr().out.startswith("#0 Exploring")


def test_quiet_blocks_nest_and_overlap_and_restore_stdout_when_the_last_one_ends(capfd):
    before = stdout_identity()
    with eqvora.quiet():
        with eqvora.quiet():
            os.write(1, b"inner\n")
        os.write(1, b"outer\n")
    first, second = eqvora.quiet(), eqvora.quiet()  # as two threads may: the first to open ends first
    first.__enter__()
    second.__enter__()
    first.__exit__(None, None, None)
    os.write(1, b"overlap\n")
    assert stdout_identity() != before
    second.__exit__(None, None, None)
    os.write(1, b"restored\n")
    assert capfd.readouterr().out == "restored\n"
    assert stdout_identity() == before


def test_ctrl_c_in_a_quiet_search_restores_stdout():
    code = (
        "import eqvora, sys\n"
        "g = eqvora.Gate.from_name\n"
        "try:\n"
        "    with eqvora.quiet():\n"
        "        print('started', file=sys.stderr, flush=True)\n"
        "        eqvora.RawECCs.generate(eqvora.Evaluator(3), [g('h'), g('cx'), g('t')], 9)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    proc = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=python_env())
    assert proc.stderr.readline() == "started\n"
    time.sleep(0.3)
    proc.send_signal(signal.SIGINT)
    out, _ = proc.communicate(timeout=60)
    assert (proc.returncode, out) == (0, "interrupted\n")  # no progress line, and stdout works again


def test_quiet_leaves_a_closed_stdout_closed():
    code = (
        "import os, eqvora\n"
        "os.close(1)\n"
        "with eqvora.quiet():\n"
        "    os.write(1, b'discarded')\n"
        "try:\n"
        "    os.fstat(1)\n"
        "except OSError:\n"
        "    print('closed', file=__import__('sys').stderr)\n"
    )
    result = run_python(code)
    assert result.stderr == "closed\n"


FORK_WHILE_ANOTHER_THREAD = """
import os, signal, sys, threading, time
import eqvora
from eqvora import _stdout

inside, release = threading.Event(), threading.Event()

def hold():
    with {held}:
        inside.set()
        release.wait({hold_seconds})

thread = threading.Thread(target=hold)
thread.start()
inside.wait()
pid = os.fork()
if pid == 0:
    signal.alarm(10)  # a child that hangs in quiet() ends instead of blocking the test
    with eqvora.quiet():
        os.write(1, b"hidden in the child\\n")
    os.write(1, b"shown by the child\\n")
    os._exit(0)
_, status = os.waitpid(pid, 0)
release.set()
thread.join()
os.write(1, ("child status %d\\n" % os.waitstatus_to_exitcode(status)).encode())
"""


@pytest.mark.parametrize("held, hold_seconds", [
    ("eqvora.quiet()", 30),  # the other thread's block never ends in the child
    ("_stdout._lock", 0.2),  # the child inherits a lock that nobody will release there
])
def test_a_child_forked_while_another_thread_uses_quiet_has_its_own_standard_output(held, hold_seconds):
    code = FORK_WHILE_ANOTHER_THREAD.format(held=held, hold_seconds=hold_seconds)
    result = run_python(code, env={"PYTHONWARNINGS": "ignore::DeprecationWarning"}, timeout=60)
    assert (result.returncode, result.stdout) == (0, "shown by the child\nchild status 0\n"), result.stderr
