#!/usr/bin/env python3
"""The file whose table is open, opened again through the real window: its rows show as they did, and the window
keeps answering the screen reader meanwhile. Driven through AT-SPI on a private Xvfb display, as
test_main_window.py is.

Exit code 77 (skipped) when a piece of the stack is missing, the reason printed; under CI=true that fails."""

import argparse
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402

ARGS = None
RECORDS = int(os.environ.get("E2E_RECORDS", "300000"))


class ReopenThroughAtSpi(desktop.OnDesktop):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.big = os.path.join(cls.desktop.tmp, "ведомость.csv")
        desktop.write_numbered_records(cls.big, RECORDS)

    def setUp(self):
        from window import MainWindow

        self.program = desktop.Program([ARGS.program], desktop.RUSSIAN_PROGRAM_ENV)
        self.program.__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.window = MainWindow.of(self.program)
        self.title = self.window.label("Заголовок окна")
        self.window.activate(self.title)
        self.record_count = self.window.label("Количество записей в базе")
        self.timesheet = self.window.grid("Ведомость")
        self.buttons = {caption: self.window.button(caption) for caption in ("Открыть файл", "Выход")}

    def tearDown(self):
        self.window.press(self.buttons["Выход"])
        self.assertEqual(self.program.exit_code(), 0, "exit code after \"Выход\"; its output:\n" + self.program.log())

    def open_through_dialog(self, path):
        self.window.open_through_dialog(self.buttons["Открыть файл"], path)

    def test_openedFileOpenedAgain_showsTheSameRows(self):
        sampled = (1, RECORDS // 2, RECORDS)
        expected = [[str(i), desktop.worker_name(i), "03.11.2011 09:00:00", "03.11.2011 17:30:00"] for i in sampled]
        shown = lambda: [self.timesheet.row(row)[:4] for row in sampled]  # noqa: E731
        # The count shows before the open has ended (processing follows), and a cell read while the views
        # take in the new table may come back empty: the rows are waited for, and a wrong table times out.
        self.open_through_dialog(self.big)
        desktop.wait_until(lambda: self.record_count.name == str(RECORDS), "the record count after the open", 120)
        desktop.wait_until(lambda: shown() == expected, lambda: "the file's rows (shown: %r)" % shown(), 120)

        # The screen reader asks the window its title every 20 ms while the same file opens again.
        gaps, stop = [], threading.Event()

        def probe():
            last = time.monotonic()
            while not stop.is_set():
                self.title.name  # noqa: B018
                now = time.monotonic()
                gaps.append(now - last)
                last = now
                time.sleep(0.02)

        self.open_through_dialog(self.big)
        prober = threading.Thread(target=probe)
        prober.start()
        try:
            time.sleep(2.0)
            desktop.wait_until(lambda: self.record_count.name == str(RECORDS) and shown() == expected,
                               lambda: "the same rows after the second open (shown: %r, count %s)"
                               % (shown(), self.record_count.name), 120)
        finally:
            stop.set()
            prober.join()
        print("longest wait for the window's answer: %.0f ms" % (1000 * max(gaps)), file=sys.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the timesheet binary")
    ARGS, rest = parser.parse_known_args()
    return desktop.run_flows(rest)


if __name__ == "__main__":
    sys.exit(main())
