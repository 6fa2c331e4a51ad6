"""A private desktop for driving the real program from outside, as a screen reader user would: an Xvfb
display, a D-Bus session bus of its own (on which the AT-SPI bus and registry start on demand), and the
program under them, reached only through AT-SPI.

Every process is started here in a process group of its own and ended here by that group's id, so a
failing test leaves nothing running. Waits are bounded; a timeout fails with what was seen instead.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DEFAULT_TIMEOUT = 15.0
# The main window's title, by which the flows tell it from the dialogs and message boxes.
TITLE = "Пример к ЛР10. Обработка данных в формате дата\\время."
OPEN_TITLE = "Открыть файл ведомости."
# The program in Russian on the desktop's X display, its accessibility bridge on.
RUSSIAN_PROGRAM_ENV = {
    "LANG": "ru_RU.UTF-8",
    "LC_ALL": "ru_RU.UTF-8",
    "LANGUAGE": "ru",
    "TZ": "UTC",
    "QT_QPA_PLATFORM": "xcb",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_ACCESSIBILITY": "1",
}


def worker_name(i):
    return "Работник %d" % i


def write_numbered_records(path, count):
    """count rows of a CSV table, row i numbered i and named worker_name(i), each a Thursday's 9:00 to 17:30
    shift. A CSV table's rows are filled one by one after they are read, so that its open lasts longer than a
    timesheet file's of as many records, whose records are read side by side."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        chunk = []
        for i in range(1, count + 1):
            chunk.append("%d;%s;03.11.2011 09:00:00;03.11.2011 17:30:00;;\r\n" % (i, worker_name(i)))
            if len(chunk) == 65536:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))

REQUIRED_PROGRAMS = ("Xvfb", "dbus-daemon")
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def missing_pieces():
    """What this machine lacks for the test, as readable reasons (empty when all is there)."""
    reasons = ["%s not found (package %s)" % (p, "xvfb" if p == "Xvfb" else "dbus") for p in REQUIRED_PROGRAMS
               if shutil.which(p) is None]
    if not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
        reasons.append("%s not found (package at-spi2-core)" % AT_SPI_BUS_LAUNCHER)
    # Asked in a child: importing pyatspi here could tie this process to the session it was started in.
    probe = subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Atspi', '2.0'); import pyatspi"],
                           capture_output=True, text=True, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:"))
    if probe.returncode != 0:
        last = (probe.stderr.strip().splitlines() or ["?"])[-1]
        reasons.append("pyatspi cannot be imported by %s (package python3-pyatspi): %s" % (sys.executable, last))
    return reasons


def run_flows(rest, missing=()):
    """Runs the calling script's unittest flows on the rest of its command line: exit code 0 or 1, or 77 (skipped)
    where a piece of the stack is missing, besides `missing`, the script's own. Under CI=true a missing piece fails:
    CI installs the whole stack (scripts/deps.sh), and a skip there would hide a broken setup."""
    missing = missing_pieces() + list(missing)
    if missing:
        if os.environ.get("CI") == "true":
            print("FAILED: CI=true, but the end-to-end test cannot run; missing:\n  " + "\n  ".join(missing))
            return 1
        print("SKIPPED: the end-to-end test needs the accessibility stack; missing:\n  " + "\n  ".join(missing))
        return 77
    program = unittest.main(module="__main__", argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


class OnDesktop(unittest.TestCase):
    """Flows that share one Desktop, up for the whole class (cls.desktop)."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.desktop.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Polls predicate until it returns a true value, which is returned; fails after timeout seconds.
    what names the awaited state in the failure; a callable is asked only then, for the state seen last."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except AssertionError:
            raise
        except Exception as e:  # the tree changes under us while the program works: try again
            last_error = e
        if time.monotonic() >= deadline:
            detail = " (last error: %r)" % last_error if last_error else ""
            what = what() if callable(what) else what
            raise AssertionError("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        time.sleep(interval)


def _end_group(proc, grace=3.0):
    if proc is None or proc.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue


class Desktop:
    """Xvfb and a D-Bus session; os.environ points at them while the desktop is up."""

    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self.tmp = None
        self.xvfb = None
        self.bus = None
        self._saved_env = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="timesheet-e2e-")
        self.fbdir = os.path.join(self.tmp, "fb")
        os.mkdir(self.fbdir)
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (self.width, self.height),
             "-nolisten", "tcp", "-noreset", "-fbdir", self.fbdir, "+extension", "XTEST"],
            pass_fds=(write_fd,), start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        display = self._read_line(read_fd, "Xvfb to report its display")
        self.display = ":" + display
        self._wait_for_display()

        # The bus hands its environment to the services it starts (the AT-SPI bus launcher and registry,
        # which synthesise input on this display), so the environment is set first.
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        self._saved_env = dict(os.environ)
        for name in ("XAUTHORITY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                     "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORM", "GTK_MODULES",
                     "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ.pop(name, None)
        os.environ.update({
            "DISPLAY": self.display,
            "XDG_RUNTIME_DIR": runtime,
            "HOME": self.tmp,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
        })

        read_fd, write_fd = os.pipe()
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%d" % write_fd],
            pass_fds=(write_fd,), start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_fd, "dbus-daemon to report its address")

    def _wait_for_display(self):
        """Until a client can connect. (-noreset matters: without it the server resets whenever its last
        client leaves, as the AT-SPI bus launcher does after setting its root property, and a program
        connecting at that moment fails with "could not connect to display".)"""
        xlib = ctypes.util.find_library("X11")
        if xlib is None:
            return
        x11 = ctypes.CDLL(xlib)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        def connect():
            if self.xvfb.poll() is not None:
                raise AssertionError("Xvfb ended with code %s" % self.xvfb.returncode)
            handle = x11.XOpenDisplay(self.display.encode())
            if handle:
                x11.XCloseDisplay(handle)
            return bool(handle)

        wait_until(connect, "Xvfb to accept a connection on " + self.display)

    def _read_line(self, fd, what, timeout=DEFAULT_TIMEOUT):
        data = b""
        deadline = time.monotonic() + timeout
        os.set_blocking(fd, False)
        try:
            while b"\n" not in data:
                if time.monotonic() >= deadline:
                    raise AssertionError("timed out waiting for " + what)
                try:
                    chunk = os.read(fd, 4096)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    raise AssertionError("%s: it ended without an answer" % what)
                data += chunk
        finally:
            os.close(fd)
        return data.decode().strip()

    def __exit__(self, *exc):
        _end_group(self.bus)
        _end_group(self.xvfb)
        if self._saved_env is not None:
            os.environ.clear()
            os.environ.update(self._saved_env)
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def framebuffer(self):
        """The screen as Xvfb keeps it: an XWD image file."""
        return os.path.join(self.fbdir, "Xvfb_screen0")


class Program:
    """The program under test on a Desktop, started with its own environment; found on AT-SPI by pid."""

    def __init__(self, argv, env):
        self.argv, self.env = argv, env
        self.proc = None
        self.log_path = None

    def __enter__(self):
        env = dict(os.environ)
        env.update(self.env)
        fd, self.log_path = tempfile.mkstemp(prefix="timesheet-e2e-", suffix=".log")
        with os.fdopen(fd, "wb") as log:
            self.proc = subprocess.Popen(self.argv, env=env, start_new_session=True, stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT)
        return self

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def __exit__(self, *exc):
        _end_group(self.proc)
        if self.log_path:
            os.unlink(self.log_path)
        return False

    def running(self):
        return self.proc.poll() is None

    def exit_code(self, timeout=DEFAULT_TIMEOUT):
        """The code the program exits with within timeout seconds; None while it still runs then."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def application(self, timeout=DEFAULT_TIMEOUT):
        """The program's accessible application object, once it has a window on the AT-SPI bus."""
        import pyatspi

        def find():
            if not self.running():
                raise AssertionError("the program ended (code %s) before it showed a window:\n%s"
                                     % (self.proc.returncode, self.log()))
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.proc.pid and app.childCount > 0:
                    return app
            return None

        return wait_until(find, "the program to appear on the AT-SPI bus", timeout)
