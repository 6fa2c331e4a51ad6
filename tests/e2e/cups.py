"""A CUPS scheduler of the test's own: configuration, spool and socket under a temporary folder, one queue
whose jobs land in a file through the file: device. Programs reach it through CUPS_SERVER; nothing of the
machine's own printing system is used or changed."""

import os
import shutil
import subprocess
import tempfile
import time

from desktop import _end_group, wait_until

SBIN = ("/usr/sbin", "/usr/local/sbin")
GZIPTOANY = "/usr/lib/cups/filter/gziptoany"


def _tool(name):
    return shutil.which(name) or shutil.which(name, path=os.pathsep.join(SBIN))


def missing_pieces():
    """What this machine lacks for a private scheduler, as readable reasons (empty when all is there)."""
    reasons = ["%s not found (package %s)" % (t, p) for t, p in
               (("cupsd", "cups-daemon"), ("lpadmin", "cups-client"), ("lpstat", "cups-client"),
                ("pdftotext", "poppler-utils")) if _tool(t) is None]
    if not os.path.exists(GZIPTOANY):
        reasons.append("%s not found (package cups-core-drivers)" % GZIPTOANY)
    return reasons


class PrivateCups:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="timesheet-cups-")
        # Filters run as the unprivileged CUPS user and must reach the spool below this folder.
        os.chmod(self.tmp, 0o755)
        for sub in ("spool", "tmp", "cache", "state", "log", "out"):
            os.mkdir(os.path.join(self.tmp, sub))
        os.chmod(os.path.join(self.tmp, "out"), 0o777)
        self.socket = os.path.join(self.tmp, "cups.sock")
        self.proc = None

    def _run(self, *argv):
        return subprocess.run([_tool(argv[0])] + list(argv[1:]), env=dict(os.environ, CUPS_SERVER=self.socket),
                              capture_output=True, text=True, timeout=20)

    def start(self):
        conf = os.path.join(self.tmp, "cupsd.conf")
        files = os.path.join(self.tmp, "cups-files.conf")
        with open(conf, "w") as f:
            f.write("Listen %s\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\nMaxJobs 0\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n"
                    % self.socket)
        with open(files, "w") as f:
            f.write("FileDevice Yes\nServerRoot {0}\nRequestRoot {0}/spool\nTempDir {0}/tmp\nCacheDir {0}/cache\n"
                    "StateDir {0}/state\nErrorLog {0}/log/error_log\nAccessLog {0}/log/access_log\n"
                    "PageLog {0}/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n".format(self.tmp))
        self.proc = subprocess.Popen([_tool("cupsd"), "-f", "-c", conf, "-s", files], start_new_session=True,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def up():
            if self.proc.poll() is not None:
                raise AssertionError("cupsd ended with code %s: %s" % (self.proc.returncode, self.error_log()))
            return os.path.exists(self.socket) and self._run("lpstat", "-r").returncode == 0

        wait_until(up, "the private cupsd to answer")
        return self

    def add_queue(self, name, ppd):
        """A default queue for the PPD whose jobs land in output(name)."""
        for argv in (("lpadmin", "-p", name, "-E", "-v", "file://" + self.output(name), "-P", ppd),
                     ("lpadmin", "-d", name)):
            done = self._run(*argv)
            if done.returncode != 0:
                raise AssertionError("%s failed: %s" % (" ".join(argv), done.stderr))

    def output(self, name):
        return os.path.join(self.tmp, "out", name + ".pdf")

    def jobs(self):
        """Every job the scheduler has had, finished or not, one lpstat line each."""
        return self._run("lpstat", "-W", "all", "-o").stdout.splitlines()

    def error_log(self):
        try:
            with open(os.path.join(self.tmp, "log", "error_log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        _end_group(self.proc)
        shutil.rmtree(self.tmp, ignore_errors=True)
