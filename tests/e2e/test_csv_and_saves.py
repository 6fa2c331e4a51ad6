#!/usr/bin/env python3
"""CSV tables that travel and saves that say what they do, through the real window: a table saved under English
settings opens under Russian ones into six columns; names a spreadsheet would run as formulas are saved behind an
apostrophe and come back as typed; a name Windows-1251 lacks fails its row with that row current and no progress
window over the message box; a pay past the range of a double stops processing after the hours. Driven through
AT-SPI on a private Xvfb display, as test_main_window.py is.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import csv
import io
import os
import shutil
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402

ARGS = None
BAD_DATA = "Некорректные данные в таблице!"
SAVED = "Данные из таблицы успешно записаны в файл!"
BOM = b"\xef\xbb\xbf"
HEADERS = ["  №", "  ФИО", " Начало", " Конец", " Кол-во часов", " Начислено"]
# The program reads its regional settings from these; no glibc locale needs to be generated for Qt.
RUSSIAN = {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8", "LANGUAGE": "ru"}
ENGLISH = {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8", "LANGUAGE": "en"}
PROGRAM_ENV = {
    "TZ": "UTC",
    "QT_QPA_PLATFORM": "xcb",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_ACCESSIBILITY": "1",
}


def read_records(path):
    """(number, name) of every 64-byte record of a timesheet file."""
    with open(path, "rb") as f:
        data = f.read()
    return [(number, name[:length].decode("cp1251"))
            for number, length, name in (struct.unpack_from("<iB20s", data, offset)
                                         for offset in range(0, len(data) - len(data) % 64, 64))]


class CsvAndSavesThroughAtSpi(desktop.OnDesktop):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="timesheet-csv-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = None

    def start(self, settings):
        """The program under the given regional settings, its window active."""
        from window import MainWindow

        if self.program is not None:
            self.leave()
        self.program = desktop.Program([ARGS.program], dict(PROGRAM_ENV, **settings))
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.window.activate(self.window.label("Заголовок окна"))
        self.record_count = self.window.label("Количество записей в базе")
        self.timesheet = self.window.grid("Ведомость")

    def leave(self):
        self.window.press(self.window.button("Выход"))
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.leave()

    def wait_text(self, acc, text, what):
        desktop.wait_until(lambda: acc.name == text, lambda: "%s to show %r (it shows %r)" % (what, text, acc.name))

    def choose_file(self, caption, dialog_title, path):
        import pyatspi

        from window import KEY_RETURN

        self.window.press(self.window.button(caption))
        dialog = self.window.wait_for_top_level(
            lambda w: w.name == dialog_title and w.getState().contains(pyatspi.STATE_SHOWING),
            "a file dialog titled %r after %r" % (dialog_title, caption))
        name_box = self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a)
            and a.getState().contains(pyatspi.STATE_SHOWING),
            "the file name box of the dialog", root=dialog)
        self.window.put_text(name_box, path)
        self.window.key(KEY_RETURN)
        self.window.wait_until_gone(dialog, "the file dialog to close after Return")

    def open_file(self, path):
        self.choose_file("Открыть файл", "Открыть файл ведомости.", path)

    def save_file(self, path):
        self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", path)

    def message_box(self):
        """The message box that is open now: the box, its texts and its one button."""
        import pyatspi

        box = self.window.wait_for_top_level(
            lambda w: w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and w.name != desktop.TITLE
            and w.getState().contains(pyatspi.STATE_SHOWING), "a message box")
        texts = [a.name for a in pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
                 if a.name]
        return box, texts, pyatspi.findDescendant(box, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)

    def answer_box(self, text):
        box, texts, ok = self.message_box()
        self.assertEqual(texts, [text])
        self.window.press(ok)
        self.window.wait_until_gone(box, "the message box %r to close after OK" % text)

    def type_into_cell(self, row, col, text):
        """Opens the cell's editor, types text a character at a time as a person types it, and leaves the
        editor with Return."""
        from window import KEY_A, KEY_F2, KEY_RETURN

        self.window.make_current(self.timesheet, row, col)
        self.window.key(KEY_F2)
        self.window.ctrl_key(KEY_A)  # F2 keeps the text, the cursor at its end: type over all of it
        for ch in text:
            self.window.type_text(ch)
            time.sleep(0.012)
        self.window.key(KEY_RETURN)
        desktop.wait_until(lambda: self.timesheet.cell(row, col) == text,
                           lambda: "cell (%d, %d) to hold %r (it holds %r)" % (row, col, text,
                                                                              self.timesheet.cell(row, col)))

    def selected_cells(self):
        import pyatspi

        return [(r, c) for r in range(1, self.timesheet.data_rows() + 1) for c in range(1, 6)
                if self.timesheet.cell_object(r, c).getState().contains(pyatspi.STATE_SELECTED)]

    def progress_windows(self):
        import pyatspi

        return [w for w in self.window.top_levels()
                if w.getState().contains(pyatspi.STATE_SHOWING) and pyatspi.findDescendant(
                    w, lambda a: a.getRole() == pyatspi.ROLE_PROGRESS_BAR) is not None]

    # --- the flows ----------------------------------------------------------------------------------------

    def test_csvSavedUnderEnglishSettings_opensUnderRussianOnes_intoSixColumns(self):
        table = os.path.join(self.folder, "timesheet.csv")
        self.start(ENGLISH)
        self.open_file(os.path.join(ARGS.fixtures, "three-records.dat"))
        self.wait_text(self.record_count, "3", "Label4 after the open")
        english = self.timesheet.rows()
        self.assertEqual(english[0][2], "11/3/2011 9:00:00 AM")  # the English form, so the test means something
        self.save_file(table)
        self.answer_box(SAVED)
        with open(table, "rb") as f:
            data = f.read()
        # A byte order mark, then ',' between the fields: the decimal separator is a point.
        self.assertTrue(data.startswith(BOM + "  №,  ФИО,".encode()), data[:40])
        self.assertEqual(list(csv.reader(io.StringIO(data[3:].decode(), newline=""))), [HEADERS] + english)

        self.start(RUSSIAN)
        self.open_file(table)
        # Processing cannot read the English dates under Russian settings: its message, the cells as they came.
        self.answer_box(BAD_DATA)
        self.wait_text(self.record_count, "3", "Label4 after the open under Russian settings")
        self.assertEqual(self.timesheet.rows(), english)

    def test_formulaNames_savedBehindAnApostrophe_comeBackAsTyped(self):
        source = os.path.join(self.folder, "guarded.csv")
        # As a save writes them: three names behind the guard's apostrophe, one of them a typed apostrophe
        # before '=', and one apostrophe that no guard put there; the ends before the starts make hours negative.
        rows = [["1", "'=1+2", "03.11.2011 10:30:00", "03.11.2011 09:00:00", "", ""],
                ["2", "''=1", "03.11.2011 09:00:00", "03.11.2011 10:00:00", "", ""],
                ["3", "'@x", "03.11.2011 09:00:00", "03.11.2011 10:00:00", "", ""],
                ["4", "'Brien", "03.11.2011 09:00:00", "03.11.2011 10:00:00", "", ""]]
        with open(source, "wb") as f:
            f.write(BOM + "\r\n".join(";".join(r) for r in [HEADERS] + rows).encode() + b"\r\n")
        self.start(RUSSIAN)
        self.open_file(source)
        self.wait_text(self.record_count, "4", "Label4 after the open")
        shown = self.timesheet.rows()
        self.assertEqual([r[1] for r in shown], ["=1+2", "'=1", "@x", "'Brien"])
        self.assertEqual(shown[0][4:], ["-1,50", "-18000"])

        # A formula typed as a person types it; the ';' in it asks for quotes too.
        self.type_into_cell(4, 1, "=SUM(1;2)")
        saved = os.path.join(self.folder, "saved.csv")
        self.save_file(saved)
        self.answer_box(SAVED)
        with open(saved, "rb") as f:
            data = f.read()
        lines = data[3:].decode().split("\r\n")
        self.assertEqual(lines[1:], ["1;'=1+2;03.11.2011 10:30:00;03.11.2011 09:00:00;-1,50;-18000",
                                     "2;''=1;03.11.2011 09:00:00;03.11.2011 10:00:00;1,00;12000",
                                     "3;'@x;03.11.2011 09:00:00;03.11.2011 10:00:00;1,00;12000",
                                     "4;\"'=SUM(1;2)\";03.11.2011 09:00:00;03.11.2011 10:00:00;1,00;12000", ""])

        self.window.press(self.window.button("Очистить таблицы"))
        self.wait_text(self.record_count, "1", "Label4 after clearing")
        self.open_file(saved)
        self.wait_text(self.record_count, "4", "Label4 after opening the saved table")
        self.assertEqual([r[1] for r in self.timesheet.rows()], ["=1+2", "'=1", "@x", "=SUM(1;2)"])

    def test_saveWithANameWindows1251Lacks_failsItsRowOverIt_noProgressWindow(self):
        self.start(RUSSIAN)
        self.open_file(os.path.join(ARGS.fixtures, "three-records.dat"))
        self.wait_text(self.record_count, "3", "Label4 after the open")
        self.type_into_cell(2, 1, "Müller")
        self.window.make_current(self.timesheet, 3, 4)
        saved = os.path.join(self.folder, "three.dat")
        self.save_file(saved)
        box, texts, ok = self.message_box()
        self.assertEqual(texts, [BAD_DATA])
        # The user reads the box for a while: the row's name is the current cell, and no progress comes up.
        desktop.wait_until(lambda: self.selected_cells() == [(2, 1)],
                           lambda: "the bad name (2, 1) to be the current cell (selected: %r)" % self.selected_cells())
        time.sleep(1.5)
        self.assertEqual(self.progress_windows(), [])
        self.window.press(ok)
        self.window.wait_until_gone(box, "the bad row's box to close after OK")
        self.answer_box("В файл записано строк: 2 из 3. Строки с некорректными данными пропущены: 1.")
        self.assertEqual(self.progress_windows(), [])
        self.assertEqual(read_records(saved), [(1, "Иванов И.И."), (3, "Сидорова А.Б.")])

        # A CSV table keeps every character.
        table = os.path.join(self.folder, "three.csv")
        self.save_file(table)
        self.answer_box(SAVED)
        with open(table, "rb") as f:
            self.assertIn("\r\n2;Müller;".encode(), f.read())

    def test_payPastTheRangeOfADouble_writesTheHoursThenStops(self):
        import pyatspi

        self.start(RUSSIAN)
        self.open_file(os.path.join(ARGS.fixtures, "three-records.dat"))
        self.wait_text(self.record_count, "3", "Label4 after the open")
        self.type_into_cell(1, 3, "03.11.2011 11:00:00")  # two hours: at 1E308 an hour, past the range
        rate = self.window.find(lambda a: a.getRole() == pyatspi.ROLE_TEXT and a.name == "Тариф",
                                "the rate box")
        self.window.replace_text(rate, "1E308")
        self.window.press(self.window.button("Обработка"))
        self.answer_box(BAD_DATA)
        self.assertEqual(self.timesheet.row(1)[4:], ["2,00", "102000"])
        desktop.wait_until(lambda: self.selected_cells() == [(1, 5)],
                           lambda: "the pay (1, 5) to be the current cell (selected: %r)" % self.selected_cells())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    parser.add_argument("--fixtures", required=True, help="folder of the .dat files the flows open")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
