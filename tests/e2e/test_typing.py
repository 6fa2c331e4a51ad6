#!/usr/bin/env python3
"""Typing into the timesheet as a person does: the real binary on a private Xvfb display, keys and clicks sent
through XTEST by xdotool at 10 ms a key straight after the click or key that comes before them, the cells read
back through AT-SPI. xdotool types Latin text only here: it drops the Cyrillic letters it has to remap.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402

ARGS = None
TITLE = "Пример к ЛР10. Обработка данных в формате дата\\время."
NAME = "Ivanov I.I."
KEY_DELAY_MS = "10"
PROGRAM_ENV = {
    "LANG": "ru_RU.UTF-8",
    "LC_ALL": "ru_RU.UTF-8",
    "LANGUAGE": "ru",
    "TZ": "UTC",
    "QT_QPA_PLATFORM": "xcb",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_ACCESSIBILITY": "1",
}


def xdotool(*commands):
    """One xdotool run: its commands follow each other with no pause but the typing's own. A "type" takes
    every word after it as text, so it comes last."""
    subprocess.run(["xdotool"] + [str(c) for c in commands], check=True)


class TypingThroughXTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = desktop.Desktop()
        cls.desktop.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        import pyatspi

        from window import MainWindow

        self.program = desktop.Program([ARGS.program], PROGRAM_ENV)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        app = self.program.application()
        frame = desktop.wait_until(
            lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                          if w.name == TITLE and w.getState().contains(pyatspi.STATE_SHOWING)), None),
            "a window titled %r" % TITLE)
        self.window = MainWindow(app, frame)
        self.window.activate(self.window.label("Заголовок окна"))
        self.timesheet = self.window.grid("Ведомость")
        self.frame_extents = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def tearDown(self):
        self.window.press(self.window.button("Выход"))
        try:
            code = self.program.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the program still runs 15 s after \"Выход\"")
        self.assertEqual(code, 0, "exit code after leaving; its output:\n" + self.program.log())

    def centre(self, row, col):
        import pyatspi

        e = self.timesheet.cell_object(row, col).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x + e.width // 2, e.y + e.height // 2

    def wait_cell(self, row, col, text, after):
        desktop.wait_until(lambda: self.timesheet.cell(row, col) == text,
                           lambda: "cell (%d, %d) to hold %r after %s (it holds %r)"
                           % (row, col, text, after, self.timesheet.cell(row, col)))

    def focused_cell(self, row, col):
        import pyatspi

        return self.timesheet.cell_object(row, col).getState().contains(pyatspi.STATE_FOCUSED)

    # --- the flows ----------------------------------------------------------------------------------------

    def test_clickTheCurrentCell_typeANameAtOnce_theCellHoldsTheWholeName(self):
        desktop.wait_until(lambda: self.focused_cell(1, 1), "cell (1, 1) to be the current cell at start")
        x, y = self.centre(1, 1)
        xdotool("mousemove", x, y, "click", 1, "type", "--delay", KEY_DELAY_MS, NAME)
        self.wait_cell(1, 1, NAME, "a click on the current cell and the name typed at once")

    def test_clickAnotherCellThenF2_typingAtOnceAddsToItsText(self):
        x, y = self.centre(1, 2)
        xdotool("mousemove", x, y, "click", 1, "type", "--delay", KEY_DELAY_MS, "Old")
        xdotool("key", "Return")
        self.wait_cell(1, 2, "Old", "a click on another cell, typing and Return")
        xdotool("key", "F2", "type", "--delay", KEY_DELAY_MS, NAME)
        self.wait_cell(1, 2, "Old" + NAME, "F2 and the name typed at once")

    def test_messageBoxClosedWithThePointerAway_typingReachesTheFailingCell(self):
        import pyatspi

        xdotool("key", "F9")  # the empty start of row 1 stops processing
        box = self.window.wait_for_top_level(
            lambda w: w.name != TITLE and w.getState().contains(pyatspi.STATE_SHOWING), "the message box")
        # Outside the window: nothing but the program gives the window the keyboard back.
        away_x, away_y = max(self.frame_extents.x - 20, 0), max(self.frame_extents.y - 20, 0)
        xdotool("mousemove", away_x, away_y, "key", "Return", "type", "--delay", KEY_DELAY_MS, NAME)
        self.window.wait_until_gone(box, "the message box to close after Return")
        self.wait_cell(1, 2, NAME, "Return on the message box and the name typed at once")

    def test_escape_putsBackTheTextTheCellHeld_andIsNoUndoStep(self):
        from window import KEY_Z

        x, y = self.centre(1, 1)
        xdotool("mousemove", x, y, "click", 1, "type", "--delay", KEY_DELAY_MS, "Ivanov")
        xdotool("key", "Return")
        self.wait_cell(1, 1, "Ivanov", "typing and Return")
        xdotool("key", "F2", "type", "--delay", KEY_DELAY_MS, "Petrov")
        self.wait_cell(1, 1, "IvanovPetrov", "F2 and typing (the cell follows every key)")
        xdotool("key", "Escape")
        self.wait_cell(1, 1, "Ivanov", "Escape")
        self.window.ctrl_key(KEY_Z)  # the edit before the cancelled one is the last step
        self.wait_cell(1, 1, "", "Ctrl+Z")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    ARGS, rest = parser.parse_known_args()
    missing = desktop.missing_pieces()
    if shutil.which("xdotool") is None:
        missing.append("xdotool not found (package xdotool)")
    if missing:
        # CI installs the whole stack (scripts/deps.sh): a skip there would hide a broken setup.
        if os.environ.get("CI") == "true":
            print("FAILED: CI=true, but the typing test cannot run; missing:\n  " + "\n  ".join(missing))
            return 1
        print("SKIPPED: the typing test needs the accessibility stack and xdotool; missing:\n  " + "\n  ".join(missing))
        return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
