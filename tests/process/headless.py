"""A display and a session bus of their own for a test that runs the real program.

The display is chosen by Xvfb itself (-displayfd): picking a free number beforehand, as
`xvfb-run -a` does, races with other runs on the same machine. The server never resets:
by default it resets whenever its last client leaves, and a program that connects just then
(right after the accessibility bus launcher has looked at the display, say) is refused."""

import contextlib
import os
import signal
import subprocess


@contextlib.contextmanager
def display():
    """Starts Xvfb on a free display and yields its name (":N"); stops it afterwards."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as ready:
            number = ready.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        yield ":" + number
    finally:
        server.terminate()
        server.wait(timeout=10)


def run(command, env, cwd, timeout):
    """Runs the command under a private session bus, in a process group of its own, so that a
    hang leaves no bus or program behind. Gives (status, stdout, stderr)."""
    process = subprocess.Popen(["dbus-run-session", "--"] + command, env=env, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        raise AssertionError("no end within %d s; output:\n%s%s" % (timeout, out, err))
    return process.returncode, out, err
