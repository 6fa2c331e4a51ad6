#!/usr/bin/env python3
"""One command at a time, through the real window: the binary on a private Xvfb display and AT-SPI bus, the
buttons pressed by their accessibility action as a screen reader's "activate" does, while a large open runs.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402

ARGS = None
# Large enough that the open outlasts the half second before its progress dialog shows, also in a debug build.
RECORDS = int(os.environ.get("E2E_RECORDS", "2000000"))


class OneCommandThroughAtSpi(desktop.OnDesktop):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.big = os.path.join(cls.desktop.tmp, "большая.csv")
        desktop.write_numbered_records(cls.big, RECORDS)

    def setUp(self):
        from window import MainWindow

        self.program = desktop.Program([ARGS.program], desktop.RUSSIAN_PROGRAM_ENV)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.window.activate(self.window.label("Заголовок окна"))
        self.record_count = self.window.label("Количество записей в базе")
        self.timesheet = self.window.grid("Ведомость")
        # Found before the tables grow: a search walks every cell of them.
        self.buttons = {caption: self.window.button(caption)
                        for caption in ("Удалить строку", "Открыть файл", "Выход")}

    def tearDown(self):
        self.window.press(self.buttons["Выход"])
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

    def showing_top_levels(self, predicate):
        import pyatspi

        found = []
        for w in self.window.top_levels():
            try:
                if w.getState().contains(pyatspi.STATE_SHOWING) and predicate(w):
                    found.append(w)
            except Exception:  # a window that went while it was looked at
                pass
        return found

    def progress_dialogs(self):
        import pyatspi

        return self.showing_top_levels(
            lambda w: w.name != desktop.TITLE and pyatspi.findDescendant(w, lambda a: a.getRole() == pyatspi.ROLE_PROGRESS_BAR))

    def open_dialogs(self):
        return self.showing_top_levels(lambda w: w.name == desktop.OPEN_TITLE)

    def start_open(self, path):
        """Presses "Открыть файл", puts path into the dialog's name box and accepts it: the open begins."""
        self.window.open_through_dialog(self.buttons["Открыть файл"], path)

    def test_deleteRowAndOpenPressedDuringALargeOpen_everyRecordStays(self):
        delete, open_button = self.buttons["Удалить строку"], self.buttons["Открыть файл"]
        self.start_open(self.big)
        # At once, before the progress dialog shows (the first half second), and again once it shows. A press
        # returns once the program has taken it, so a progress dialog seen afterwards proves it came mid-open.
        self.window.press(delete)
        time.sleep(0.15)  # Qt clicks a pressed button 100 ms later
        self.window.press(open_button)
        desktop.wait_until(lambda: self.progress_dialogs(), "the open's progress dialog", timeout=30)
        for _ in range(3):
            self.window.press(delete)
            time.sleep(0.15)
        self.window.press(open_button)
        self.assertTrue(self.progress_dialogs(), "the open ended before the presses; make the file larger")
        desktop.wait_until(lambda: self.open_dialogs() or not self.progress_dialogs(),
                           "the open's progress dialog to close", timeout=120)
        self.assertEqual(self.open_dialogs(), [], "a second open dialog came up during the open")

        desktop.wait_until(lambda: self.timesheet.data_rows() == RECORDS,
                           lambda: "the timesheet to show %d rows (it shows %d)"
                           % (RECORDS, self.timesheet.data_rows()))
        time.sleep(0.3)
        self.assertEqual(self.open_dialogs(), [], "an open dialog pressed for during the open came afterwards")
        self.assertEqual(self.record_count.name, str(RECORDS))
        for row in (1, 2, 4096, 4097, 114687, 114688, RECORDS // 2, RECORDS - 1, RECORDS):
            self.assertEqual(self.timesheet.row(row)[:4],
                             [str(row), desktop.worker_name(row), "03.11.2011 09:00:00", "03.11.2011 17:30:00"],
                             "row %d" % row)

        # Once the open is over the same press deletes the current row, the first.
        self.window.press(delete)
        desktop.wait_until(lambda: self.record_count.name == str(RECORDS - 1),
                           lambda: "Label4 to show %d (it shows %r)" % (RECORDS - 1, self.record_count.name))
        self.assertEqual(self.timesheet.row(1)[:2], ["1", desktop.worker_name(2)])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
