"""A virtual display and a private session bus for whatever the tests and tools run: the one place
that starts them, for tools/test, tools/screenshots and every test that starts the real program.

The display is chosen by Xvfb itself (-displayfd): picking a free number beforehand, as
`xvfb-run -a` does, races with other runs on the same machine. The server never resets:
by default it resets whenever its last client leaves, and a program that connects just then
(right after the accessibility bus launcher has looked at the display, say) is refused.

A script that drives the program through the accessibility tree calls `own_display_and_bus()`
first (kf_harness does it when it is imported): the accessibility bus launcher publishes its
address on the display's root window, so two test programs sharing one display can find each
other's accessibility bus, and a program then never shows up in the registry the test reads.
With a display and a session bus of its own, nothing that ran before can matter.

From a shell, `python3 tests/support/kf_display.py [--screen WxHxD] -- COMMAND [ARGS...]` runs
the command under a fresh display and bus and ends with its status (125 when the display does
not start)."""

import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "1280x1024x24"
# Set in the environment of a script run again by own_display_and_bus: it has them already.
OWN_DISPLAY = "KF_OWN_DISPLAY"
# What points a program at another session's bus or display; never passed on.
FOREIGN = ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")


@contextlib.contextmanager
def display(screen=SCREEN):
    """Starts Xvfb on a free display and yields its name (":N"); stops it afterwards."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = _read_display_number(read_end)
        if not number:
            raise AssertionError("Xvfb did not start")
        yield ":" + number
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def _read_display_number(read_end, timeout=30):
    """What Xvfb writes once it listens: the display's number and a newline; '' if it ends or
    says nothing in time."""
    text = b""
    end = time.monotonic() + timeout
    try:
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, end - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                return ""
            text += chunk
    finally:
        os.close(read_end)
    return text.decode().strip()


def clean_environment(env):
    """The environment without what would point a program at another session."""
    return {k: v for k, v in env.items() if k not in FOREIGN}


def run(command, env, cwd, timeout):
    """Runs the command under a private session bus, in a process group of its own, so that a
    hang leaves no bus or program behind. Gives (status, stdout, stderr)."""
    process = subprocess.Popen(["dbus-run-session", "--"] + command, env=clean_environment(env), cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        raise AssertionError("no end within %d s; output:\n%s%s" % (timeout, out, err))
    return process.returncode, out, err


def run_under_display_and_bus(command, screen=SCREEN, env=None, home=False):
    """Runs the command on a fresh display under a private session bus and gives its status (as
    a shell does: 128 + N after signal N). With `home`, it also gets a HOME and a runtime folder
    of its own, removed afterwards."""
    env = clean_environment(os.environ if env is None else env)
    with contextlib.ExitStack() as stack:
        if home:
            env.update(stack.enter_context(_home_of_its_own()))
        env["DISPLAY"] = stack.enter_context(display(screen))
        # In this process group, which a test runner's time-out and Ctrl+C stop as a whole.
        child = subprocess.Popen(["dbus-run-session", "--", *command], env=env)
        # A signal to this process alone goes on to the bus, so that no bus is left behind.
        previous = {number: signal.signal(number, lambda received, _: child.send_signal(received))
                    for number in (signal.SIGTERM, signal.SIGINT)}
        try:
            status = child.wait()
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
    return status if status >= 0 else 128 - status


@contextlib.contextmanager
def _home_of_its_own():
    """Yields HOME and XDG_RUNTIME_DIR in a temporary folder; removes it afterwards."""
    with tempfile.TemporaryDirectory(prefix="kf-home-", ignore_cleanup_errors=True) as folder:
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        try:
            yield {"HOME": folder, "XDG_RUNTIME_DIR": runtime}
        finally:
            _wait_unmounted(folder)


def _mounts_under(folder):
    with open("/proc/self/mounts") as f:
        return [line.split()[1] for line in f if line.split()[1].startswith(folder + "/")]


def _wait_unmounted(folder, timeout=10):
    """The bus's document portal mounts a file system in the runtime folder and unmounts it as
    it ends with the bus: wait for that before the folder goes, and unmount what is left."""
    end = time.monotonic() + timeout
    while _mounts_under(folder) and time.monotonic() < end:
        time.sleep(0.05)
    for mount in _mounts_under(folder):
        subprocess.run(["fusermount3", "-u", "-z", mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def own_display_and_bus(screen=SCREEN, env=None, home=False):
    """Runs the calling script again under a display and a session bus of its own (with `env`
    added to its environment) and ends with its status; returns at once in that run, and where
    there is no script file or no Xvfb."""
    script = getattr(sys.modules.get("__main__"), "__file__", None)
    if os.environ.get(OWN_DISPLAY) or not script or not shutil.which("Xvfb") or not shutil.which("dbus-run-session"):
        return
    child_env = dict(os.environ)
    child_env.update(env or {})
    child_env[OWN_DISPLAY] = "1"
    sys.exit(run_under_display_and_bus([sys.executable, os.path.abspath(script), *sys.argv[1:]], screen,
                                       child_env, home))


def main(argv):
    usage = "usage: kf_display.py [--screen WIDTHxHEIGHTxDEPTH] -- COMMAND [ARGS...]"
    screen = SCREEN
    if argv[:1] == ["--screen"] and len(argv) > 1:
        screen, argv = argv[1], argv[2:]
    if argv[:1] != ["--"] or len(argv) < 2:
        print(usage, file=sys.stderr)
        return 2
    try:
        return run_under_display_and_bus(argv[1:], screen)
    except (AssertionError, OSError) as e:
        print("kf_display.py: %s" % e, file=sys.stderr)
        return 125


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
