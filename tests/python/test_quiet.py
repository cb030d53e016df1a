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
