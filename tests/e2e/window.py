"""The main window as AT-SPI shows it to a screen reader: controls found by role and accessible name
(or description, for the labels whose name is the value they show), and the user's mouse and keyboard
synthesised through the AT-SPI registry."""

import pyatspi

from desktop import OPEN_TITLE, TITLE, wait_until

KEY_F2 = 0xFFBF
KEY_F9 = 0xFFC6
KEY_RETURN = 0xFF0D
KEY_END = 0xFF57
KEY_BACKSPACE = 0xFF08
KEY_HOME = 0xFF50
KEY_DELETE = 0xFFFF
KEY_A = 0x61
KEY_Q = 0x71
KEY_Y = 0x79
KEY_Z = 0x7A
CONTROL_MASK = 1 << 2


def _children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def _extents(acc):
    return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def describe(acc, depth=0, limit=400):
    """The accessible tree below acc as indented 'role "name" [description]' lines, tables in brief."""
    lines = []

    def walk(a, d):
        if a is None or len(lines) >= limit:
            return
        desc = " [%s]" % a.description if a.description else ""
        lines.append("%s%s %r%s" % ("  " * d, a.getRoleName(), a.name, desc))
        if a.getRole() == pyatspi.ROLE_TABLE:
            try:
                t = a.queryTable()
                lines.append("%s  (%d rows x %d columns)" % ("  " * d, t.nRows, t.nColumns))
            except NotImplementedError:
                lines.append("%s  (no Table interface)" % ("  " * d))
            return
        for c in _children(a):
            walk(c, d + 1)

    walk(acc, depth)
    return "\n".join(lines)


class Grid:
    """One of the two string grids: data row r (from 1) and column c (0 = the number) as the user reads
    them; column 0 is the row header, the header row the column headers."""

    def __init__(self, acc):
        self.acc = acc

    @property
    def table(self):
        return self.acc.queryTable()

    def data_rows(self):
        return self.table.nRows

    def header(self, col):
        if col == 0:
            return None
        h = self.table.getColumnHeader(col - 1)
        return h.name if h is not None else None

    def cell_object(self, row, col):
        t = self.table
        return t.getRowHeader(row - 1) if col == 0 else t.getAccessibleAt(row - 1, col - 1)

    def cell(self, row, col):
        obj = self.cell_object(row, col)
        return obj.name if obj is not None else None

    def row(self, row):
        return [self.cell(row, c) for c in range(6)]

    def rows(self):
        return [self.row(r) for r in range(1, self.data_rows() + 1)]


class MainWindow:
    def __init__(self, app, frame):
        self.app, self.frame = app, frame

    @classmethod
    def of(cls, program):
        """The program's main window once it shows."""
        app = program.application()
        frame = wait_until(
            lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                          if w.name == TITLE and w.getState().contains(pyatspi.STATE_SHOWING)), None),
            lambda: "a window titled %r among %r" % (TITLE, [app.getChildAtIndex(i).name
                                                            for i in range(app.childCount)]))
        return cls(app, frame)

    # --- finding ---------------------------------------------------------------------------------------

    def find(self, predicate, what, root=None, timeout=10.0):
        root = root or self.frame
        return wait_until(lambda: pyatspi.findDescendant(root, predicate), what, timeout)

    def button(self, caption):
        return self.find(lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == caption,
                         "a button named %r" % caption)

    def label(self, description):
        """A label whose name is what it shows, found by its accessible description."""
        return self.find(lambda a: a.getRole() == pyatspi.ROLE_LABEL and a.description == description,
                         "a label described as %r" % description)

    def grid(self, name):
        acc = self.find(lambda a: a.getRole() == pyatspi.ROLE_TABLE and a.name == name, "a table named %r" % name)
        return Grid(acc)

    def top_levels(self):
        return _children(self.app)

    def wait_for_top_level(self, predicate, what, timeout=10.0):
        return wait_until(lambda: next((w for w in self.top_levels() if predicate(w)), None), what, timeout)

    def wait_until_gone(self, window, what, timeout=10.0):
        def gone():
            try:
                return window not in self.top_levels() or not window.getState().contains(pyatspi.STATE_SHOWING)
            except Exception:
                return True

        wait_until(gone, what, timeout)

    # --- acting, as a user -------------------------------------------------------------------------------

    def activate(self, heading):
        """Clicks the window's heading label and waits until the window is active. Xvfb runs no window
        manager to activate a new window, and keys sent while the first click activates it are lost."""
        self.click(heading)
        wait_until(lambda: self.frame.getState().contains(pyatspi.STATE_ACTIVE), "the window to become active")

    @staticmethod
    def press(button):
        """Presses a button through its AT-SPI action, as a screen reader's 'activate' does."""
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        index = names.index("Press") if "Press" in names else 0
        action.doAction(index)

    @staticmethod
    def click(acc):
        e = _extents(acc)
        if e.width <= 0 or e.height <= 0:
            raise AssertionError("%s %r has no place on the screen" % (acc.getRoleName(), acc.name))
        pyatspi.Registry.generateMouseEvent(e.x + e.width // 2, e.y + e.height // 2, "b1c")

    @staticmethod
    def type_text(text):
        pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)

    @staticmethod
    def key(keysym):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)

    @staticmethod
    def ctrl_key(keysym):
        """The key with Ctrl held, on the same road as typed keys, so it arrives after them."""
        pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
        try:
            pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        finally:
            pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)

    def make_current(self, grid, row, col):
        """Makes a cell the current one with the keyboard in its grid, and waits for it: a press through
        AT-SPI travels on another road than the X click and could overtake it.

        Where it is current but the keyboard is elsewhere, a neighbour is clicked first, so that the wait
        sees the focus move (test_typing.py clicks the current cell itself and types at once)."""
        focused = lambda a: a.getState().contains(pyatspi.STATE_FOCUSED)  # noqa: E731
        if focused(grid.cell_object(row, col)):
            if focused(grid.acc):
                return
            self.make_current(grid, row, col + 1 if col < 5 else col - 1)
        self.click(grid.cell_object(row, col))
        wait_until(lambda: focused(grid.cell_object(row, col)) and focused(grid.acc),
                   "cell (%d, %d) to become the current cell" % (row, col))

    def replace_text(self, box, text):
        """Clicks into an edit box, erases what it holds with End and Backspace and types text."""
        self.click(box)
        wait_until(lambda: box.getState().contains(pyatspi.STATE_FOCUSED), "%r to take the focus" % box.name)
        self.key(KEY_END)
        for _ in range(box.queryText().characterCount):
            self.key(KEY_BACKSPACE)
        self.type_text(text)
        wait_until(lambda: box.queryText().getText(0, -1) == text,
                   lambda: "%r to hold %r (it holds %r)" % (box.name, text, box.queryText().getText(0, -1)))

    def put_text(self, box, text):
        """Clicks into an edit box and puts text into it in one change, as pasting does (or a screen
        reader's 'set text'); for a file dialog's name box, where typing is not reliable under load.

        Typing a path passes through the file's name without its suffix, which with the dialog's default
        suffix names the file: Qt's dialog then selects it and, when at that instant its box is not the
        focus widget (for moments under load, while the completer's popup comes and goes), writes the
        bare name into the box, and the rest of the typing lands after it ("three-records.dat.dat").
        One change never opens the completer, and the box holds the whole path at once."""
        self.click(box)
        focused = lambda: box.getState().contains(pyatspi.STATE_FOCUSED)  # noqa: E731
        wait_until(focused, "%r to take the focus" % box.name)
        box.queryEditableText().setTextContents(text)
        wait_until(lambda: focused() and box.queryText().getText(0, -1) == text,
                   lambda: "%r to hold %r with the focus (it holds %r, focused: %s)"
                   % (box.name, text, box.queryText().getText(0, -1), focused()))

    def open_through_dialog(self, open_button, path):
        """Presses "Открыть файл", puts path into the dialog's name box and accepts it: the open begins."""
        self.press(open_button)
        dialog = self.wait_for_top_level(
            lambda w: w.name == OPEN_TITLE and w.getState().contains(pyatspi.STATE_SHOWING), "the open dialog")
        name_box = self.find(
            lambda a: a.getRole() == pyatspi.ROLE_TEXT and "EditableText" in pyatspi.listInterfaces(a)
            and a.getState().contains(pyatspi.STATE_SHOWING),
            "the file name box of the dialog", root=dialog)
        self.put_text(name_box, path)
        self.key(KEY_RETURN)
        self.wait_until_gone(dialog, "the open dialog to close after Return")

    def edit_cell(self, grid, row, col, text):
        """Clicks the cell, opens its editor with F2, selects its text with Ctrl+A and types text over it
        (F2 keeps the text, the cursor at its end); the editor is left open, so what the cell then holds is
        what the editor committed while typing."""
        self.make_current(grid, row, col)
        self.key(KEY_F2)
        self.ctrl_key(KEY_A)
        self.type_text(text)
        wait_until(lambda: grid.cell(row, col) == text,
                   lambda: "cell (%d, %d) to hold %r while its editor is open (it holds %r)"
                   % (row, col, text, grid.cell(row, col)))
