#!/usr/bin/env python3
"""End-to-end flows through the accessibility stack: the installed-style binary runs on a private Xvfb
display with its own D-Bus session and AT-SPI bus, and is driven only from outside, by accessible names
and roles, synthesised clicks and keystrokes, as a screen reader user works it.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import configparser
import csv
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cups  # noqa: E402
import desktop  # noqa: E402

ARGS = None
BAD_DATA = "Некорректные данные в таблице!"
SAVED = "Данные из таблицы успешно записаны в файл!"
EMPTY_ROW = ["1", "", "", "", "", ""]
DATE_TIME_TEXT = re.compile(r"\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?")  # dd.MM.yyyy [HH:mm:ss]
CLOCK_TEXT = re.compile(r"\d\d:\d\d:\d\d")  # the Russian long time form, HH:mm:ss
QUEUE = "Office"
PDF_FILE_PPD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "printing", "tests", "data",
                            "pdf-file.ppd")

# The program reads its regional settings from these; no glibc locale needs to be generated for Qt.
PROGRAM_ENV = desktop.RUSSIAN_PROGRAM_ENV


def read_records(path):
    """(number, name, start, end, hours, accrued) of every 64-byte record of a timesheet file."""
    with open(path, "rb") as f:
        data = f.read()
    records = []
    for offset in range(0, len(data) - len(data) % 64, 64):
        number, length, name, _, start, end, hours, accrued = struct.unpack_from("<iB20s7sdddd", data, offset)
        records.append((number, name[:length].decode("cp1251"), start, end, hours, accrued))
    return records, len(data)


def write_records(path, count):
    """A timesheet file of count records, each a Thursday's 9:00 to 17:30 shift of record number i."""
    name = "Иванов".encode("cp1251")
    record = lambda i: struct.pack("<iB20s7sdddd", i, len(name), name, b"", 40850.375, 40850.729166666664, 0.0, 0.0)
    with open(path, "wb") as f:
        f.write(b"".join(record(i) for i in range(1, count + 1)))


def built_with_asan(program):
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


class Tmpfs:
    """A small tmpfs mounted on a fresh folder (root only), so that a save can meet a really full disk."""

    def __init__(self, folder, size):
        self.folder = folder
        os.mkdir(folder)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,nosuid,nodev" % size, "tmpfs", folder],
                              capture_output=True, text=True)
        self.error = None if done.returncode == 0 else done.stderr.strip() or "mount failed"

    def unmount(self):
        if self.error is None:
            subprocess.run(["umount", "-l", self.folder], check=False)

    def free(self):
        st = os.statvfs(self.folder)
        return st.f_bavail * st.f_frsize

    def leave_free(self, keep):
        """Takes all free space but keep bytes with a file of zeros (tmpfs counts whole pages)."""
        filler = os.path.join(self.folder, "filler")
        if os.path.exists(filler):
            os.unlink(filler)
        with open(filler, "wb") as f:
            f.write(bytes(self.free() - keep))
        return self.free() == keep


# Flows that start the program as the launcher does when a file manager opens this fixture with it.
LAUNCHED_WITH = {
    "test_launcherWithFile_opensItOnceTheWindowShows": "three-records.dat",
    "test_saveAsCsvThenOpenIt_throughTheFileDialogs_givesTheSameTable": "three-records.dat",
}
# Flows that start the program with its address space limited to 4 GiB, so that what it refuses for want of
# memory does not hang on the machine's memory (not under ASan, whose shadow memory needs terabytes).
ADDRESS_SPACE_LIMITED = {"test_openWhatCannotBeOpened_refusedInRussian_tablesKept"}
THREE_RECORDS = [
    ["1", "Иванов И.И.", "03.11.2011 09:00:00", "03.11.2011 17:30:00", "8,50", "102000"],
    ["2", "Петров П.П.", "05.11.2011 10:00:00", "05.11.2011 14:15:00", "4,25", "51000"],
    ["3", "Сидорова А.Б.", "06.11.2011 22:00:00", "07.11.2011 02:00:00", "4,00", "48000"],
]


def launcher_command(launcher, program, path):
    """The launcher's Exec line for one file: its program replaced by the one under test, %f by path."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(launcher, encoding="utf-8") as f:
        parser.read_file(f)
    words = parser["Desktop Entry"]["Exec"].split()
    if "%f" not in words:
        raise AssertionError("the launcher passes no file: Exec=%s" % " ".join(words))
    return [program] + [path if w == "%f" else w for w in words[1:]]


def take_screenshot(display, extents, path):
    """The window's part of the screen as PNG (xwd, xwdtopnm, pamcut, pnmtopng)."""
    tools = ("xwd", "xwdtopnm", "pamcut", "pnmtopng")
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("no screenshot: missing %s (packages x11-apps, netpbm)" % ", ".join(missing))
        return False
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True, check=True).stdout
    pnm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, check=True).stdout
    cut = subprocess.run(["pamcut", "-left", str(extents.x), "-top", str(extents.y), "-width", str(extents.width),
                          "-height", str(extents.height)], input=pnm, capture_output=True, check=True).stdout
    png = subprocess.run(["pnmtopng", "-compression", "9"], input=cut, capture_output=True, check=True).stdout
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)
    return True


class MainWindowThroughAtSpi(desktop.OnDesktop):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # One printer, the test's own, for every program started here (the desktop drops CUPS_SERVER again).
        cls.cups = None
        cls.cups_missing = cups.missing_pieces()
        if not cls.cups_missing:
            cls.cups = cups.PrivateCups()
            try:
                cls.cups.start()
                cls.cups.add_queue(QUEUE, PDF_FILE_PPD)
                os.environ["CUPS_SERVER"] = cls.cups.socket
            except Exception as e:  # the printing flow says why; the others go on without a printer
                cls.cups.stop()
                cls.cups = None
                cls.cups_missing = [str(e)]

    @classmethod
    def tearDownClass(cls):
        if cls.cups:
            cls.cups.stop()
        super().tearDownClass()

    def setUp(self):
        from window import MainWindow

        launched_with = LAUNCHED_WITH.get(self._testMethodName)
        argv = ([ARGS.program] if launched_with is None else
                launcher_command(ARGS.launcher, ARGS.program, os.path.join(ARGS.fixtures, launched_with)))
        self.address_space_limited = (self._testMethodName in ADDRESS_SPACE_LIMITED
                                      and not built_with_asan(ARGS.program) and shutil.which("prlimit"))
        if self.address_space_limited:
            argv = ["prlimit", "--as=%d" % (4 << 30), "--"] + argv  # prlimit runs the program in its own place
        self.program = desktop.Program(argv, PROGRAM_ENV)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.window.activate(self.window.label("Заголовок окна"))
        self.record_count = self.window.label("Количество записей в базе")
        self.selection_count = self.window.label("Количество записей в выборке")
        self.timesheet = self.window.grid("Ведомость")
        self.selection = self.window.grid("Выборка")

    def tearDown(self):
        # Leave as a user does (unless the flow left already), and check that the program then ends by
        # itself, cleanly (under the sanitizers a leak or an error at exit shows here as a non-zero code).
        if not getattr(self, "left", False):
            self.window.press(self.window.button("Выход"))
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

    def wait_text(self, acc, text, what):
        desktop.wait_until(lambda: acc.name == text, lambda: "%s to show %r (it shows %r)" % (what, text, acc.name))

    def wait_for_clock(self):
        clock = self.window.label("Текущее время")
        desktop.wait_until(lambda: CLOCK_TEXT.fullmatch(clock.name),
                           lambda: "Label8 to tick (it shows %r)" % clock.name, timeout=5)
        return clock.name

    def screenshot(self):
        """The first flow that ends with both tables filled leaves the window's picture (the README's)."""
        import pyatspi

        cls = type(self)
        if not ARGS.screenshot or getattr(cls, "screenshot_taken", False):
            return
        self.wait_for_clock()
        extents = self.window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        cls.screenshot_taken = take_screenshot(self.desktop.display, extents, ARGS.screenshot)
        if cls.screenshot_taken:
            print("screenshot: " + ARGS.screenshot)

    def choose_file(self, caption, dialog_title, path):
        """Presses the button, puts path into the file name box of the file dialog that opens and
        accepts it with Return."""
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

    def message_box(self):
        """The message box that is open now: its text and its one button."""
        import pyatspi

        box = self.window.wait_for_top_level(
            lambda w: w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and w.name != desktop.TITLE,
            "a message box")
        texts = [a.name for a in pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
                 if a.name]
        buttons = pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        return box, texts, buttons

    # --- the flows ----------------------------------------------------------------------------------------

    def test_start_showsHeadersOneNumberedRowAndCountOne(self):
        self.assertEqual(self.record_count.name, "1")
        self.assertEqual(self.selection_count.name, "...")
        for grid in (self.timesheet, self.selection):
            self.assertEqual([(grid.header(c) or "").strip() for c in range(1, 6)],
                             ["ФИО", "Начало", "Конец", "Кол-во часов", "Начислено"])
            self.assertEqual(grid.rows(), [EMPTY_ROW])

    def test_clock_showsTheTimeAndTicks(self):
        first = self.wait_for_clock()
        clock = self.window.label("Текущее время")
        desktop.wait_until(lambda: clock.name != first, "the clock's next tick", timeout=3)

    def test_controls_haveAccessibleNamesAndRoles(self):
        import pyatspi

        from window import describe

        # The window's own controls; the calendar's inner parts are Qt's and are left out here.
        self.assertEqual(self.window.frame.getRole(), pyatspi.ROLE_FRAME)
        controls = [self.window.frame.getChildAtIndex(i) for i in range(self.window.frame.childCount)]
        unnamed = [a.getRoleName() for a in controls if not a.name and not a.description]
        self.assertEqual(unnamed, [], "controls with neither name nor description:\n" + describe(self.window.frame))
        self.assertEqual(sorted(a.getRoleName() for a in controls),
                         sorted(["label"] * 8 + ["text", "table", "table", "table"] + ["push button"] * 9))
        captions = ["Добавить строку", "Удалить строку", "Очистить таблицы", "Открыть файл", "Сохранить файл",
                    "Обработка", "Печать", "Выход", "Дату и случайное время в таблицу"]
        for caption in captions:
            self.window.button(caption)
        rate = self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a),
            "the rate box (an editable text)")
        self.assertTrue(rate.name, "the rate box has no accessible name")
        self.assertEqual(rate.queryText().getText(0, -1), "12000")
        calendar = self.window.find(lambda a: a.name == "Календарь", "the calendar")
        self.assertGreater(calendar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width, 0)

    @unittest.skipUnless(shutil.which("xdotool"), "xdotool not found (package xdotool)")
    def test_sizedBelowTheDesignSize_theWindowTakesItBack(self):
        import pyatspi

        # No window manager here keeps the minimum size hint, so the X server gives the window what is asked.
        subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.program.proc.pid), "",
                        "windowsize", "%@", "500", "400"], check=True)
        component = self.window.frame.queryComponent()
        desktop.wait_until(lambda: (lambda e: e.width >= 776 and e.height >= 606)(
            component.getExtents(pyatspi.DESKTOP_COORDS)),
            lambda: "the window back at 776 x 606 at least (it is %r)"
            % (component.getExtents(pyatspi.DESKTOP_COORDS),), timeout=5)

    def test_addRow_numbersTheNewRowAndShowsTheCount(self):
        add = self.window.button("Добавить строку")
        self.window.press(add)
        self.wait_text(self.record_count, "2", "Label4")
        self.window.press(add)
        self.wait_text(self.record_count, "3", "Label4")
        self.assertEqual([self.timesheet.cell(r, 0) for r in (1, 2, 3)], ["1", "2", "3"])
        self.assertEqual(self.timesheet.row(3), ["3", "", "", "", "", ""])

    def test_deleteRow_onTheRowClicked_movesTheRowsBelowUp(self):
        add = self.window.button("Добавить строку")
        self.window.press(add)  # Qt animates an accessible press: one click per press, 100 ms later
        self.wait_text(self.record_count, "2", "Label4")
        self.window.press(add)
        self.wait_text(self.record_count, "3", "Label4")
        for row, name in ((1, "Anna"), (2, "Boris"), (3, "Vera")):
            self.window.edit_cell(self.timesheet, row, 1, name)
        self.window.make_current(self.timesheet, 2, 3)
        self.window.press(self.window.button("Удалить строку"))
        self.wait_text(self.record_count, "2", "Label4")
        self.assertEqual(self.timesheet.rows(), [["1", "Anna", "", "", "", ""], ["2", "Vera", "", "", "", ""]])

    def test_deleteRow_ctrlZBringsItBack_ctrlYDeletesItAgain(self):
        from window import KEY_RETURN, KEY_Y, KEY_Z

        self.window.press(self.window.button("Добавить строку"))
        self.wait_text(self.record_count, "2", "Label4")
        self.window.edit_cell(self.timesheet, 2, 1, "Boris")
        self.window.key(KEY_RETURN)  # the editor closes: its typing is one step
        self.window.make_current(self.timesheet, 1, 3)
        self.window.press(self.window.button("Удалить строку"))
        self.wait_text(self.record_count, "1", "Label4")
        self.assertEqual(self.timesheet.rows(), [["1", "Boris", "", "", "", ""]])
        self.window.ctrl_key(KEY_Z)  # from the grid, where no text editor has the keyboard
        self.wait_text(self.record_count, "2", "Label4")
        self.assertEqual(self.timesheet.rows(), [EMPTY_ROW, ["2", "Boris", "", "", "", ""]])
        self.window.ctrl_key(KEY_Y)
        self.wait_text(self.record_count, "1", "Label4")
        self.assertEqual(self.timesheet.rows(), [["1", "Boris", "", "", "", ""]])

    def test_dateWithRandomTime_writesTheCalendarsDateIntoTheCurrentCell(self):
        self.window.make_current(self.timesheet, 1, 1)  # any column takes it, the name column too
        self.window.press(self.window.button("Дату и случайное время в таблицу"))
        desktop.wait_until(lambda: DATE_TIME_TEXT.fullmatch(self.timesheet.cell(1, 1) or ""),
                           lambda: "a date-time text in cell (1, 1) (it holds %r)" % self.timesheet.cell(1, 1))

    def test_ctrlDeleteInTheRateBox_deletesTheNumberNotARow(self):
        import pyatspi

        from window import KEY_DELETE, KEY_HOME

        add = self.window.button("Добавить строку")
        self.window.press(add)
        self.wait_text(self.record_count, "2", "Label4")
        self.window.press(add)
        self.wait_text(self.record_count, "3", "Label4")
        rate = self.window.find(lambda a: a.name == "Тариф", "the rate box")
        self.window.click(rate)
        desktop.wait_until(lambda: rate.getState().contains(pyatspi.STATE_FOCUSED), "the rate box to take the focus")
        self.window.key(KEY_HOME)
        self.window.ctrl_key(KEY_DELETE)
        desktop.wait_until(lambda: rate.queryText().getText(0, -1) == "",
                           lambda: "Ctrl+Delete to delete the rate (it holds %r)" % rate.queryText().getText(0, -1))
        self.assertEqual(self.record_count.name, "3")
        self.assertEqual(self.timesheet.data_rows(), 3)

    def test_digitsTypedIntoTheCalendar_ctrlQAtOnce_exitsCleanly(self):
        import pyatspi

        from window import KEY_Q

        # Digits typed into the days open Qt's date editor, which keeps them for 1.5 s; Ctrl+Q, on the
        # same road as the digits, ends the program while it is still open.
        days = self.window.find(lambda a: a.name == "Дни месяца", "the calendar's days")
        self.window.click(days)
        desktop.wait_until(lambda: days.getState().contains(pyatspi.STATE_FOCUSED),
                           "the calendar's days to take the focus")
        self.window.type_text("15")
        self.window.ctrl_key(KEY_Q)
        self.left = True
        # tearDown checks the exit code.

    def test_typedSaturdayShift_processing_showsHoursPayAndDoublePaySelection(self):
        self.window.edit_cell(self.timesheet, 1, 2, "05.11.2011 9:00")
        # The end's editor stays open: the button must see what was typed without a commit key.
        self.window.edit_cell(self.timesheet, 1, 3, "05.11.2011 17:30")
        self.window.press(self.window.button("Обработка"))
        self.wait_text(self.selection_count, "1", "Label7")
        self.assertEqual(self.timesheet.cell(1, 4), "8,50")
        self.assertEqual(self.timesheet.cell(1, 5), "102000")
        self.assertEqual(self.selection.rows(), [["1", "", "05.11.2011 9:00", "05.11.2011 17:30", "8,50", "204000"]])
        self.screenshot()

    def test_typedRate_f9Key_processesAtThatRate(self):
        from window import KEY_F9

        rate = self.window.find(lambda a: a.name == "Тариф", "the rate box")
        self.window.replace_text(rate, "100")
        self.window.edit_cell(self.timesheet, 1, 2, "06.11.2011 22:00")
        self.window.edit_cell(self.timesheet, 1, 3, "07.11.2011 2:15")
        self.window.key(KEY_F9)  # the shortcut works while the cell's editor has the keyboard
        self.wait_text(self.selection_count, "1", "Label7")
        self.assertEqual(self.timesheet.row(1), ["1", "", "06.11.2011 22:00", "07.11.2011 2:15", "4,25", "425"])
        self.assertEqual(self.selection.cell(1, 5), "850")

    def test_openFixtureThenSaveThroughFileDialogs_writesItsRecordsWithThePayShown(self):
        fixture = os.path.join(ARGS.fixtures, "three-records.dat")
        self.choose_file("Открыть файл", "Открыть файл ведомости.", fixture)
        self.wait_text(self.selection_count, "2", "Label7")
        saved = os.path.join(self.desktop.tmp, "saved.dat")
        self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", saved)
        box, texts, buttons = self.message_box()
        self.assertEqual(texts, [SAVED])
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")

        records, size = read_records(saved)
        self.assertEqual(size, 3 * 64)
        originals, _ = read_records(fixture)
        for got, original, pay in zip(records, originals, ((8.5, 102000), (4.25, 51000), (4.0, 48000))):
            self.assertEqual(got[:2], original[:2])  # number, and the Cyrillic name back in Windows-1251
            self.assertAlmostEqual(got[2], original[2], delta=1e-8)  # read back from "dd.MM.yyyy HH:mm:ss"
            self.assertAlmostEqual(got[3], original[3], delta=1e-8)
            self.assertEqual(got[4:], pay)  # hours and pay as processing showed them, not the file's zeros

        # Saving over the file asks nothing: the next box is the success message again.
        self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", saved)
        box, texts, buttons = self.message_box()
        self.assertEqual(texts, [SAVED])
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")
        self.assertEqual(read_records(saved), (records, size))

        self.window.press(self.window.button("Очистить таблицы"))
        self.wait_text(self.selection_count, "...", "Label7 after clearing")
        self.assertEqual(self.timesheet.rows(), [EMPTY_ROW])
        self.choose_file("Открыть файл", "Открыть файл ведомости.", saved)
        self.wait_text(self.selection_count, "2", "Label7 after opening the saved file")
        self.assertEqual([row[1] for row in self.timesheet.rows()], ["Иванов И.И.", "Петров П.П.", "Сидорова А.Б."])

    def test_openEmptyFileThenTypeIntoItsRow_rowBecomesRecordOneAndIsSaved(self):
        empty = os.path.join(self.desktop.tmp, "empty.dat")
        open(empty, "wb").close()
        self.choose_file("Открыть файл", "Открыть файл ведомости.", empty)
        self.wait_text(self.record_count, "0", "Label4 after opening an empty file")
        self.assertEqual(self.timesheet.rows(), [EMPTY_ROW])
        self.window.edit_cell(self.timesheet, 1, 1, "Ivanov")
        self.wait_text(self.record_count, "1", "Label4 once the row is typed into")
        self.window.edit_cell(self.timesheet, 1, 2, "05.11.2011 9:00")
        self.window.edit_cell(self.timesheet, 1, 3, "05.11.2011 17:30")
        self.window.press(self.window.button("Обработка"))
        self.wait_text(self.selection_count, "1", "Label7")
        self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", empty)
        box, texts, buttons = self.message_box()
        self.assertEqual(texts, [SAVED])
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")
        records, size = read_records(empty)
        self.assertEqual(size, 64)
        self.assertEqual((records[0][:2], records[0][4:]), ((1, "Ivanov"), (8.5, 102000)))

    def test_openMissingFile_showsFileNotFoundAndKeepsTheTables(self):
        self.window.edit_cell(self.timesheet, 1, 1, "Ivanov")
        self.choose_file("Открыть файл", "Открыть файл ведомости.", os.path.join(self.desktop.tmp, "missing.dat"))
        box, texts, buttons = self.message_box()
        self.assertEqual(texts, ["File not found."])
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")
        self.assertEqual(self.timesheet.rows(), [["1", "Ivanov", "", "", "", ""]])
        self.assertEqual(self.record_count.name, "1")

    def close_box(self):
        """Closes the message box that is open with OK (before anything is checked, so that a failure leaves
        no box behind for the next step); returns its texts."""
        box, texts, buttons = self.message_box()
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")
        return texts

    def close_box_with(self, expected):
        """The message box that is open shows expected and closes with OK; no other box follows it."""
        self.assertEqual(self.close_box(), [expected])
        time.sleep(0.5)
        self.assertEqual([w.name for w in self.window.top_levels() if w.name != desktop.TITLE], [],
                         "another window after %r" % expected)

    def test_openWhatCannotBeOpened_refusedInRussian_tablesKept(self):
        from window import KEY_RETURN

        tmp = self.desktop.tmp
        fifo = os.path.join(tmp, "канал.dat")
        os.mkfifo(fifo)
        zeros = os.path.join(tmp, "нули.dat")
        os.symlink("/dev/zero", zeros)
        cases = [
            (fifo, "Нельзя открыть «%s»: это не файл, а именованный канал (FIFO). Ведомость открывается только из "
                   "обычного файла." % fifo),
            (zeros, "Нельзя открыть «%s»: это не файл, а устройство. Ведомость открывается только из обычного "
                    "файла." % zeros),
        ]
        too_large = "Файл слишком велик для памяти компьютера: %s (записей: %d) займут в таблице около "
        too_large_csv = "Файл слишком велик для памяти компьютера: %s займут при чтении около "
        for size, text in (((1 << 40), "1,0 ТБ"), ((4 << 30) + 64, "4,0 ГБ")):
            for suffix in ("dat", "csv"):
                path = os.path.join(tmp, "sparse-%d.%s" % (size, suffix))
                with open(path, "wb") as f:
                    f.truncate(size)
                cases.append((path, too_large % (text, size // 64) if suffix == "dat" else too_large_csv % text))
        self.window.edit_cell(self.timesheet, 1, 1, "Ivanov")
        self.window.key(KEY_RETURN)
        for path, expected in cases:
            with self.subTest(os.path.basename(path)):
                if "-%d." % ((4 << 30) + 64) in path and not self.address_space_limited:
                    self.skipTest("under ASan the program runs with no limit, and this machine may have room")
                self.choose_file("Открыть файл", "Открыть файл ведомости.", path)
                texts = self.close_box()
                self.assertEqual(len(texts), 1, texts)
                self.assertTrue(texts[0].startswith(expected), texts[0])
                if expected.startswith("Файл"):
                    self.assertTrue(texts[0].endswith("Таблицы не изменены."), texts[0])
                self.assertEqual(self.timesheet.rows(), [["1", "Ivanov", "", "", "", ""]])
                self.assertEqual(self.record_count.name, "1")
        # The window still works.
        self.window.press(self.window.button("Добавить строку"))
        self.wait_text(self.record_count, "2", "Label4 after the refusals")

    def test_saveOntoAFullDisk_keepsTheOldFileByteForByte_saysDiskWriteError(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root (CI runs as root)")
        disk = Tmpfs(os.path.join(self.desktop.tmp, "disk"), 256 * 1024)
        self.addCleanup(disk.unmount)
        if disk.error:
            self.skipTest("cannot mount a tmpfs: " + disk.error)
        target = os.path.join(disk.folder, "ведомость.dat")
        write_records(target, 500)
        with open(target, "rb") as f:
            old = f.read()
        page = os.statvfs(disk.folder).f_frsize
        # The last write, whether below any buffer or the partial block after whole ones, is the one that fails.
        for count in (1, 255, 1100):
            with self.subTest(records=count):
                source = os.path.join(self.desktop.tmp, "records-%d.dat" % count)
                write_records(source, count)
                self.choose_file("Открыть файл", "Открыть файл ведомости.", source)
                self.wait_text(self.record_count, str(count), "Label4 after opening %d records" % count)
                needed = -(-count * 64 // page)
                self.assertTrue(disk.leave_free((needed - 1) * page), "free: %d" % disk.free())
                entries, free = sorted(os.listdir(disk.folder)), disk.free()
                self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", target)
                self.close_box_with("Disk write error.")
                with open(target, "rb") as f:
                    self.assertTrue(f.read() == old, "the old file changed")
                self.assertEqual(sorted(os.listdir(disk.folder)), entries)  # nothing left beside it
                self.assertEqual(disk.free(), free)

    def test_processingBadData_showsMessageBox_okClosesItAndTheWindowGoesOn(self):
        self.window.press(self.window.button("Обработка"))
        box, texts, buttons = self.message_box()
        self.assertEqual(texts, [BAD_DATA])
        self.assertEqual(box.name, os.path.basename(ARGS.program), "a message box is titled with the program's name")
        self.assertEqual(len(buttons), 1, [b.name for b in buttons])
        self.assertIn(buttons[0].name, ("OK", "ОК"))
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")
        self.assertEqual(self.selection_count.name, "...")
        self.window.press(self.window.button("Добавить строку"))
        self.wait_text(self.record_count, "2", "Label4 after the message box")

    def test_openFixtureThroughFileDialog_showsRowsRecomputedAndWeekendSelection(self):
        self.choose_file("Открыть файл", "Открыть файл ведомости.", os.path.join(ARGS.fixtures, "three-records.dat"))
        self.wait_text(self.record_count, "3", "Label4")
        self.wait_text(self.selection_count, "2", "Label7")
        self.assertEqual(self.timesheet.rows(), [
            ["1", "Иванов И.И.", "03.11.2011 09:00:00", "03.11.2011 17:30:00", "8,50", "102000"],
            ["2", "Петров П.П.", "05.11.2011 10:00:00", "05.11.2011 14:15:00", "4,25", "51000"],
            ["3", "Сидорова А.Б.", "06.11.2011 22:00:00", "07.11.2011 02:00:00", "4,00", "48000"],
        ])
        self.assertEqual(self.selection.rows(), [
            ["2", "Петров П.П.", "05.11.2011 10:00:00", "05.11.2011 14:15:00", "4,25", "102000"],
            ["3", "Сидорова А.Б.", "06.11.2011 22:00:00", "07.11.2011 02:00:00", "4,00", "96000"],
        ])
        self.screenshot()

    def test_printToPdfFileThroughThePrintDialog_writesTheWholeReport(self):
        """"Print to File (PDF)" stands beside the printer; the report lands in the file, in columns where its
        blanks put them, and the printer gets no job. The dialog offers no range of pages."""
        import pyatspi

        if self.cups_missing:
            if os.environ.get("CI") == "true":
                self.fail("CI=true, but no private CUPS scheduler can run: " + "; ".join(self.cups_missing))
            self.skipTest("no private CUPS scheduler: " + "; ".join(self.cups_missing))
        self.choose_file("Открыть файл", "Открыть файл ведомости.", os.path.join(ARGS.fixtures, "three-records.dat"))
        self.wait_text(self.selection_count, "2", "Label7")

        self.window.press(self.window.button("Печать"))
        showing = lambda a: a.getState().contains(pyatspi.STATE_SHOWING)  # noqa: E731
        dialog = self.window.wait_for_top_level(
            lambda w: w.getRole() == pyatspi.ROLE_DIALOG and w.name == "Печать" and showing(w),
            "the print dialog after \"Печать\"")
        self.window.press(self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Параметры >>", "the options button",
            root=dialog))
        self.window.find(lambda a: a.getRole() == pyatspi.ROLE_PANEL and a.name == "Настройки вывода" and showing(a),
                         "the copies among the options", root=dialog)
        self.assertIsNone(pyatspi.findDescendant(
            dialog, lambda a: a.getRole() == pyatspi.ROLE_RADIO_BUTTON and a.name == "Все" and showing(a)),
            "the options offer a range of pages")

        printers = self.window.find(lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and a.name == QUEUE,
                                    "the printer box on %r" % QUEUE, root=dialog)
        to_file = self.window.find(lambda a: a.getRole() == pyatspi.ROLE_LIST_ITEM and a.name == "Печать в файл (PDF)",
                                   "\"Печать в файл (PDF)\" among the printers", root=printers)
        self.window.click(printers)
        desktop.wait_until(lambda: showing(to_file.parent), "the list of printers to open")
        self.window.click(to_file)
        desktop.wait_until(lambda: printers.name == to_file.name,
                           lambda: "the printer box to show %r (it shows %r)" % (to_file.name, printers.name))
        pdf = os.path.join(self.desktop.tmp, "ведомость.pdf")
        self.window.put_text(self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a) and showing(a),
            "the output file box", root=printers.parent), pdf)
        self.window.press(self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Печать", "the dialog's print button",
            root=dialog))
        self.window.wait_until_gone(dialog, "the print dialog to close after its print button")

        def layout():
            done = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True)
            return done.returncode == 0 and [line.rstrip() for line in done.stdout.splitlines() if line.strip()]

        lines = desktop.wait_until(layout, "a PDF file at " + pdf)
        header = "№ ФИО Начало Конец Кол-во часов Начислено"
        self.assertEqual([" ".join(line.split()) for line in lines], [
            "Ведомость почасовой оплаты труда.",
            "Тариф оплаты за 1 час (руб/час): 12000",
            header,
            "1 Иванов И.И. 03.11.2011 09:00:00 03.11.2011 17:30:00 8,50 102000",
            "2 Петров П.П. 05.11.2011 10:00:00 05.11.2011 14:15:00 4,25 51000",
            "3 Сидорова А.Б. 06.11.2011 22:00:00 07.11.2011 02:00:00 4,00 48000",
            "Выборка записей: начало работы в субботу, или воскресенье (оплата по двойному тарифу):",
            header,
            "2 Петров П.П. 05.11.2011 10:00:00 05.11.2011 14:15:00 4,25 102000",
            "3 Сидорова А.Б. 06.11.2011 22:00:00 07.11.2011 02:00:00 4,00 96000",
        ])
        # Names of one length, not of one width in a proportional font: their rows agree column by column.
        cell_starts = lambda line: [m.start() for m in re.finditer(r"\S+(?: \S+)*", line)]  # noqa: E731
        self.assertEqual(cell_starts(lines[3])[:5], cell_starts(lines[4])[:5])
        self.assertEqual(self.cups.jobs(), [])

    def test_launcherWithFile_opensItOnceTheWindowShows(self):
        self.wait_text(self.record_count, "3", "Label4")
        self.wait_text(self.selection_count, "2", "Label7")
        self.assertEqual(self.timesheet.rows(), THREE_RECORDS)
        self.assertEqual([row[0] for row in self.selection.rows()], ["2", "3"])

    def test_saveAsCsvThenOpenIt_throughTheFileDialogs_givesTheSameTable(self):
        self.wait_text(self.selection_count, "2", "Label7")
        table = os.path.join(self.desktop.tmp, "ведомость.csv")
        self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", table)
        box, texts, buttons = self.message_box()
        self.assertEqual(texts, [SAVED])
        self.window.press(buttons[0])
        self.window.wait_until_gone(box, "the message box to close after OK")
        with open(table, "rb") as f:
            data = f.read()
        # UTF-8 with its byte order mark, CR LF, ';' under Russian settings: the header row and the three rows as
        # shown.
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline=""), delimiter=";"))
        self.assertEqual(rows, [["  №", "  ФИО", " Начало", " Конец", " Кол-во часов", " Начислено"]] + THREE_RECORDS)
        self.assertTrue(data.endswith(b"48000\r\n"))

        self.window.press(self.window.button("Очистить таблицы"))
        self.wait_text(self.selection_count, "...", "Label7 after clearing")
        self.choose_file("Открыть файл", "Открыть файл ведомости.", table)
        self.wait_text(self.selection_count, "2", "Label7 after opening the CSV table")
        self.assertEqual(self.record_count.name, "3")
        self.assertEqual(self.timesheet.rows(), THREE_RECORDS)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    parser.add_argument("--fixtures", required=True, help="folder of the .dat files the flows open")
    parser.add_argument("--launcher", required=True, help="the desktop launcher, whose Exec line opens a file")
    parser.add_argument("--screenshot", help="where to write a PNG of the window after opening the fixture")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
