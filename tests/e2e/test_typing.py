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

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402

ARGS = None
NAME = "Ivanov I.I."
KEY_DELAY_MS = "10"
PROGRAM_ENV = desktop.RUSSIAN_PROGRAM_ENV


def xdotool(*commands):
    """One xdotool run: its commands follow each other with no pause but the typing's own. A "type" takes
    every word after it as text, so it comes last."""
    subprocess.run(["xdotool"] + [str(c) for c in commands], check=True)


class TypingThroughXTest(desktop.OnDesktop):
    def setUp(self):
        import pyatspi

        from window import MainWindow

        self.program = desktop.Program([ARGS.program], PROGRAM_ENV)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.window.activate(self.window.label("Заголовок окна"))
        self.timesheet = self.window.grid("Ведомость")
        self.frame_extents = self.window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def tearDown(self):
        self.window.press(self.window.button("Выход"))
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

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
            lambda w: w.name != desktop.TITLE and w.getState().contains(pyatspi.STATE_SHOWING), "the message box")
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
    missing = [] if shutil.which("xdotool") else ["xdotool not found (package xdotool)"]
    return desktop.run_flows(rest, missing)


if __name__ == "__main__":
    sys.exit(main())
