"""A display and a session bus of their own for a test that runs the real program.

The display is chosen by Xvfb itself (-displayfd): picking a free number beforehand, as
`xvfb-run -a` does, races with other runs on the same machine. The server never resets:
by default it resets whenever its last client leaves, and a program that connects just then
(right after the accessibility bus launcher has looked at the display, say) is refused.

A script that drives the program through the accessibility tree calls `own_display_and_bus()`
first (kf_harness does it when it is imported): the accessibility bus launcher publishes its
address on the display's root window, so two test programs sharing one display can find each
other's accessibility bus, and a program then never shows up in the registry the test reads.
With a display and a session bus of its own, nothing that ran before can matter."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys

# Set in the environment of a script run again by own_display_and_bus: it has them already.
OWN_DISPLAY = "KF_OWN_DISPLAY"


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


def own_display_and_bus():
    """Runs the calling script again under a display and a session bus of its own and ends with
    its status; returns at once in that run, and where there is no script file or no Xvfb."""
    script = getattr(sys.modules.get("__main__"), "__file__", None)
    if os.environ.get(OWN_DISPLAY) or not script or not shutil.which("Xvfb") or not shutil.which("dbus-run-session"):
        return
    with display() as name:
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        env.update(DISPLAY=name, **{OWN_DISPLAY: name})
        child = subprocess.Popen(["dbus-run-session", "--", sys.executable, os.path.abspath(script), *sys.argv[1:]],
                                 env=env)
        # A test runner that stops this process stops the run it waits for.
        for number in (signal.SIGTERM, signal.SIGINT):
            signal.signal(number, lambda received, _: child.send_signal(received))
        status = child.wait()
    sys.exit(status if status >= 0 else 128 - status)
