#!/usr/bin/env python3
"""Builds the Debian package with CPack, unpacks it with dpkg-deb and checks that every file the
launcher and the metainfo name is in the package where they say, that Depends covers the Qt
libraries the binary links, that lintian finds nothing to object to, and that the copyright, the
changelog and the manual pages are there and agree with the package. Exits 77 (skipped) where the
Debian tools are missing."""

import argparse
import configparser
import gzip
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ARGS = None
TOOLS = (
    "dpkg-deb", "dpkg-shlibdeps", "dpkg-query", "readelf", "appstreamcli", "desktop-file-validate",
    "update-mime-database", "lintian",
)
DOC = "usr/share/doc/timesheet/"
MIME_PACKAGES = "usr/share/mime/packages/"
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
# The types the launcher may name without declaring them: shared-mime-info's own.
STANDARD_TYPES = {"text/csv"}


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive: Name and Name[ru] differ
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def depends_names(depends):
    """'libc6 (>= 2.34), libqt6core6 (>= 6.4.0) | foo' -> {'libc6', 'libqt6core6', 'foo'}"""
    names = set()
    for clause in depends.split(","):
        for alt in clause.split("|"):
            alt = alt.strip()
            if alt:
                names.add(alt.split()[0].split(":")[0])
    return names


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="timesheet-deb-")
        out = os.path.join(cls.work, "out")
        try:
            run(ARGS.cpack, "-G", "DEB", "--config", ARGS.config, "-B", out)
        except subprocess.CalledProcessError as e:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + e.stdout + e.stderr)
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            raise AssertionError("expected one .deb, cpack made %r" % debs)
        cls.deb = debs[0]
        cls.root = os.path.join(cls.work, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.depends = run("dpkg-deb", "-f", cls.deb, "Depends").strip()
        cls.version = run("dpkg-deb", "-f", cls.deb, "Version").strip()
        cls.files = sorted(
            os.path.relpath(os.path.join(d, f), cls.root) for d, _, fs in os.walk(cls.root) for f in fs
        )
        cls.desktop_path = os.path.join(cls.root, "usr/share/applications", ARGS.app_id + ".desktop")
        cls.metainfo_path = os.path.join(cls.root, "usr/share/metainfo", ARGS.app_id + ".metainfo.xml")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def entry(self):
        self.assertTrue(os.path.isfile(self.desktop_path), "no launcher in the package: %s" % self.files)
        return read_desktop_entry(self.desktop_path)

    def binary_path(self):
        return os.path.join(self.root, "usr/bin", self.entry()["Exec"].split()[0])

    def test_launcherExec_isTheInstalledBinaryGivenTheFile(self):
        exec_line = self.entry()["Exec"].split()
        exec_name = exec_line[0]
        self.assertNotIn("/", exec_name, "Exec should name a program on PATH, not a build path")
        # "Open with" in a file manager: the launcher hands over the one file chosen, as a local path.
        self.assertEqual(exec_line[1:], ["%f"], "Exec should pass the file: Exec=%s %%f" % exec_name)
        path = self.binary_path()
        self.assertTrue(os.path.isfile(path), "Exec=%s is not in usr/bin: %s" % (exec_name, self.files))
        self.assertTrue(os.access(path, os.X_OK), "usr/bin/%s is not executable" % exec_name)
        with open(path, "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")

    def test_launcherIcon_isTheInstalledScalableIcon(self):
        icon = self.entry()["Icon"]
        self.assertNotIn("/", icon, "Icon should be a theme name")
        path = os.path.join(self.root, "usr/share/icons/hicolor/scalable/apps", icon + ".svg")
        self.assertTrue(os.path.isfile(path), "Icon=%s has no scalable icon: %s" % (icon, self.files))
        self.assertEqual(ET.parse(path).getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_launcher_isValidRussianOfficeEntry(self):
        result = subprocess.run(["desktop-file-validate", self.desktop_path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "warnings: " + result.stdout)
        entry = self.entry()
        for key in ("Name", "Comment"):
            self.assertRegex(entry[key], "[А-Яа-яЁё]", key + " should be Russian")
        self.assertEqual(entry["Categories"], "Office;")
        self.assertEqual(entry["Type"], "Application")

    def test_metainfo_validates(self):
        result = subprocess.run(
            ["appstreamcli", "validate", "--no-net", "--explain", self.metainfo_path], capture_output=True, text=True
        )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_metainfo_namesTheLauncherAndTheBinary(self):
        component = ET.parse(self.metainfo_path).getroot()
        self.assertEqual(component.findtext("id"), ARGS.app_id)
        launchables = [l.text for l in component.findall("launchable[@type='desktop-id']")]
        self.assertEqual(launchables, [os.path.basename(self.desktop_path)])
        self.assertEqual(component.findtext("provides/binary"), self.entry()["Exec"].split()[0])
        self.assertTrue(component.findall("screenshots/screenshot/image"), "no screenshot reference")

    def test_metainfoScreenshot_isAPictureInTheRepository(self):
        component = ET.parse(self.metainfo_path).getroot()
        for url in (i.text for i in component.findall("screenshots/screenshot/image")):
            # https://<host>/<owner>/<repo>/<branch>/<path in the repository>
            parts = url.split("/")
            path = os.path.join(ARGS.source_dir, *parts[6:])
            self.assertTrue(url.startswith("https://") and os.path.isfile(path), "%s: no %s" % (url, path))
            with open(path, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", path)

    def launcher_types(self):
        return [t for t in self.entry().get("MimeType", "").split(";") if t]

    def declared_types(self):
        """{type: [(glob, weight)]} of every shared-mime-info file the package installs."""
        paths = [os.path.join(self.root, f) for f in self.files if f.startswith(MIME_PACKAGES)]
        self.assertEqual([os.path.basename(p) for p in paths], [ARGS.app_id + ".xml"])
        types = {}
        for path in paths:
            root = ET.parse(path).getroot()
            self.assertEqual(root.tag, MIME_NS + "mime-info", path)
            for mime in root.findall(MIME_NS + "mime-type"):
                types[mime.get("type")] = [(g.get("pattern"), int(g.get("weight", "50")))
                                           for g in mime.findall(MIME_NS + "glob")]
        return types

    def test_launcherMimeTypes_areDeclaredByThePackageOrStandard(self):
        # A file manager offers the program for the types its launcher names; its own type comes with it.
        launcher = self.launcher_types()
        declared = self.declared_types()
        self.assertIn("text/csv", launcher)
        self.assertEqual([t for t in launcher if t not in declared and t not in STANDARD_TYPES], [],
                         "MimeType names types nothing declares: %s" % launcher)
        self.assertEqual([t for t in declared if t not in launcher], [], "declared types the launcher omits")
        with open(os.path.join(self.root, "usr/share/applications", ARGS.app_id + ".desktop"), encoding="utf-8") as f:
            self.assertIn("MimeType=", f.read())
        component = ET.parse(self.metainfo_path).getroot()
        self.assertEqual(sorted(m.text for m in component.findall("provides/mediatype")), sorted(launcher))

    def test_mimeFile_buildsADatabaseWhereDatWeighsLessThanOthers(self):
        # update-mime-database is what dpkg's trigger runs on the installed file: it must take it, and the
        # *.dat glob must weigh less than the default 50, so that other programs' .dat files keep their types.
        declared = self.declared_types()
        own = [t for t in declared if t not in STANDARD_TYPES]
        self.assertEqual(len(own), 1, declared)
        self.assertEqual([p for p, _ in declared[own[0]]], ["*.dat"])
        mime = os.path.join(self.work, "mime")
        shutil.copytree(os.path.join(self.root, MIME_PACKAGES), os.path.join(mime, "packages"))
        result = subprocess.run(["update-mime-database", mime], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr.replace(mime, "").count("rror"), 0, result.stderr)
        with open(os.path.join(mime, "globs2"), encoding="utf-8") as f:
            globs = [line.strip().split(":") for line in f if not line.startswith("#")]
        weights = [int(w) for w, t, p, *_ in globs if t == own[0] and p == "*.dat"]
        self.assertEqual(len(weights), 1, globs)
        self.assertLess(weights[0], 50)
        with open(os.path.join(mime, "types"), encoding="utf-8") as f:
            self.assertIn(own[0], f.read().split())

    def test_depends_coverEveryLinkedQtLibrary(self):
        dynamic = run("readelf", "-d", self.binary_path())
        needed = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]
        qt_libs = [lib for lib in needed if lib.startswith("libQt6")]
        self.assertIn("libQt6Widgets.so.6", qt_libs)
        names = depends_names(self.depends)
        for lib in qt_libs:
            owner = run("dpkg-query", "-S", "*/" + lib).split(":")[0]
            self.assertIn(owner, names, "%s comes from %s, which Depends (%s) lacks" % (lib, owner, self.depends))

    def test_package_holdsOnlyTheProgramAndItsDesktopFiles(self):
        allowed = (
            "usr/bin/",
            "usr/share/applications/",
            "usr/share/icons/hicolor/",
            "usr/share/metainfo/",
            MIME_PACKAGES,
            "usr/share/doc/timesheet/",
            "usr/share/man/",
            "usr/share/lintian/overrides/",
        )
        stray = [f for f in self.files if not f.startswith(allowed)]
        self.assertEqual(stray, [], "files outside the program's places (tests, headers, static libraries?)")
        self.assertEqual([f for f in self.files if f.startswith("usr/bin/")],
                         ["usr/bin/" + self.entry()["Exec"].split()[0]])

    def test_installedBinary_answersTheCommandLineWithoutAWindowSystem(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(LC_ALL="C.UTF-8", LANG="C.UTF-8")

        def answer(*args):
            return subprocess.run([self.binary_path(), *args], capture_output=True, text=True, env=env, timeout=30)

        version = answer("--version")
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertIn("версия " + self.version.split("-")[0], version.stdout)
        usage = answer("--help")
        self.assertEqual((usage.returncode, usage.stderr), (0, ""))
        self.assertRegex(usage.stdout, r"^Использование: timesheet \[параметры\] \[файл\]\n")
        wrong = answer("--no-such-option")
        self.assertEqual((wrong.returncode, wrong.stdout), (2, ""))
        self.assertIn("«--no-such-option»", wrong.stderr)

    def test_lintian_reportsNoTagEvenPedantic(self):
        # Its informational and pedantic tags too: each had a cheap fix (RELRO, no .comment section).
        result = subprocess.run(
            ["lintian", "--pedantic", "--display-info", "--fail-on", "error,warning", self.deb],
            capture_output=True,
            text=True,
        )
        objections = [l for l in result.stdout.splitlines() if l[:2] in ("E:", "W:", "I:", "P:")]
        self.assertEqual(objections, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_copyright_isMachineReadableAndCoversEveryFile(self):
        with open(os.path.join(self.root, DOC, "copyright"), encoding="utf-8") as f:
            paragraphs = [p for p in f.read().split("\n\n") if p.strip()]
        fields = [dict(re.findall(r"^([A-Za-z-]+): *(.*)$", p, re.M)) for p in paragraphs]
        self.assertEqual(
            fields[0].get("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
        )
        files = [p for p in fields if "Files" in p]
        self.assertEqual(files[0]["Files"], "*", "the first Files paragraph should cover the whole tree")
        licences = {p["License"] for p in fields if "License" in p and "Files" not in p}
        for p in files:
            self.assertTrue(p.get("Copyright"), p)
            self.assertIn(p["License"], licences, "no text for licence %s" % p["License"])

    def test_debianChangelog_namesThisVersion(self):
        with gzip.open(os.path.join(self.root, DOC, "changelog.Debian.gz"), "rt", encoding="utf-8") as f:
            first = f.readline()
        self.assertRegex(first, r"^timesheet \(%s\) " % re.escape(self.version))

    def manual(self, path):
        full = os.path.join(self.root, "usr/share/man", path)
        self.assertTrue(os.path.isfile(full), "no manual page %s: %s" % (path, self.files))
        with gzip.open(full, "rt", encoding="utf-8") as f:
            return f.read()

    def test_manualPages_listEveryShortcutOfTheReadme(self):
        with open(os.path.join(ARGS.source_dir, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme.split("## Keyboard shortcuts", 1)[1].split("\n## ", 1)[0]
        keys = [k.strip() for row in re.findall(r"^\| ([^|]+) \|", section, re.M) for k in row.split(",")]
        keys = [k for k in keys if k not in ("Keys", "---")]
        self.assertIn("F9", keys)
        for path in ("man1/timesheet.1.gz", "ru/man1/timesheet.1.gz"):
            page = self.manual(path).replace("\\-", "-")
            self.assertEqual([k for k in keys if k not in page], [], "%s lacks these keys" % path)
        self.assertRegex(self.manual("ru/man1/timesheet.1.gz"), r"\.SH КЛАВИШИ")

    def test_metainfo_licenceReleaseAndBugTrackerAgreeWithThePackage(self):
        component = ET.parse(self.metainfo_path).getroot()
        self.assertEqual(component.findtext("project_license"), "MIT")
        with open(os.path.join(self.root, DOC, "copyright"), encoding="utf-8") as f:
            self.assertIn("License: Expat", f.read(), "MIT is Expat in Debian's copyright format")
        releases = [r.get("version") for r in component.findall("releases/release")]
        self.assertIn(self.version.split("-")[0], releases)
        tracker = component.findtext("url[@type='bugtracker']")
        self.assertTrue(tracker and tracker.startswith("https://"), tracker)
        homepage = component.findtext("url[@type='homepage']")
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Homepage").strip(), homepage)
        for path in ("man1/timesheet.1.gz", "ru/man1/timesheet.1.gz"):
            self.assertIn(tracker, self.manual(path), "the manual's bug address differs from the metainfo's")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="CPackConfig.cmake of the build tree")
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--source-dir", required=True, help="the repository, where the screenshot lives")
    ARGS, rest = parser.parse_known_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("SKIPPED: missing %s (scripts/deps.sh installs them)" % ", ".join(missing))
        return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
