#!/usr/bin/env python3
"""Processing's message box through the real window: while "Некорректные данные в таблице!" shows, the cell
that failed is the current one, after "Обработка" and after opening a CSV table whose processing fails. Driven
through AT-SPI on a private Xvfb display, as test_main_window.py is.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402

ARGS = None
BAD_DATA = "Некорректные данные в таблице!"
RUSSIAN = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8", "LANGUAGE": "ru"}
PROGRAM_ENV = dict({
    "TZ": "UTC",
    "QT_QPA_PLATFORM": "xcb",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_ACCESSIBILITY": "1",
}, **RUSSIAN)


class ProcessingBoxThroughAtSpi(desktop.OnDesktop):
    def setUp(self):
        from window import MainWindow

        self.folder = tempfile.mkdtemp(prefix="timesheet-box-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = desktop.Program([ARGS.program], PROGRAM_ENV)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.window.activate(self.window.label("Заголовок окна"))
        self.record_count = self.window.label("Количество записей в базе")
        self.timesheet = self.window.grid("Ведомость")

    def tearDown(self):
        self.window.press(self.window.button("Выход"))
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

    def open_file(self, path):
        import pyatspi

        from window import KEY_RETURN

        title = "Открыть файл ведомости."
        self.window.press(self.window.button("Открыть файл"))
        dialog = self.window.wait_for_top_level(
            lambda w: w.name == title and w.getState().contains(pyatspi.STATE_SHOWING), "the open dialog")
        name_box = self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a)
            and a.getState().contains(pyatspi.STATE_SHOWING),
            "the file name box of the dialog", root=dialog)
        self.window.put_text(name_box, path)
        self.window.key(KEY_RETURN)
        self.window.wait_until_gone(dialog, "the open dialog to close after Return")

    def selected_cells(self):
        import pyatspi

        return [(r, c) for r in range(1, self.timesheet.data_rows() + 1) for c in range(1, 6)
                if self.timesheet.cell_object(r, c).getState().contains(pyatspi.STATE_SELECTED)]

    def box_over_cell(self, cell):
        """The bad-data box is open and, while the user reads it, `cell` is the current cell; then OK."""
        import pyatspi

        box = self.window.wait_for_top_level(
            lambda w: w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and w.name != desktop.TITLE
            and w.getState().contains(pyatspi.STATE_SHOWING), "a message box")
        texts = [a.name for a in pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
                 if a.name]
        self.assertEqual(texts, [BAD_DATA])
        desktop.wait_until(lambda: self.selected_cells() == [cell],
                           lambda: "%r to be the current cell under the box (selected: %r)"
                           % (cell, self.selected_cells()))
        time.sleep(0.5)  # the user reads it: the cell stays
        self.assertEqual(self.selected_cells(), [cell])
        self.window.press(pyatspi.findDescendant(box, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        self.window.wait_until_gone(box, "the box to close after OK")
        self.assertEqual(self.selected_cells(), [cell])

    def test_processing_badStart_isCurrentWhileTheBoxShows(self):
        from window import KEY_A, KEY_F2, KEY_RETURN

        self.open_file(os.path.join(ARGS.fixtures, "three-records.dat"))
        desktop.wait_until(lambda: self.record_count.name == "3", "Label4 to show 3 after the open")
        self.window.make_current(self.timesheet, 2, 2)
        self.window.key(KEY_F2)
        self.window.ctrl_key(KEY_A)
        for ch in "вчера":
            self.window.type_text(ch)
            time.sleep(0.012)
        self.window.key(KEY_RETURN)
        desktop.wait_until(lambda: self.timesheet.cell(2, 2) == "вчера", "cell (2, 2) to hold the bad start")
        self.window.make_current(self.timesheet, 3, 4)
        self.window.press(self.window.button("Обработка"))
        self.box_over_cell((2, 2))

    def test_openCsv_badEnd_isCurrentWhileTheBoxShows(self):
        table = os.path.join(self.folder, "bad-end.csv")
        with open(table, "w", encoding="utf-8") as f:
            f.write("1;Лебедев;05.11.2011 09:00:00;05.11.2011 17:30:00;;\n"
                    "2;Орлова;05.11.2011 09:00:00;не дата;;\n"
                    "3;Зайцев;06.11.2011 09:00:00;06.11.2011 12:00:00;;\n")
        self.open_file(table)
        self.box_over_cell((2, 3))
        self.assertEqual(self.record_count.name, "3")
        self.assertEqual(self.timesheet.row(1)[4:], ["8,50", "102000"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    parser.add_argument("--fixtures", required=True, help="folder of the .dat files the flows open")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
