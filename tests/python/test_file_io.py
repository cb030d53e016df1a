"""How the three writers and the two readers meet the file system: a write that fails leaves the file that
was there, special files are written in place, and a read or write blocked on a pipe stops on Ctrl-C."""

import fcntl
import os
import signal
import stat
import subprocess
import sys
import threading
import time

import pytest

import eqvora
from conftest import python_env, run_python

# Each writer as Python code over `eccs`, the classes of {h, cx, t} on three qubits up to four instructions
# (every file more than 8 KiB, which no pipe of 4 KiB takes at once).
WRITERS = {
    "collection": "eccs.dump_postcard",
    "quartz": "eccs.dump_quartz",
    "prover": "eqvora.IdentityProver.build_from_eccs(eccs.filter_single()).dump_postcard",
}
MAKE_ECCS = (
    "import eqvora\n"
    "gates = [eqvora.Gate.from_name(name) for name in ('h', 'cx', 't')]\n"
    "eccs = eqvora.RawECCs.generate(eqvora.Evaluator(3), gates, 4).simplify()\n"
)


def write_failure(writer, system_text):
    """The message of a failed write: the encoder's one text, or the system's for the JSON writer."""
    if writer == "quartz":
        return f"Failed to write JSON: {system_text}"
    return "Failed to write postcard data: The serialize buffer is full"


@pytest.fixture(scope="module")
def writers(eccs):
    """The writers of WRITERS, called in this process."""
    prover = eqvora.IdentityProver.build_from_eccs(eccs.filter_single())
    return {"collection": eccs.dump_postcard, "quartz": eccs.dump_quartz, "prover": prover.dump_postcard}


@pytest.mark.parametrize("writer", WRITERS)
def test_a_write_that_fails_leaves_the_file_that_was_there(tmp_path, writer):
    # A file size limit makes every write past its first kilobyte fail, as a full disk would.
    path = tmp_path / "out"
    path.write_bytes(b"the previous contents")
    code = MAKE_ECCS + (
        "import resource, signal\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))\n"
        "try:\n"
        f"    {WRITERS[writer]}({str(path)!r})\n"
        "except ValueError as error:\n"
        "    print(error)\n"
    )
    result = run_python(code)
    assert result.stdout.splitlines()[-1] == write_failure(writer, "File too large"), result.stderr
    assert path.read_bytes() == b"the previous contents"
    assert os.listdir(tmp_path) == ["out"]


@pytest.mark.parametrize("writer", WRITERS)
def test_replacing_a_file_keeps_its_mode_and_the_links_to_it(tmp_path, writers, writer):
    write = writers[writer]
    write(str(tmp_path / "reference"))
    expected = (tmp_path / "reference").read_bytes()
    umask = os.umask(0o022)
    os.umask(umask)
    assert stat.S_IMODE((tmp_path / "reference").stat().st_mode) == 0o666 & ~umask

    kept = tmp_path / "kept"
    kept.write_bytes(b"old")
    kept.chmod(0o640)
    write(str(kept))
    assert kept.read_bytes() == expected and stat.S_IMODE(kept.stat().st_mode) == 0o640

    link = tmp_path / "link"
    link.symlink_to(kept.name)
    kept.write_bytes(b"old")
    write(str(link))
    assert link.is_symlink() and kept.read_bytes() == expected
    assert sorted(os.listdir(tmp_path)) == ["kept", "link", "reference"]


def test_a_gate_that_would_read_back_as_another_is_refused_and_nothing_is_written(tmp_path):
    # In a process of its own: the gates it defines would stay in this one's registry.
    code = (
        "import numpy as np, eqvora\n"
        "def phase(theta):\n"
        "    return np.diag([1, np.exp(1j * theta)]).astype(np.complex128)\n"
        "def writers(gate):\n"
        "    with eqvora.quiet():\n"
        "        eccs = eqvora.RawECCs.generate(eqvora.Evaluator(1), [gate], 2).simplify()\n"
        "        prover = eqvora.IdentityProver.build_from_eccs(eccs)\n"
        "    return eccs, {'collection': eccs.dump_postcard, 'quartz': eccs.dump_quartz,\n"
        "                  'prover': prover.dump_postcard}\n"
        "eccs, write = writers(eqvora.Gate('u', [], phase(0.31)))\n"
        "shadowing = {'second u': eqvora.Gate('u', [], phase(0.57)),\n"
        "             'own h': eqvora.Gate('h', [], phase(0.83))}\n"
        "for case, gate in shadowing.items():\n"
        "    for writer, write_shadowing in writers(gate)[1].items():\n"
        "        try:\n"
        f"            write_shadowing({str(tmp_path / 'out')!r})\n"
        "            print(case, writer, 'written')\n"
        "        except ValueError as error:\n"
        "            print(case, writer, error)\n"
        "# The first gate of a name (and its adjoint) still reads back as itself.\n"
        f"write['collection']({str(tmp_path / 'first')!r})\n"
        f"print('first u reads back:', eqvora.ECCs.from_postcard({str(tmp_path / 'first')!r}) == eccs)\n"
    )
    result = run_python(code)
    lines = []
    for case, text in [("second u", "u"), ("own h", "h")]:
        shares = f"gate {text} shares its display form with another gate"
        lines += [f"{case} collection Failed to write postcard data: {shares}",
                  f"{case} quartz Failed to write JSON: {shares}",
                  f"{case} prover Failed to write postcard data: {shares}"]
    assert result.stdout.splitlines() == [*lines, "first u reads back: True"], result.stderr
    assert os.listdir(tmp_path) == ["first"]


@pytest.mark.parametrize("writer", WRITERS)
def test_special_files_are_written_in_place(tmp_path, writers, writer):
    write = writers[writer]
    write(str(tmp_path / "reference"))
    expected = (tmp_path / "reference").read_bytes()

    write("/dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode)

    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
    reader.start()
    write(str(fifo))
    reader.join(timeout=10)
    assert received == [expected] and stat.S_ISFIFO(fifo.stat().st_mode)

    if os.path.exists("/dev/full"):
        with pytest.raises(ValueError, match=f"^{write_failure(writer, 'No space left on device')}$"):
            write("/dev/full")


@pytest.mark.parametrize("writer", WRITERS)
def test_standard_output_redirected_to_a_file_is_written_in_place(tmp_path, writer):
    # The shell's file stays the file: no new file is renamed over its name.
    reference, out = tmp_path / "reference", tmp_path / "out"
    code = MAKE_ECCS + f"{WRITERS[writer]}({str(reference)!r})\n{WRITERS[writer]}('/dev/stdout')\n"
    with open(out, "wb") as stdout:
        subprocess.run([sys.executable, "-c", code], stdout=stdout, env=python_env(), check=True)
        assert os.stat(out).st_ino == os.fstat(stdout.fileno()).st_ino
    assert out.read_bytes() == reference.read_bytes()


def run_until_interrupted(command, blocked_in, setup=lambda process: None, **popen_args):
    """Starts `command`, calls `setup(process)`, waits until the process sleeps in the kernel function named
    `blocked_in` (pipe_read, pipe_write), then sends it SIGINT (Ctrl-C) and returns (exit status, standard
    output, standard error). A process that ignores the signal is killed after ten seconds."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=python_env(), **popen_args)
    try:
        setup(process)
        deadline = time.monotonic() + 30
        while process.poll() is None and time.monotonic() < deadline:
            with open(f"/proc/{process.pid}/wchan") as wchan:
                if blocked_in in wchan.read():
                    break
            time.sleep(0.02)
        process.send_signal(signal.SIGINT)
        process.wait(timeout=10)
        return process.returncode, process.stdout.read(), process.stderr.read()
    finally:
        process.kill()
        process.communicate()


def in_python(code):
    """A fresh interpreter running `code`, which prints "interrupted" when Ctrl-C stops it."""
    body = "".join(f"    {line}\n" for line in code.splitlines())
    return [sys.executable, "-c", f"try:\n{body}except KeyboardInterrupt:\n    print('interrupted')\n"]


@pytest.mark.parametrize("loader", ["eqvora.ECCs.from_postcard", "eqvora.IdentityProver.from_postcard"])
def test_ctrl_c_stops_a_read_from_a_stalled_pipe(tmp_path, loader):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    writer = []

    def stall(process):
        writer.append(os.open(fifo, os.O_WRONLY))  # returns once the process has opened the other end
        os.write(writer[0], b"\x01\x01")

    try:
        command = in_python(f"import eqvora\n{loader}({str(fifo)!r})")
        status, out, err = run_until_interrupted(command, "pipe_read", stall)
    finally:
        for fd in writer:
            os.close(fd)
    assert (status, out) == (0, "interrupted\n"), err


def test_ctrl_c_stops_the_command_line_reading_a_stalled_standard_input():
    def stall(process):
        process.stdin.write("\x01")
        process.stdin.flush()

    command = [sys.executable, "-m", "eqvora", "check", "/dev/stdin"]
    status, out, err = run_until_interrupted(command, "pipe_read", stall, stdin=subprocess.PIPE)
    assert status == 130 and err.endswith("eqvora: interrupted\n"), err


@pytest.mark.parametrize("writer", WRITERS)
def test_ctrl_c_stops_a_write_into_a_pipe_nobody_reads(tmp_path, writer):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)  # full after 4 KiB: the writer waits for room
    try:
        status, out, err = run_until_interrupted(in_python(MAKE_ECCS + f"{WRITERS[writer]}({str(fifo)!r})"),
                                                 "pipe_write")
    finally:
        os.close(reader)
    assert out.endswith("interrupted\n"), err

