#!/usr/bin/env python3
"""Nothing is kept between runs: the real program, with a home folder of its own, opens a timesheet, saves it
as a timesheet file and as a CSV table and prints it to a PDF file, each through Qt's real dialog, and leaves;
its home folder then holds nothing at all. Driven through AT-SPI on a private Xvfb display, as
test_main_window.py is.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cups  # noqa: E402
import desktop  # noqa: E402

ARGS = None
SAVED = "Данные из таблицы успешно записаны в файл!"
QUEUE = "Office"
PDF_FILE_PPD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "printing", "tests", "data",
                            "pdf-file.ppd")
PROGRAM_ENV = desktop.RUSSIAN_PROGRAM_ENV


def entries_below(folder):
    """Every file and folder below folder, as paths relative to it."""
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder) for name in dirs + files]
    return sorted(found)


class NothingKeptBetweenRuns(desktop.OnDesktop):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cups = None
        cls.cups_missing = cups.missing_pieces()
        if not cls.cups_missing:
            cls.cups = cups.PrivateCups()
            try:
                cls.cups.start()
                cls.cups.add_queue(QUEUE, PDF_FILE_PPD)
                os.environ["CUPS_SERVER"] = cls.cups.socket
            except Exception as e:
                cls.cups.stop()
                cls.cups = None
                cls.cups_missing = [str(e)]

    @classmethod
    def tearDownClass(cls):
        if cls.cups:
            cls.cups.stop()
        super().tearDownClass()

    def start(self, home):
        """The program with home as its home folder, the user's folders of the XDG rules below it."""
        from window import MainWindow

        env = dict(PROGRAM_ENV, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"))
        self.program = desktop.Program([ARGS.program], env)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.window.activate(self.window.label("Заголовок окна"))

    def leave(self):
        self.window.press(self.window.button("Выход"))
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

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

    def save_through_dialog(self, path):
        import pyatspi

        self.choose_file("Сохранить файл", "Сохранить таблицу-ведомость в файл", path)
        box = self.window.wait_for_top_level(
            lambda w: w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and w.name != desktop.TITLE, "a message box")
        texts = [a.name for a in pyatspi.findAllDescendants(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
                 if a.name]
        self.assertEqual(texts, [SAVED])
        self.window.press(pyatspi.findDescendant(box, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        self.window.wait_until_gone(box, "the message box to close after OK")
        desktop.wait_until(lambda: os.path.getsize(path) > 0, "the saved file at " + path)

    def print_to_pdf_file(self, pdf):
        import pyatspi

        showing = lambda a: a.getState().contains(pyatspi.STATE_SHOWING)  # noqa: E731
        self.window.press(self.window.button("Печать"))
        dialog = self.window.wait_for_top_level(
            lambda w: w.getRole() == pyatspi.ROLE_DIALOG and w.name == "Печать" and showing(w),
            "the print dialog after \"Печать\"")
        printers = self.window.find(lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and a.name == QUEUE,
                                    "the printer box on %r" % QUEUE, root=dialog)
        to_file = self.window.find(lambda a: a.getRole() == pyatspi.ROLE_LIST_ITEM and a.name == "Печать в файл (PDF)",
                                   "\"Печать в файл (PDF)\" among the printers", root=printers)
        self.window.click(printers)
        desktop.wait_until(lambda: showing(to_file.parent), "the list of printers to open")
        self.window.click(to_file)
        desktop.wait_until(lambda: printers.name == to_file.name,
                           lambda: "the printer box to show %r (it shows %r)" % (to_file.name, printers.name))
        self.window.put_text(self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a) and showing(a),
            "the output file box", root=printers.parent), pdf)
        self.window.press(self.window.find(
            lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Печать", "the dialog's print button",
            root=dialog))
        self.window.wait_until_gone(dialog, "the print dialog to close after its print button")
        desktop.wait_until(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, "a PDF file at " + pdf)

    def test_openSaveBothTypesAndPrint_throughTheDialogs_leaveTheHomeFolderEmpty(self):
        if self.cups_missing:
            if os.environ.get("CI") == "true":
                self.fail("CI=true, but no private CUPS scheduler can run: " + "; ".join(self.cups_missing))
            self.skipTest("no private CUPS scheduler: " + "; ".join(self.cups_missing))
        home = tempfile.mkdtemp(prefix="timesheet-home-")
        self.addCleanup(shutil.rmtree, home, True)
        out = tempfile.mkdtemp(prefix="timesheet-files-")
        self.addCleanup(shutil.rmtree, out, True)

        self.start(home)
        selection_count = self.window.label("Количество записей в выборке")
        self.choose_file("Открыть файл", "Открыть файл ведомости.", os.path.join(ARGS.fixtures, "three-records.dat"))
        desktop.wait_until(lambda: selection_count.name == "2", "Label7 to show 2 after the open")
        self.save_through_dialog(os.path.join(out, "ведомость.dat"))
        self.save_through_dialog(os.path.join(out, "ведомость.csv"))
        self.print_to_pdf_file(os.path.join(out, "ведомость.pdf"))
        self.leave()
        self.assertEqual(entries_below(home), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    parser.add_argument("--fixtures", required=True, help="folder of the .dat files the flows open")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
