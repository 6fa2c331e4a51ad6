#!/usr/bin/env python3
"""End-to-end flows about names from outside, through the accessibility stack on a private Xvfb display: a
file name that looks like HTML is shown in the message box as the letters it is, a name typed without a
suffix opens the file of that name, and a name on the command line whose bytes are not UTF-8 opens.

Exit code 77 (skipped) when a piece of the stack is missing; under CI=true that fails."""

import argparse
import os
import shutil
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
from test_main_window import PROGRAM_ENV, THREE_RECORDS  # noqa: E402

ARGS = None
MARKUP_NAME = "<b>Жирный<font color=red size=7>КРАСНЫЙ.dat"
OPEN_TITLE = "Открыть файл ведомости."


class NamesThroughAtSpi(desktop.OnDesktop):
    def setUp(self):
        self.folder = os.path.join(self.desktop.tmp.encode(), b"names-" + self._testMethodName.encode())
        os.mkdir(self.folder)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self, *args):
        """The program with args (bytes or text) on its command line, and its window."""
        from window import MainWindow

        program = desktop.Program([ARGS.program, *args], PROGRAM_ENV)
        program.__enter__()
        self.addCleanup(program.__exit__, None, None, None)
        self.program = program
        self.window = MainWindow.of(program)
        self.record_count = self.window.label("Количество записей в базе")
        self.addCleanup(self.leave)
        return self.window

    def leave(self):
        self.window.press(self.window.button("Выход"))
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

    def message_box(self):
        """The message box open now: the texts of its labels, as a screen reader reads them, and OK."""
        import pyatspi

        box = self.window.wait_for_top_level(
            lambda w: w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and w.name != desktop.TITLE
            and w.getState().contains(pyatspi.STATE_SHOWING), "a message box")
        texts = [a.name for a in pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
                 if a.name]
        ok = pyatspi.findDescendant(box, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        return box, texts, ok

    def close_box(self, box, ok):
        self.window.press(ok)
        self.window.wait_until_gone(box, "the message box to close after OK")

    def choose_in_open_dialog(self, name):
        """Presses "Открыть файл", puts name into the dialog's name box and accepts it with Return."""
        import pyatspi

        from window import KEY_RETURN

        self.window.activate(self.window.label("Заголовок окна"))
        self.window.press(self.window.button("Открыть файл"))
        dialog = self.window.wait_for_top_level(
            lambda w: w.name == OPEN_TITLE and w.getState().contains(pyatspi.STATE_SHOWING), "the open dialog")
        name_box = self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a)
            and a.getState().contains(pyatspi.STATE_SHOWING), "the file name box of the dialog", root=dialog)
        self.window.put_text(name_box, name)
        self.window.key(KEY_RETURN)
        self.window.wait_until_gone(dialog, "the open dialog to close after Return")

    def fixture(self, name):
        """The three-record fixture copied to name (bytes) in this test's folder."""
        path = os.path.join(self.folder, name)
        shutil.copyfile(os.path.join(ARGS.fixtures.encode(), b"three-records.dat"), path)
        return path

    # --- the flows ----------------------------------------------------------------------------------------

    def test_fifoWithMarkupInItsName_boxReadsTheNameLetterForLetter(self):
        # A FIFO is refused, its name quoted: from the command line, then from the open dialog.
        fifo = os.path.join(self.folder.decode(), MARKUP_NAME)
        os.mkfifo(fifo)
        self.start(fifo)
        for way in ("command line", "open dialog"):
            if way == "open dialog":
                self.choose_in_open_dialog(fifo)
            box, texts, ok = self.message_box()
            # Rich text would reach the screen reader without its tags: "ЖирныйКРАСНЫЙ.dat".
            self.assertEqual(len(texts), 1, texts)
            self.assertTrue(texts[0].startswith("Нельзя открыть «%s»" % fifo), "%s: %r" % (way, texts[0]))
            self.close_box(box, ok)
        self.assertEqual(self.record_count.name, "1")

    def test_nameTypedWithoutSuffix_opensTheFileOfThatName(self):
        self.fixture(b"nosuffix")
        self.start()
        self.choose_in_open_dialog(os.path.join(self.folder.decode(), "nosuffix"))
        desktop.wait_until(lambda: self.record_count.name == "3",
                           lambda: "Label4 to show 3 (it shows %r)" % self.record_count.name)
        # Where no file has the name as typed, the type's suffix is added.
        self.window.press(self.window.button("Очистить таблицы"))
        desktop.wait_until(lambda: self.record_count.name == "1", "Label4 to show 1 after clearing")
        self.fixture(b"other.dat")
        self.choose_in_open_dialog(os.path.join(self.folder.decode(), "other"))
        desktop.wait_until(lambda: self.record_count.name == "3",
                           lambda: "Label4 to show 3 (it shows %r)" % self.record_count.name)

    @unittest.skipUnless(os.geteuid() == 0, "the file that hung the dialog, /proc/kmsg, is root's to read")
    def test_procFileTypedIntoTheOpenDialogAsRoot_windowAnswers(self):
        # Typed at a person's speed, the name box's completer lists /proc and /proc/self as the path grows;
        # Qt's own file type detection read /proc/kmsg there, which waits for the kernel's next message.
        import pyatspi

        from window import KEY_RETURN

        self.start()
        self.window.activate(self.window.label("Заголовок окна"))
        self.window.press(self.window.button("Открыть файл"))
        dialog = self.window.wait_for_top_level(
            lambda w: w.name == OPEN_TITLE and w.getState().contains(pyatspi.STATE_SHOWING), "the open dialog")
        name_box = self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a)
            and a.getState().contains(pyatspi.STATE_SHOWING), "the file name box of the dialog", root=dialog)
        self.window.click(name_box)
        desktop.wait_until(lambda: name_box.getState().contains(pyatspi.STATE_FOCUSED), "the name box to take the focus")
        for letter in "/proc/self/maps":
            self.window.type_text(letter)
            time.sleep(0.04)
        desktop.wait_until(lambda: name_box.queryText().getText(0, -1) == "/proc/self/maps",
                           lambda: "the name box to hold the path (it holds %r)" % name_box.queryText().getText(0, -1))
        self.window.key(KEY_RETURN)
        self.window.wait_until_gone(dialog, "the open dialog to close after Return")
        # The maps are text, not records: whatever the open made of them, the window answers and its clock ticks.
        while True:
            box = next((w for w in self.window.top_levels()
                        if w.name != desktop.TITLE and w.getState().contains(pyatspi.STATE_SHOWING)), None)
            if box is None:
                break
            self.close_box(box, pyatspi.findDescendant(box, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        clock = self.window.label("Текущее время")
        first = clock.name
        desktop.wait_until(lambda: clock.name != first, "the clock's next tick", timeout=3)

    def test_commandLineNameNotUtf8_opensTheFile(self):
        import pyatspi

        path = self.fixture(b"bad\xff\xfename.dat")
        self.start(path)
        desktop.wait_until(lambda: self.record_count.name == "3",
                           lambda: "Label4 to show 3 (it shows %r)" % self.record_count.name)
        from window import Grid

        timesheet = Grid(self.window.find(lambda a: a.getRole() == pyatspi.ROLE_TABLE and a.name == "Ведомость",
                                          "the timesheet"))
        self.assertEqual(timesheet.rows(), THREE_RECORDS)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    parser.add_argument("--fixtures", required=True, help="folder of the .dat files the flows open")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
