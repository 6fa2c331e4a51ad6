// The main window through its controls, offscreen, with a fixed clock, scripted random source and dialogs.
#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "support/TestSettings.h"

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "report/LineChannel.h"
#include "report/PrintCommand.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/EditorKeys.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::RegionalSettings;
using testsupport::FixedClock;
using testsupport::ScriptedDialogs;
using testsupport::ScriptedRandom;
using ui::TForm1;

namespace {

// A random source whose draws fail, to make a command throw from inside the window.
class ThrowingRandom final : public platform::RandomSource
{
public:
    // Accepts the seed in silence, because the window seeds its source while it is being built; a
    // throw here would stop the test before there was a window to look at.
    void seed(std::uint64_t) override {}
    // Runs throwIt in place of a draw. The 0 is returned only if throwIt comes back without
    // throwing.
    int next(int) override
    {
        throwIt();
        return 0;
    }
    // Must be set before the first draw: calling an empty std::function throws
    // std::bad_function_call, which would then stand in for the error under test.
    std::function<void()> throwIt;
};

// A print dialog that is accepted, with a channel that counts the lines printed.
class CountingChannel final : public report::LineChannel
{
public:
    explicit CountingChannel(int* lines) : m_lines(lines) {}
    void open() override {}
    // Counts calls and ignores the text, so a blank line counts the same as a full one.
    void writeLine(QStringView) override { ++*m_lines; }
    void close() override {}

private:
    // Not owned. It points at a counter in the test, which reads it once the printing is over.
    int* m_lines;
};
class AcceptedPrintDialog final : public report::PrintDialog
{
public:
    explicit AcceptedPrintDialog(int* lines) : m_lines(lines) {}
    // Each call makes a new channel on the same counter, so the lines of several prints would add
    // up in one number.
    std::unique_ptr<report::LineChannel> execute() override { return std::make_unique<CountingChannel>(m_lines); }

private:
    int* m_lines;
};

// The expected texts in most tests, such as "14.07.2003 09:05:00" and "8,50", hold only under
// these default settings. Tests that need others assign `settings` themselves.
RegionalSettings dayMonthYear()
{
    return RegionalSettings{};
} // dd.MM.yyyy, 24 h, ',' decimals

} // namespace

// Tests one TForm1 at a time. Qt Test calls init() before every test function and again for every
// row of its data table, and cleanup() after it, so each run gets a new window over freshly reset
// fakes. A slot whose name ends in _data fills the table for the slot of the same name without the
// ending. Tests act through the form's own controls and keys, then read the result from the
// tables, the labels and what the fakes have recorded.
class TestForm1 : public QObject
{
    Q_OBJECT

private:
    // The fakes are handed to the form and go on being used by it: a test sets the clock or pushes
    // a number after construction and the form sees it. They are declared before `form`, so they
    // are destroyed after it.
    FixedClock clock;
    ScriptedRandom random;
    ScriptedDialogs dialogs;
    // The form reads this through a lambda. Tests that change it while the window exists send a
    // LocaleChange event next, which makes the form take the new values.
    RegionalSettings settings;
    // Counted up by the cancelled print dialog through a pointer; commandSeen() takes a value
    // above zero as proof that printing was asked for.
    int printDialogsShown = 0;
    // Declared last so that it goes first on destruction, while the clock, random source and
    // dialogs it uses still exist.
    std::unique_ptr<TForm1> form;

    // Builds the window on the given random source and the shared fakes. A second call within a
    // test replaces the window: the new one is complete before the assignment destroys the old
    // one, so references taken from the old form must not be used afterwards.
    void makeForm(platform::RandomSource& source)
    {
        form = std::make_unique<TForm1>(ui::FormServices{clock, source, dialogs, [this] { return settings; },
                                                         testsupport::cancelledPrint(&printDialogsShown),
                                                         &ui::makeProgressDialog, &ui::makeProgressDialog});
    }
    // Shows the window and waits until it is both exposed and active. Tests that send keys or ask
    // for QApplication::focusWidget() need this, since an inactive window has no application
    // focus. QVERIFY returns from this helper alone, so after a failed wait the calling test still
    // runs on with the failure recorded.
    void showForm()
    {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Types text as key presses into whatever has the focus (the first into `widget`), Cyrillic included:
    // QTest::keyClicks takes ASCII only.
    static void typeText(QWidget* widget, const QString& text)
    {
        // One character at a time, since the target can change on the way.
        for (const QChar ch : text) {
            // The character travels in the event's text, with Key_unknown as the key, so a letter
            // that has no Qt key code can be sent as well. Click means a press and a release.
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            // The first key typed into a grid opens a cell editor that takes the focus. Typing
            // "Петров" sends "П" to the grid and "етров" to the editor; without this step the grid
            // would get all six letters.
            if (QApplication::focusWidget())
                widget = QApplication::focusWidget();
        }
    }
    // Fetched from the form at each use, so it follows a form that a test has replaced.
    timesheet::TextGridModel& records() { return form->timesheet().records(); }
    timesheet::TextGridModel& selection() { return form->timesheet().selection(); }
    // Opens the in-place editor on a data cell and returns it.
    QLineEdit* editCell(int col, int row)
    {
        // Cells are counted with the header row and column as number 0, whereas the view's model
        // holds data cells only. Cell (3, 1) is therefore index row 0, column 2.
        const QModelIndex index = form->StringGrid1->model()->index(row - 1, col - 1);
        form->StringGrid1->setCurrentIndex(index);
        form->StringGrid1->edit(index);
        // The view's delegate makes the editor a child of the viewport. The result is null if no
        // editor opened, which callers check before using it.
        return form->StringGrid1->viewport()->findChild<QLineEdit*>();
    }

    // Three records, the second on a Saturday, processed; the history starts here.
    void fillThreeRecords()
    {
        timesheet::Timesheet& sheet = form->timesheet();
        // Four grid rows are the header and three records.
        records().setGridRowCount(4);
        // Row 1, filled from column 0 on: number, name, start, end. The hours and pay columns are
        // left for processing to fill.
        records().setRowCells(1, 0, {u"1", u"Иванов", u"14.12.2026 09:00:00", u"14.12.2026 17:30:00"});
        records().setRowCells(2, 0, {u"2", u"Петров", u"19.12.2026 10:00:00", u"19.12.2026 12:00:00"});
        records().setRowCells(3, 0, {u"3", u"Сидоров", u"15.12.2026 08:00:00", u"15.12.2026 09:00:00"});
        // The record count is kept apart from the number of grid rows, so both have to be set, and
        // to matching values: 3 records, 4 rows.
        sheet.setRecordCount(3);
        // The first processing runs at 100 per hour: 8.5 hours give Иванов 850.
        form->Edit1->setText(u"100"_s);
        form->Button6->click();
        // The box now holds 250 but the tables still show pay at 100. A later processing thus has
        // something to change, 850 becoming 2125, which the undo tests depend on.
        form->Edit1->setText(u"250"_s);
        sheet.undoStack().clear();
    }
    // A snapshot of what a command can change on screen: both tables, the two record counts and
    // the current cell. Comparing snapshots taken before and after shows whether undo and redo
    // restore all of it. The rate box is not part of it.
    struct Shown
    {
        QList<QStringList> grid1, grid2;
        QString label4, label7;
        // Empty when the grid has no current cell.
        std::optional<timesheet::CellPos> current;
        bool operator==(const Shown& o) const
        {
            return grid1 == o.grid1 && grid2 == o.grid2 && label4 == o.label4 && label7 == o.label7 &&
                   current == o.current;
        }
    };
    // Copies the texts of a table row by row, header row and number column included, so a changed
    // heading or a row number left wrong makes two snapshots differ.
    static QList<QStringList> texts(const timesheet::TextGridModel& grid)
    {
        QList<QStringList> rows;
        for (int r = 0; r < grid.gridRowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < timesheet::GridColumnCount; ++c)
                row << grid.cell(c, r);
            rows << row;
        }
        return rows;
    }
    Shown shown()
    {
        return {texts(records()), texts(selection()), form->Label4->text(), form->Label7->text(),
                form->StringGrid1->currentCell()};
    }

private slots:
    // Resets every fake before the window is built, because the constructor already uses them: it
    // seeds the random source from the clock and puts the calendar on the clock's day. Resetting
    // after makeForm() would wipe the recorded seed.
    void init()
    {
        clock.set(testsupport::FixedClockDefault); // 14.07.2003 10:30:15, a day no real run has
        // Assigned in place, which drops the seeds, ranges and pushed numbers of the run before.
        random = ScriptedRandom();
        dialogs = ScriptedDialogs();
        settings = dayMonthYear();
        printDialogsShown = 0;
        makeForm(random);
    }
    // Runs after a failed test too, so no window is alive when init() assigns new values to the
    // fakes that it used.
    void cleanup() { form.reset(); }

    // Checks the window straight after construction, before anything is shown or clicked. Both
    // tables start as a header row and one empty record numbered 1.
    void startState_textsAndTables()
    {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Пример к ЛР10. Обработка данных в формате дата\\время."));
        QCOMPARE(form->Edit1->text(), QStringLiteral("12000"));
        QCOMPARE(form->Label4->text(), QStringLiteral("1"));
        QCOMPARE(form->Label7->text(), QStringLiteral("..."));
        QCOMPARE(form->Label8->text(), QStringLiteral("..."));
        for (timesheet::TextGridModel* grid : {&records(), &selection()}) {
            QCOMPARE(grid->gridRowCount(), 2);
            QCOMPARE(grid->cell(0, 0), QStringLiteral("  №"));
            QCOMPARE(grid->cell(1, 0), QStringLiteral("  ФИО"));
            QCOMPARE(grid->cell(5, 0), QStringLiteral(" Начислено"));
            QCOMPARE(grid->cell(0, 1), QStringLiteral("1"));
        }
        // One row here against two in gridRowCount(): the view's model gives the header row out as
        // header data.
        QCOMPARE(form->StringGrid1->model()->rowCount(), 1);
        // Section 3 is grid column 4, since the number column is not a section of the horizontal
        // header.
        QCOMPARE(form->StringGrid1->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral(" Кол-во часов"));
        QCOMPARE(form->StringGrid1->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(dialogs.errors.isEmpty());
    }

    void startState_seedsFromClockAndSetsCalendarToday()
    {
        // Exactly one seed, equal to the clock's milliseconds. A second seeding or a use of the
        // real time would change the list.
        QCOMPARE(random.seeds, QList<std::uint64_t>{std::uint64_t(clock.now().toMSecsSinceEpoch())});
        QCOMPARE(form->MonthCalendar1->selectedDate(), QDate(2003, 7, 14));
        QCOMPARE(form->calendarValue(), platform::encodeDate(2003, 7, 14));
        QCOMPARE(form->MonthCalendar1->dateTextFormat(QDate(2003, 7, 14)).fontWeight(), int(QFont::Bold));
        // Building the window draws no number, so numbers pushed by a test are still there for the
        // command it runs.
        QVERIFY(random.ranges.isEmpty());
    }

    void calendar_showsTodayBelowTheMonthAndGoesBackToIt()
    {
        showForm();
        auto* today = form->MonthCalendar1->findChild<QToolButton*>(QStringLiteral("todayButton"));
        QVERIFY(today);
        QVERIFY(today->isVisible());
        QCOMPARE(today->text(), QStringLiteral("Сегодня: 14.07.2003"));
        // The button has to end inside the calendar widget, or its lower edge would be cut off.
        QVERIFY(today->geometry().bottom() < form->MonthCalendar1->height());
        // Moves to another month and year first, so that the click must bring back both the
        // selected day and the page shown.
        form->MonthCalendar1->setSelectedDate(QDate(2027, 3, 1));
        today->click();
        QCOMPARE(form->MonthCalendar1->selectedDate(), QDate(2003, 7, 14));
        QCOMPARE(form->MonthCalendar1->monthShown(), 7);

        settings = testsettings::usLongYear();
        QEvent change(QEvent::LocaleChange);
        // sendEvent delivers the event before it returns, so the button's text can be compared at
        // once with no turn of the event loop.
        QApplication::sendEvent(form.get(), &change);
        QCOMPARE(today->text(), QStringLiteral("Сегодня: 7/14/2003"));
    }

    void startState_currentCellIsFirstDataCell()
    {
        const auto current = form->StringGrid1->currentCell();
        QVERIFY(current.has_value());
        // A position is column, then row, with 0 for the headers, which makes (1, 1) the first
        // data cell. The extra parentheses keep the comma in the braces from splitting the macro's
        // arguments.
        QCOMPARE(*current, (timesheet::CellPos{1, 1}));
        // QWidget::focusWidget() tells which child would get the focus, and so works here although
        // the window was never shown.
        QCOMPARE(form->focusWidget(), form->StringGrid1);
    }

    // Geometry is in pixels of the client area. The text column matters for buttons and line edits
    // only; the other controls leave it empty.
    void controls_atTheirPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Edit1") << "Edit1" << QRect(192, 27, 96, 21) << "12000";
        QTest::newRow("StringGrid1") << "StringGrid1" << QRect(8, 54, 569, 291) << "";
        QTest::newRow("StringGrid2") << "StringGrid2" << QRect(8, 400, 569, 161) << "";
        QTest::newRow("MonthCalendar1") << "MonthCalendar1" << QRect(575, 400, 191, 154) << "";
        QTest::newRow("Button1") << "Button1" << QRect(622, 56, 110, 25) << "Добавить строку";
        QTest::newRow("Button2") << "Button2" << QRect(622, 87, 110, 25) << "Удалить строку";
        QTest::newRow("Button3") << "Button3" << QRect(622, 120, 110, 25) << "Очистить таблицы";
        QTest::newRow("Button4") << "Button4" << QRect(622, 152, 110, 25) << "Открыть файл";
        QTest::newRow("Button5") << "Button5" << QRect(622, 183, 110, 25) << "Сохранить файл";
        QTest::newRow("Button6") << "Button6" << QRect(622, 216, 110, 25) << "Обработка";
        QTest::newRow("Button8") << "Button8" << QRect(624, 250, 108, 25) << "Печать";
        QTest::newRow("Button7") << "Button7" << QRect(622, 285, 110, 25) << "Выход";
        QTest::newRow("Button9") << "Button9" << QRect(560, 568, 208, 25) << "Дату и случайное время в таблицу";
    }
    // Shows the window first, as a child counts as visible only when its window is.
    void controls_atTheirPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        showForm();
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        // Being a direct child makes geometry() relative to the form, as in the table.
        QCOMPARE(widget->parentWidget(), form.get());
        QCOMPARE(widget->geometry(), geometry);
        QVERIFY(widget->isVisible());
        // The casts choose the check by the kind of control; a grid or the calendar passes through
        // both without a text comparison.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(edit->text(), text);
    }

    // Only position, text and font are listed. Width and height depend on the font found at run
    // time, so the test works them out from the size hint.
    void labels_atTheirPlacesSizedToText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Label1") << "Label1" << QPoint(16, 8) << "Ведомость почасовой оплаты труда." << 13 << true;
        QTest::newRow("Label2") << "Label2" << QPoint(16, 30) << "Тариф оплаты за 1 час (руб/час):" << 11 << false;
        QTest::newRow("Label3") << "Label3" << QPoint(16, 352) << "Количество записей в базе:" << 11 << false;
        QTest::newRow("Label4") << "Label4" << QPoint(168, 352) << "1" << 11 << false;
        QTest::newRow("Label5") << "Label5" << QPoint(16, 376)
                                << "Выборка записей: начало работы в субботу, или воскресенье (оплата по "
                                   "двойному тарифу):"
                                << 11 << false;
        QTest::newRow("Label8") << "Label8" << QPoint(652, 376) << "..." << 13 << true;
        QTest::newRow("Label6") << "Label6" << QPoint(16, 568) << "Количество записей в выборке: " << 11 << false;
        QTest::newRow("Label7") << "Label7" << QPoint(192, 568) << "..." << 11 << false;
    }
    void labels_atTheirPlacesSizedToText()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, position);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        auto* label = form->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->pos(), position);
        QCOMPARE(label->text(), text);
        // The width is exactly what the text asks for, with no spare room.
        QCOMPARE(label->width(), label->sizeHint().width());
        // A label is at least 13 pixels high, or 16 if bold, and higher when its font needs more.
        // A size hint of 14 makes a plain label 14 high, while a bold one stays at 16.
        QCOMPARE(label->height(), qMax(label->sizeHint().height(), bold ? 16 : 13));
        // Nothing of the text is clipped, descenders and capitals' accents included.
        const QRect ink = QFontMetrics(label->font()).boundingRect(label->text() + QStringLiteral("Ёру"));
        QVERIFY2(ink.height() <= label->height(), qPrintable(QString::number(ink.height())));
        // This is the family asked for, which QFont reports whether or not such a font is
        // installed.
        QCOMPARE(label->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QCOMPARE(label->font().bold(), bold);
    }

    // The count goes from 1 to 10 in nine clicks, so the text gains a digit and a label that kept
    // its first width would clip it.
    void labels_growWithTheirText()
    {
        const int narrow = form->Label4->width();
        for (int i = 0; i < 9; ++i)
            form->Button1->click();
        QCOMPARE(form->Label4->text(), QStringLiteral("10"));
        QVERIFY2(form->Label4->width() > narrow, "Label4 keeps the width of \"1\"");
        QCOMPARE(form->Label4->width(), form->Label4->sizeHint().width());
    }

    void window_clientAreaCentredOnDesktop()
    {
        QCOMPARE(form->size(), QSize(776, 606));
        const QRect desktop = form->screen()->availableGeometry();
        // One pixel of difference is allowed, because halving an odd leftover width or height has
        // to round one way.
        QVERIFY(qAbs(form->geometry().center().x() - desktop.center().x()) <= 1);
        QVERIFY(qAbs(form->geometry().center().y() - desktop.center().y()) <= 1);
        QVERIFY(form->isWindow());
        // The window may be enlarged by the user; the size it starts with is also the smallest it
        // can take.
        QVERIFY(!(form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
        QCOMPARE(form->minimumSize(), QSize(776, 606));
        QCOMPARE(form->backgroundRole(), QPalette::Button);
        QVERIFY(form->autoFillBackground());
    }

    // At 96 dots per inch 8 points are 8 × 96 / 72 = 10.67 pixels, which rounds to the 11 compared
    // here. The size is set in pixels, so it does not vary with the screen's resolution.
    void window_fontIsTahoma8pt()
    {
        QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->Button1->font().pixelSize(), 11);
        // The checks above look at the font requested and hold anywhere. Those below ask QFontInfo
        // for the font really used, which needs the font file, so they are skipped without it.
        if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
            QSKIP("fonts-wine is not installed: no Tahoma to resolve to");
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));
        QCOMPARE(QFontInfo(form->Label1->font()).family(), QStringLiteral("Tahoma"));
        QVERIFY(QFontInfo(form->Label1->font()).bold());
    }

    void tabOrder_followsTheForm()
    {
        // The order in which Tab must reach the controls. It differs from the order of the button
        // numbers: the calendar comes between Button7 and Button8.
        const QList<QWidget*> expected = {form->StringGrid1, form->Edit1,   form->StringGrid2,    form->Button1,
                                          form->Button2,     form->Button3, form->Button4,        form->Button5,
                                          form->Button6,     form->Button7, form->MonthCalendar1, form->Button8,
                                          form->Button9};
        // Walk the focus chain from the grid and note where each control (or its inner focus proxy) comes.
        QList<QWidget*> seen;
        QWidget* w = form->StringGrid1;
        // The focus chain is a ring, so the walk is limited to 200 steps; a control that Tab
        // cannot reach then shows up as a shorter list instead of an endless loop.
        for (int steps = 0; steps < 200 && seen.size() < expected.size(); ++steps, w = w->nextInFocusChain()) {
            // A control counts as reached when the chain comes to it or to a widget inside it that
            // accepts Tab, as composite controls such as the calendar have inner widgets in the
            // chain. It is noted once, at its first appearance.
            for (QWidget* c : expected)
                if ((w == c || c->isAncestorOf(w)) && !seen.contains(c) && (w->focusPolicy() & Qt::TabFocus))
                    seen.append(c);
        }
        QCOMPARE(seen, expected);
        for (QLabel* label : form->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }

    // Tab and Shift+Tab leave a grid for the next and previous control of the tab order, also from a cell
    // being edited; arrows stay in the grid.
    void tab_leavesTheGrid_data()
    {
        // `next` is the object name of the control that must have the focus afterwards. Shift+Tab
        // from the timesheet, the first in the order, goes round to the last, Button9.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("next");
        QTest::newRow("Tab from the timesheet") << "StringGrid1" << false << false << "Edit1";
        QTest::newRow("Shift+Tab from the timesheet") << "StringGrid1" << false << true << "Button9";
        QTest::newRow("Tab from a cell being edited") << "StringGrid1" << true << false << "Edit1";
        QTest::newRow("Shift+Tab from a cell being edited") << "StringGrid1" << true << true << "Button9";
        QTest::newRow("Tab from the selection") << "StringGrid2" << false << false << "Button1";
        QTest::newRow("Shift+Tab from the selection") << "StringGrid2" << false << true << "Edit1";
    }
    void tab_leavesTheGrid()
    {
        QFETCH(QString, grid);
        QFETCH(bool, editing);
        QFETCH(bool, backwards);
        QFETCH(QString, next);
        showForm();
        auto* view = form->findChild<ui::StringGrid*>(grid);
        QVERIFY(view);
        view->setFocus();
        // Starts one column to the left, so the Right key has to move the current cell to (3, 1)
        // and leave the focus in the grid.
        view->setCurrentCell({2, 1});
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentCell(), (std::optional<timesheet::CellPos>{{3, 1}}));
        QCOMPARE(QApplication::focusWidget(), view);
        if (editing) {
            QTest::keyClick(view, Qt::Key_F2);
            QLineEdit* editor = view->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor && editor->hasFocus());
            // Typed but not confirmed with Return: leaving with Tab must keep the text.
            QTest::keyClicks(editor, QStringLiteral("17:30"));
        }

        // Shift+Tab reaches a Qt widget as Key_Backtab with the Shift modifier, not as Key_Tab.
        if (backwards)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

        // Checked before the next line calls objectName() on it.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        // Tab moves the focus between controls; the grid's current cell must stay where it was.
        QCOMPARE(view->currentCell(), (std::optional<timesheet::CellPos>{{3, 1}}));
        if (editing) {
            QCOMPARE(records().cell(3, 1), QStringLiteral("17:30"));
            // The editor is closed from the event loop, hence the retries. It may be deleted or
            // merely hidden, and both count as closed.
            QTRY_VERIFY(!view->viewport()->findChild<QLineEdit*>() ||
                        !view->viewport()->findChild<QLineEdit*>()->isVisible());
        }
    }

    // The timer fires from the event loop, so the label still holds its first text until the test
    // starts to wait. The wait of 5 seconds covers several one-second ticks, so a slow machine
    // does not fail the test.
    void timer_showsClockTextAfterFirstTick()
    {
        QCOMPARE(form->Timer1->interval(), 1000);
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Label8->text(), QStringLiteral("..."));
        QTRY_COMPARE_WITH_TIMEOUT(form->Label8->text(), QStringLiteral("10:30:15"), 5000);
        // Hour, minute and second below ten show that each is padded to two digits: 9:05:07
        // becomes 09:05:07.
        clock.set(QDateTime(QDate(2003, 7, 14), QTime(9, 5, 7)));
        QTRY_COMPARE_WITH_TIMEOUT(form->Label8->text(), QStringLiteral("09:05:07"), 5000);
        // The label is resized along with its text; the "..." it started with is narrower than a
        // time.
        QCOMPARE(form->Label8->width(), form->Label8->sizeHint().width());
        QCOMPARE(form->Label8->height(), 16);
    }

    // The tables look alike but behave differently: the timesheet can be typed into and its
    // columns dragged wider, while the selection is read-only with fixed columns.
    void grids_lookAndEditing()
    {
        ui::StringGrid* g1 = form->StringGrid1;
        ui::StringGrid* g2 = form->StringGrid2;
        // With the row header of 64 the columns take 542 pixels in the first grid and 541 in the
        // second, which fits the grids' width of 569.
        const int widths1[] = {103, 112, 114, 81, 68};
        const int widths2[] = {102, 112, 115, 80, 68};
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(g1->columnWidth(c), widths1[c]);
            QCOMPARE(g2->columnWidth(c), widths2[c]);
        }
        for (ui::StringGrid* g : {g1, g2}) {
            QCOMPARE(g->verticalHeader()->width(), 64);
            QCOMPARE(g->horizontalHeader()->height(), 24);
            QCOMPARE(g->rowHeight(0), 24);
            // Rows keep their height in both grids; the user cannot drag them.
            QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
            QVERIFY(!g->horizontalHeader()->sectionsClickable());
            QVERIFY(!g->verticalHeader()->sectionsClickable());
            QCOMPARE(g->selectionMode(), QAbstractItemView::ContiguousSelection);
        }
        QCOMPARE(g1->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(g2->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // Any character key starts editing in the timesheet, which is what lets typeText() begin
        // on the grid itself.
        QVERIFY(g1->editTriggers() & QAbstractItemView::AnyKeyPressed);
        QCOMPARE(g2->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // A row header keeps room for every row it had: once a large table goes, the grid takes a new one, alike.
    void grids_rowHeaderAlikeAfterLargeTableGoes()
    {
        // Grows each table to 300 000 data rows and shrinks it to two. The large row header must
        // be replaced by a new one, and the new one must not be told apart from the first by
        // place, size or behaviour.
        showForm();
        for (ui::StringGrid* g : {form->StringGrid1, form->StringGrid2}) {
            const QRect place = g->verticalHeader()->geometry();
            {
                // The block ends the batch before processEvents() runs, so the view has been told
                // of the new rows by the time its pending work is done.
                timesheet::TextGridModel::BulkUpdate batch(g->gridModel(),
                                                           timesheet::TextGridModel::BulkUpdate::Signal::Reset);
                g->gridModel().setGridRowCount(300'001);
            }
            QApplication::processEvents();
            // A QPointer turns null when its object is deleted. That is how the test tells a
            // header that was replaced from one that was only given fewer sections.
            const QPointer<QHeaderView> large = g->verticalHeader();
            // One less than the 300 001 grid rows, as row 0 is the heading.
            QCOMPARE(large->count(), 300'000);
            {
                timesheet::TextGridModel::BulkUpdate batch(g->gridModel(),
                                                           timesheet::TextGridModel::BulkUpdate::Signal::Reset);
                g->gridModel().setGridRowCount(3);
            }
            QApplication::processEvents();
            QHeaderView* rows = g->verticalHeader();
            QVERIFY(large.isNull());
            QCOMPARE(rows->count(), 2);
            // Takes exactly the place noted before the table grew.
            QCOMPARE(rows->geometry(), place);
            QVERIFY(rows->isVisible());
            QCOMPARE(rows->width(), 64);
            QCOMPARE(g->rowHeight(1), 24);
            // These settings belong to the header object and do not pass to a new one by
            // themselves, so each must be set again when the header is replaced.
            QCOMPARE(rows->sectionResizeMode(0), QHeaderView::Fixed);
            QVERIFY(!rows->sectionsClickable());
            QCOMPARE(rows->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
            QCOMPARE(rows->model(), g->model());
        }
    }

    // Rows an undo took away keep their room in the row header for a redo, until another command runs.
    void grids_rowHeaderKeepsRoomForRedo()
    {
        showForm();
        timesheet::Timesheet& sheet = form->timesheet();
        {
            // Everything changed while this object lives becomes one undo step, and the block
            // closes it before the events run. The actionUndo trigger below takes back exactly
            // this change.
            const timesheet::Timesheet::ReplaceTablesStep open(sheet);
            records().setGridRowCount(300'001);
            sheet.setRecordCount(300'000);
        }
        QApplication::processEvents();
        const QPointer<QHeaderView> large = form->StringGrid1->verticalHeader();
        QCOMPARE(large->count(), 300'000);
        // Runs an action by its object name, then lets the window finish the work it put off, so
        // that the row header can be compared right away.
        const auto trigger = [this](const char* name) {
            form->findChild<QAction*>(QLatin1String(name))->trigger();
            QApplication::processEvents();
        };
        trigger("actionUndo");
        // The very same header object is still in use after the undo, now with fewer sections.
        // Keeping it spares the redo from building 300 000 sections anew.
        QCOMPARE(form->StringGrid1->verticalHeader(), large.data());
        QCOMPARE(large->count(), records().gridRowCount() - 1);
        trigger("actionRedo");
        QCOMPARE(form->StringGrid1->verticalHeader(), large.data());
        QCOMPARE(large->count(), 300'000);
        trigger("actionUndo");
        // Adding a row after an undo ends the chance of a redo, so the room kept for the large
        // table is no longer needed and the header is replaced.
        form->Button1->click();
        QApplication::processEvents();
        QVERIFY(large.isNull());
        QHeaderView* rows = form->StringGrid1->verticalHeader();
        QCOMPARE(rows->count(), records().gridRowCount() - 1);
        QCOMPARE(rows->model(), form->StringGrid1->model());
    }

    // Rows a command says are coming get a row header made ready a piece at a time; when they do not come, the
    // next command gives its room back.
    void grids_rowHeaderReadyForRowsThatDoNotCome()
    {
        showForm();
        ui::StringGrid* g = form->StringGrid1;
        const QPointer<QHeaderView> before = g->verticalHeader();
        // Only an announcement: the table has the same rows after it, as the count checked below
        // shows.
        records().expectRows(5'000'001);
        // The new header is prepared from the event loop, so it appears after some turns of it.
        // Until then the grid goes on with the old one.
        QTRY_VERIFY(g->verticalHeader() != before.data());
        const QPointer<QHeaderView> ready = g->verticalHeader();
        // The prepared header shows the rows that exist now, not the five million announced.
        QCOMPARE(ready->count(), records().gridRowCount() - 1);
        QCOMPARE(ready->model(), g->model());
        QVERIFY(ready->isVisible());
        QCOMPARE(ready->sectionResizeMode(0), QHeaderView::Fixed);
        // Any ordinary command will do here. It adds one row, far from the number announced, and
        // the large header goes.
        form->Button1->click();
        QApplication::processEvents();
        QVERIFY(ready.isNull());
        QHeaderView* rows = g->verticalHeader();
        QCOMPARE(rows->count(), records().gridRowCount() - 1);
        QCOMPARE(rows->model(), g->model());
        QVERIFY(rows->isVisible());
        QCOMPARE(g->rowHeight(0), 24);
    }

    void grid_cornerShowsNumberHeader()
    {
        showForm();
        // The corner is the one cell that is neither header view; it must show cell(0, 0).
        auto* corner = form->StringGrid1->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        // As wide as the row header and as high as the column header, so that it fills the gap
        // between them.
        QCOMPARE(corner->size(), QSize(64, 24));
        // Grabs the corner with its text and again after the text is removed. If the pictures are
        // the same, the text was never drawn.
        const QImage blank = corner->grab().toImage();
        records().setCell(0, 0, QString());
        const QImage withoutText = corner->grab().toImage();
        QVERIFY2(blank != withoutText, "the corner does not draw the text of cell(0, 0)");
    }

    // The same command started in three ways, each while a cell is still being edited. The text
    // typed so far must take part in the processing without Return being pressed first.
    void typing_isSeenByProcessing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("programmatic click") << "click";
        QTest::newRow("mouse click") << "mouse";
        QTest::newRow("F9") << "F9";
    }
    void typing_isSeenByProcessing()
    {
        QFETCH(QString, trigger);
        showForm();
        records().setCell(1, 1, QStringLiteral("Иванов И. И."));
        records().setCell(2, 1, QStringLiteral("19.12.2026 9:00")); // a Saturday
        QLineEdit* editor = editCell(3, 1);
        QVERIFY(editor);
        // This text is plain ASCII, so keyClicks can type it.
        QTest::keyClicks(editor, QStringLiteral("19.12.2026 17:30"));
        QVERIFY(editor->isVisible());
        // The table already has the text while the editor is open: each keystroke is written
        // through to the cell.
        QCOMPARE(records().cell(3, 1), QStringLiteral("19.12.2026 17:30"));

        if (trigger == u"click")
            form->Button6->click();
        else if (trigger == u"mouse")
            QTest::mouseClick(form->Button6, Qt::LeftButton);
        else
            QTest::keyClick(editor, Qt::Key_F9);

        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join(u'|')));
        // A mouse click is left out because it may move the focus to the button and so close the
        // editor. The other two ways leave the focus alone, so the editor must still be there.
        if (trigger != u"mouse")
            QVERIFY2(editor->isVisible(), "the command ran only after the editor closed");
        // From 9:00 to 17:30 is 8.5 hours, and at the starting rate of 12000 that is 102000. The
        // shift starts on a Saturday, so it is also in the selection, at the double rate: 204000.
        QCOMPARE(records().cell(4, 1), QStringLiteral("8,50"));
        QCOMPARE(records().cell(5, 1), QStringLiteral("102000"));
        QCOMPARE(form->Label7->text(), QStringLiteral("1"));
        QCOMPARE(selection().cell(1, 1), QStringLiteral("Иванов И. И."));
        QCOMPARE(selection().cell(5, 1), QStringLiteral("204000"));
    }

    // Each keystroke goes to the table and the table's change comes back to the view. If that set
    // the editor's text again, the cursor would jump to the end and the second letter would land
    // in the wrong place.
    void typing_inTheMiddleKeepsTheCursor()
    {
        showForm();
        records().setCell(1, 1, QStringLiteral("Иванов"));
        QLineEdit* editor = editCell(1, 1);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("Иванов"));
        editor->deselect();
        editor->setCursorPosition(1);
        // With the cursor after the first letter, "ёж" makes "Иванов" into "Иёжванов" and leaves
        // the cursor at 3. Backspace then takes away the "ж" just before it.
        typeText(editor, QStringLiteral("ёж"));
        QCOMPARE(records().cell(1, 1), QStringLiteral("Иёжванов"));
        QCOMPARE(editor->cursorPosition(), 3);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(records().cell(1, 1), QStringLiteral("Иёванов"));
    }

    // With no editor open, the first letter both opens the editor and replaces the old text, so
    // nothing of "старое" is left.
    void typing_startsEditingAndReplacesTheCell()
    {
        showForm();
        records().setCell(1, 1, QStringLiteral("старое"));
        form->StringGrid1->setFocus();
        form->StringGrid1->setCurrentIndex(form->StringGrid1->model()->index(0, 0));
        typeText(form->StringGrid1, QStringLiteral("Петров"));
        QCOMPARE(records().cell(1, 1), QStringLiteral("Петров"));
    }

    // Row 2 has an end that is no date. Processing stops there, reports it once, and takes the
    // user to the bad cell. Row 1 was done before the stop and keeps its result, 1,00 for the hour
    // from 9:00 to 10:00.
    void processing_failureMakesFailingCellCurrent()
    {
        showForm();
        form->Button1->click();
        form->Button1->click();
        for (int row = 1; row <= 3; ++row) {
            records().setCell(2, row, QStringLiteral("21.12.2026 9:00"));
            records().setCell(3, row, QStringLiteral("21.12.2026 10:00"));
        }
        records().setCell(3, 2, QStringLiteral("не дата"));
        // Puts the focus elsewhere first, so that its return to the grid is the work of the failed
        // command.
        form->Edit1->setFocus();
        form->Button6->click();
        QCOMPARE(dialogs.messages, QStringList{QStringLiteral("Некорректные данные в таблице!")});
        QVERIFY(dialogs.errors.isEmpty());
        QCOMPARE(form->StringGrid1->currentCell(), (std::optional<timesheet::CellPos>{{3, 2}}));
        QCOMPARE(form->focusWidget(), form->StringGrid1);
        QCOMPARE(records().cell(4, 1), QStringLiteral("1,00"));
    }

    // Text that is no number in the rate box gives the same message as a bad cell, but the focus
    // goes to the box. Its whole text is selected, so that typing replaces it.
    void processing_badRateFocusesRateBox()
    {
        showForm();
        form->Edit1->setText(QStringLiteral("двенадцать"));
        form->StringGrid1->setFocus();
        form->Button6->click();
        QCOMPARE(dialogs.messages, QStringList{QStringLiteral("Некорректные данные в таблице!")});
        QCOMPARE(form->focusWidget(), form->Edit1);
        QCOMPARE(form->Edit1->selectedText(), QStringLiteral("двенадцать"));
    }

    void rowButtons_addDeleteClear()
    {
        form->Button1->click();
        form->Button1->click();
        form->Button1->click();
        // One record at the start and three added; the grid has a fifth row for the headings.
        QCOMPARE(form->Label4->text(), QStringLiteral("4"));
        QCOMPARE(records().gridRowCount(), 5);
        QCOMPARE(records().cell(0, 4), QStringLiteral("4"));
        records().setCell(1, 3, QStringLiteral("третий"));
        records().setCell(1, 4, QStringLiteral("четвёртый"));
        form->StringGrid1->setCurrentCell({1, 2});
        // Deletes the current row, 2. The rows below move up by one and are numbered again, so
        // "четвёртый" is now in row 3 under the number 3.
        form->Button2->click();
        QCOMPARE(form->Label4->text(), QStringLiteral("3"));
        QCOMPARE(records().gridRowCount(), 4);
        QCOMPARE(records().cell(1, 2), QStringLiteral("третий"));
        QCOMPARE(records().cell(1, 3), QStringLiteral("четвёртый"));
        QCOMPARE(records().cell(0, 3), QStringLiteral("3"));
        // Clearing does not empty the table altogether: it goes back to one blank record numbered
        // 1, with a current cell to type into.
        form->Button3->click();
        QCOMPARE(form->Label4->text(), QStringLiteral("1"));
        QCOMPARE(records().gridRowCount(), 2);
        QCOMPARE(records().cell(1, 1), QString());
        QCOMPARE(form->Label7->text(), QStringLiteral("..."));
        QVERIFY(form->StringGrid1->currentCell().has_value());
    }

    // The first click removes the last record and the second finds nothing to delete. Writing a
    // date with no row to take it must do no harm either. The count reads 1 after the next row is
    // added, so it stood at 0 and not below.
    void deleteRow_withNoDataRowLeftKeepsWindowWorking()
    {
        form->Button2->click();
        form->Button2->click();
        QVERIFY(dialogs.errors.isEmpty());
        form->Button9->click();
        form->Button1->click();
        QVERIFY(dialogs.errors.isEmpty());
        QVERIFY(form->StringGrid1->currentCell().has_value());
        QCOMPARE(form->Label4->text(), QStringLiteral("1"));
    }

    // `hour` and `minute` are the numbers the random source will give. At 0 and 0 the value has no
    // time part, and the text is the date alone.
    void dateWithRandomTime_writesCurrentCell_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name column") << 1 << 9 << 5 << "14.07.2003 09:05:00";
        QTest::newRow("start column") << 2 << 23 << 59 << "14.07.2003 23:59:00";
        QTest::newRow("midnight: date alone") << 3 << 0 << 0 << "14.07.2003";
    }
    void dateWithRandomTime_writesCurrentCell()
    {
        QFETCH(int, col);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, expected);
        // The hour is drawn first and the minute second, so they must be pushed in this order.
        random.push(hour);
        random.push(minute);
        form->StringGrid1->setCurrentCell({col, 1});
        form->Button9->click();
        QCOMPARE(records().cell(col, 1), expected);
        // The bounds passed to the draws: hours below 24, minutes below 60. Seconds are not drawn
        // and come out as 00.
        QCOMPARE(random.ranges, (QList<int>{24, 60}));
    }

    // The day comes from the calendar's selection and not from the clock, which still says
    // 14.07.2003.
    void dateWithRandomTime_usesPickedDay()
    {
        random.push(12);
        random.push(0);
        form->MonthCalendar1->setSelectedDate(QDate(2027, 1, 9));
        form->Button9->click();
        QCOMPARE(records().cell(1, 1), QStringLiteral("09.01.2027 12:00:00"));
    }

    // The calendar is limited to the years 1 to 9999, and a day picked outside is moved to the
    // nearest limit: 1 June 12000 becomes 31.12.9999. The text written to the cell can then be
    // made without an error.
    void dateWithRandomTime_calendarKeepsToTheTextsYears_data()
    {
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("before year 1") << QDate(-4713, 1, 2) << QDate(1, 1, 1) << "01.01.0001 23:59:00";
        QTest::newRow("first day") << QDate(1, 1, 1) << QDate(1, 1, 1) << "01.01.0001 23:59:00";
        QTest::newRow("last day") << QDate(9999, 12, 31) << QDate(9999, 12, 31) << "31.12.9999 23:59:00";
        QTest::newRow("after year 9999") << QDate(12000, 6, 1) << QDate(9999, 12, 31) << "31.12.9999 23:59:00";
    }
    void dateWithRandomTime_calendarKeepsToTheTextsYears()
    {
        QFETCH(QDate, picked);
        QFETCH(QDate, shown);
        QFETCH(QString, text);
        QCOMPARE(form->MonthCalendar1->minimumDate(), QDate(1, 1, 1));
        QCOMPARE(form->MonthCalendar1->maximumDate(), QDate(9999, 12, 31));
        random.push(23);
        random.push(59);
        form->MonthCalendar1->setSelectedDate(picked);
        QCOMPARE(form->MonthCalendar1->selectedDate(), shown);
        form->Button9->click();
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join(u'|')));
        QCOMPARE(records().cell(1, 1), text);
    }

    // Where the keyboard is for the shortcut tables: the timesheet with no editor open, the editor of
    // cell (1, 2), or the rate box; in the editors the cursor stands at the start. Returns the focus.
    QWidget* putKeyboardIn(const QString& place)
    {
        if (place == u"grid") {
            form->StringGrid1->setCurrentCell({1, 2});
            form->StringGrid1->setFocus();
        } else if (place == u"cell editor") {
            QLineEdit* editor = editCell(1, 2);
            if (editor)
                editor->setCursorPosition(0);
        } else if (place == u"rate box") {
            // Row 2 is made current here as well, because the row and date commands act on the
            // current cell even when the focus is in the rate box.
            form->StringGrid1->setCurrentCell({1, 2});
            form->Edit1->setFocus();
            form->Edit1->setCursorPosition(0);
        } else if (place == u"year box") {
            // The year is edited in a box that the calendar shows only after a click on its year
            // button.
            auto* yearButton = form->MonthCalendar1->findChild<QToolButton*>(u"qt_calendar_yearbutton"_s);
            if (yearButton)
                QTest::mouseClick(yearButton, Qt::LeftButton);
        }
        return QApplication::focusWidget();
    }

    // What a shortcut did to the window set up by the shortcut tables (three rows named, row 2 current).
    QString commandSeen()
    {
        // The order matters: the first sign that fits decides the answer. Signs left by one
        // command alone come first, and "none" comes near the end, where it needs the three rows
        // intact and no message.
        if (!form->isVisible())
            return u"exits"_s;
        if (printDialogsShown > 0)
            return u"prints"_s;
        if (dialogs.lastOptions.title == u"Открыть файл ведомости.")
            return u"asks for a file to open"_s;
        if (dialogs.lastOptions.title == u"Сохранить таблицу-ведомость в файл")
            return u"asks for a file to save"_s;
        // The rows have names but no dates, so processing always ends in this message here, and
        // the message is proof that it ran.
        if (dialogs.messages == QStringList{u"Некорректные данные в таблице!"_s})
            return u"processes"_s;
        // Cell (1, 2) is the current one, and 09:05 comes from the 9 and 5 pushed by the test.
        if (records().cell(1, 2) == u"14.07.2003 09:05:00")
            return u"writes the date"_s;
        if (form->Label4->text() == u"4")
            return u"adds a row"_s;
        // Two rows left could mean that any of the three went; "Вера" having moved up to row 2
        // shows that it was the current one.
        if (form->Label4->text() == u"2" && records().cell(1, 2) == u"Вера")
            return u"deletes the row"_s;
        if (form->Label4->text() == u"1" && records().cell(1, 1).isEmpty())
            return u"clears"_s;
        if (form->Label4->text() == u"3" && dialogs.messages.isEmpty() && dialogs.errors.isEmpty())
            return u"none"_s;
        return u"something else"_s;
    }

    void shortcuts_inEachPlace_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("seen");
        // Each key with the result it must have when no text editor claims it. Adding a row has
        // two keys.
        const std::pair<QKeySequence, QString> shortcuts[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_N), u"adds a row"_s},
            {QKeySequence(Qt::Key_Insert), u"adds a row"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_Delete), u"deletes the row"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_L), u"clears"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_O), u"asks for a file to open"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_S), u"asks for a file to save"_s},
            {QKeySequence(Qt::Key_F9), u"processes"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_P), u"prints"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_T), u"writes the date"_s},
            {QKeySequence(Qt::CTRL | Qt::Key_Q), u"exits"_s},
        };
        // A text editor keeps the keys it edits with; the row commands keep theirs in the grid.
        const QList<QKeySequence> editorKeys{QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_Delete)};
        // Ten keys in three places make 30 rows. In four of them, Insert and Ctrl+Delete in either
        // text editor, no command may run.
        for (const auto& [keys, command] : shortcuts)
            for (const QString& place : {u"grid"_s, u"cell editor"_s, u"rate box"_s}) {
                const bool editors = place != u"grid" && editorKeys.contains(keys);
                QTest::addRow("%s in the %s", qPrintable(keys.toString()), qPrintable(place))
                    << keys << place << (editors ? u"none"_s : command);
            }
    }
    void shortcuts_inEachPlace()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, place);
        QFETCH(QString, seen);
        showForm();
        // Two clicks make three rows, whose names let commandSeen() tell which row was deleted.
        form->Button1->click();
        form->Button1->click();
        records().setCell(1, 1, u"Анна"_s);
        records().setCell(1, 2, u"Борис"_s);
        records().setCell(1, 3, u"Вера"_s);
        // For the date command, which draws an hour and a minute; the other commands leave them
        // unused.
        random.push(9);
        random.push(5);
        QWidget* focus = putKeyboardIn(place);
        QVERIFY(focus);
        QTest::keySequence(focus, keys);
        QCOMPARE(commandSeen(), seen);
    }

    // Asks the deciding function itself, without sending a key. `window` is true when a window
    // command may have the key and false when the focused text editor keeps it.
    void windowCommandMayTake_decidesByFocusAndKey_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("window");
        // The undo keys have no command yet; a text editor keeps them already.
        for (const char* keys : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Ins", "Ctrl+Del", "Home"}) {
            QTest::addRow("%s in the grid", keys) << u"grid"_s << QKeySequence(QString::fromLatin1(keys)) << true;
            QTest::addRow("%s in the rate box", keys)
                << u"rate box"_s << QKeySequence(QString::fromLatin1(keys)) << false;
        }
        // A text box has no use for these keys, so they go to the window even while the focus is
        // in one.
        for (const char* keys : {"Ctrl+N", "F9", "Ctrl+Q"})
            QTest::addRow("%s in the rate box", keys)
                << u"rate box"_s << QKeySequence(QString::fromLatin1(keys)) << true;
        QTest::newRow("Ctrl+Backspace in the year box") << u"year box"_s << QKeySequence(u"Ctrl+Backspace"_s) << false;
        QTest::newRow("Ctrl+Z on a button") << u"button"_s << QKeySequence(u"Ctrl+Z"_s) << true;
    }
    void windowCommandMayTake_decidesByFocusAndKey()
    {
        QFETCH(QString, place);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, window);
        showForm();
        if (place == u"button")
            form->Button1->setFocus();
        // putKeyboardIn() does not know buttons, so that place is handled here.
        QWidget* focus = place == u"button" ? form->Button1 : putKeyboardIn(place);
        QVERIFY(focus);
        // A key sequence can hold several keys; the function takes one, and each row of the table
        // has just one.
        QCOMPARE(ui::windowCommandMayTake(keys[0], focus), window);
    }

    // Every row sets a text and a cursor, plays the keys and compares the text. A cursor movement
    // leaves no trace in the text, so those rows type a digit afterwards to show where the cursor
    // went.
    void editorKeys_editTheText_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QKeySequence>("keys"); // up to four, one after another
        QTest::addColumn<QString>("edited");
        // Eight characters in three words starting at 0, 3 and 6. Ctrl+Left from the end at 8 goes
        // to 6, and the 9 typed there gives "12 34 956".
        const QString words = u"12 34 56"_s;
        for (const QString& place : {u"cell editor"_s, u"rate box"_s}) {
            const auto row = [&](const char* what, int cursor, const QKeySequence& keys, const QString& edited) {
                QTest::addRow("%s: %s", qPrintable(place), what) << place << words << cursor << keys << edited;
            };
            row("Ctrl+Delete deletes the next word", 0, QKeySequence(u"Ctrl+Del"_s), u"34 56"_s);
            row("Ctrl+Backspace deletes the word before", 8, QKeySequence(u"Ctrl+Backspace"_s), u"12 34 "_s);
            row("Insert changes nothing", 3, QKeySequence(u"Ins"_s), words);
            row("Home goes to the start", 8, QKeySequence(u"Home, 9"_s), u"912 34 56"_s);
            row("End goes to the end", 0, QKeySequence(u"End, 9"_s), u"12 34 569"_s);
            row("Ctrl+A selects all", 3, QKeySequence(u"Ctrl+A, 9"_s), u"9"_s);
            row("Ctrl+Z undoes", 8, QKeySequence(u"9, Ctrl+Z"_s), words);
            row("Ctrl+Shift+Z redoes", 8, QKeySequence(u"9, Ctrl+Z, Ctrl+Shift+Z"_s), u"12 34 569"_s);
            row("Ctrl+Left goes a word back", 8, QKeySequence(u"Ctrl+Left, 9"_s), u"12 34 956"_s);
            row("Ctrl+Right goes a word on", 0, QKeySequence(u"Ctrl+Right, 9"_s), u"12 934 56"_s);
        }
        // The year box starts with the year of the fixed clock, 2003. It is a single word, so
        // deleting a word empties it.
        const auto yearRow = [](const char* what, int cursor, const QKeySequence& keys, const QString& edited) {
            QTest::addRow("year box: %s", what) << u"year box"_s << u"2003"_s << cursor << keys << edited;
        };
        yearRow("Ctrl+Delete deletes the year", 0, QKeySequence(u"Ctrl+Del"_s), QString());
        yearRow("Ctrl+Backspace deletes the year", 4, QKeySequence(u"Ctrl+Backspace"_s), QString());
        yearRow("Insert changes nothing", 2, QKeySequence(u"Ins"_s), u"2003"_s);
        // Home puts the cursor before the 2, Delete removes it and the 3 takes its place: 2003,
        // 003, 3003.
        yearRow("Home goes to the start", 4, QKeySequence(u"Home, Del, 3"_s), u"3003"_s);
        yearRow("Ctrl+A selects all", 2, QKeySequence(u"Ctrl+A, 1"_s), u"1"_s);
        yearRow("Ctrl+Z undoes", 4, QKeySequence(u"Backspace, Ctrl+Z"_s), u"2003"_s);
    }
    void editorKeys_editTheText()
    {
        QFETCH(QString, place);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, edited);
        showForm();
        form->Button1->click();
        form->Button1->click();
        // The same text goes to the cell and to the rate box, so either can be the one under test.
        // The year box needs none, as it shows the calendar's year.
        records().setCell(1, 2, text);
        form->Edit1->setText(text);
        QWidget* focus = putKeyboardIn(place);
        auto* editor = qobject_cast<QLineEdit*>(focus);
        // The widget with the focus may be a box around a line edit, as with the year. The text
        // and the cursor belong to the line edit inside.
        if (!editor && focus)
            editor = focus->findChild<QLineEdit*>();
        QVERIFY2(editor, qPrintable(place));
        QCOMPARE(editor->text(), text);
        // Set after the editor is open, since opening it puts the cursor or a selection where it
        // likes.
        editor->setCursorPosition(cursor);
        QTest::keySequence(focus, keys);
        QCOMPARE(editor->text(), edited);
        // No window command took a key: the rows, the files, the boxes and the window as they were.
        QCOMPARE(form->Label4->text(), u"3"_s);
        QCOMPARE(records().gridRowCount(), 4);
        QVERIFY(dialogs.lastOptions.title.isEmpty());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(form->isVisible());
    }

    void shortcuts_everyCommandHasOne()
    {
        const QList<QAction*> actions = form->actions();
        // Nine commands, one for each button, and undo and redo.
        QCOMPARE(actions.size(), 11);
        QList<QKeySequence> all;
        for (QAction* action : actions) {
            QVERIFY2(!action->shortcuts().isEmpty(), qPrintable(action->objectName()));
            for (const QKeySequence& k : action->shortcuts()) {
                // No key may belong to two actions. Qt treats such a key as ambiguous and triggers
                // neither.
                QVERIFY2(!all.contains(k), qPrintable(k.toString()));
                all.append(k);
            }
        }
    }

    // Each command is done, undone and redone from the grid. The redo key varies from row to row,
    // so that both of its shortcuts are tried.
    void undoRedo_keysFromTheGrid_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QKeySequence>("redoKeys");
        const QKeySequence ctrlShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), ctrlY(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("add row, Ctrl+Shift+Z") << "add" << ctrlShiftZ;
        QTest::newRow("delete row, Ctrl+Y") << "delete" << ctrlY;
        QTest::newRow("clear tables, Ctrl+Shift+Z") << "clear" << ctrlShiftZ;
        QTest::newRow("processing, Ctrl+Y") << "process" << ctrlY;
        QTest::newRow("processing stopped at bad data, Ctrl+Shift+Z") << "bad process" << ctrlShiftZ;
        QTest::newRow("date with random time, Ctrl+Y") << "date" << ctrlY;
        QTest::newRow("typing into a cell, Ctrl+Shift+Z") << "type" << ctrlShiftZ;
        QTest::newRow("open, Ctrl+Y") << "open" << ctrlY;
    }
    void undoRedo_keysFromTheGrid()
    {
        QFETCH(QString, command);
        QFETCH(QKeySequence, redoKeys);
        showForm();
        fillThreeRecords();
        // Spoils the start time of the third record. Processing then stops there with the records
        // above it already changed, and the undo must take back that partial work too.
        if (command == u"bad process")
            records().setCell(2, 3, u"вчера"_s);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"one.dat"_s);
        // Saves the three records and clears the tables, so that opening the file changes what is
        // shown. The history is emptied again, leaving the opening as its only step.
        if (command == u"open") {
            dialogs.saveNames.push_back(file);
            form->Button5->click(); // three records on disk
            dialogs.messages.clear();
            form->Button3->click();
            form->timesheet().undoStack().clear();
        }
        // The cell the undo must come back to.
        form->StringGrid1->setCurrentCell({3, 1});
        form->StringGrid1->setFocus();
        const Shown before = shown();
        QCOMPARE(before.current, (std::optional<timesheet::CellPos>{{3, 1}}));

        if (command == u"add") {
            form->Button1->click();
        } else if (command == u"delete") {
            form->Button2->click();
        } else if (command == u"clear") {
            form->Button3->click();
        } else if (command == u"process" || command == u"bad process") {
            form->Button6->click();
        } else if (command == u"date") {
            random.push(7);
            random.push(45);
            form->Button9->click();
        } else if (command == u"type") {
            typeText(form->StringGrid1, u"Орлова"_s);
            // Kept as a QPointer because the delegate deletes the editor after it closes, and a
            // plain pointer could not be asked about it.
            const QPointer<QWidget> editor = QApplication::focusWidget();
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(!editor || !editor->isVisible());
        } else {
            dialogs.openNames.push_back(file);
            form->Button4->click();
        }
        QVERIFY(dialogs.errors.isEmpty());
        const Shown after = shown();
        // Without a visible change the comparisons after undo and redo would hold even if neither
        // did anything.
        QVERIFY(!(after == before));

        // Moves to another cell on purpose: undo has to restore the current cell along with the
        // texts. The same is done before the redo.
        form->StringGrid1->setCurrentCell({5, 1});
        // The focus must be in the grid, since in a text editor these keys act on its typing.
        form->StringGrid1->setFocus();
        QTest::keySequence(form.get(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(shown() == before);
        form->StringGrid1->setCurrentCell({5, 1});
        QTest::keySequence(form.get(), redoKeys);
        QVERIFY(shown() == after);
        // A screen reader must hear the count that is shown, after a redo as well.
        QCOMPARE(form->Label4->accessibleName(), after.label4);
        QVERIFY(dialogs.errors.isEmpty());
    }

    // In the rate box and in a cell's editor the keys undo and redo the typing, not the tables.
    void undoKeys_inATextEditor_undoItsTyping_data()
    {
        // The redo keys are expected to change nothing: after plain typing the editor has nothing
        // to redo, and the key must not pass on to the tables, which do have a step to redo.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("undoesTyping");
        const QKeySequence ctrlZ(Qt::CTRL | Qt::Key_Z), ctrlShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
            ctrlY(Qt::CTRL | Qt::Key_Y);
        for (const char* editor : {"cell editor", "rate box"}) {
            QTest::addRow("%s, Ctrl+Z", editor) << editor << ctrlZ << true;
            QTest::addRow("%s, Ctrl+Shift+Z", editor) << editor << ctrlShiftZ << false;
            QTest::addRow("%s, Ctrl+Y", editor) << editor << ctrlY << false;
        }
    }
    void undoKeys_inATextEditor_undoItsTyping()
    {
        QFETCH(QString, editor);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, undoesTyping);
        showForm();
        form->Button1->click();
        form->Button1->click();
        // Three rows become two. The stack now has a step in each direction, so a key that got
        // through to the tables would change the row count either way.
        form->undoStep(); // a step to undo and one to redo
        QCOMPARE(form->Label4->text(), u"2"_s);

        QLineEdit* edit = editor == u"rate box" ? form->Edit1 : editCell(1, 1);
        QVERIFY(edit);
        edit->setFocus();
        // Puts the cursor at the end with nothing selected, so the 7 is added and does not replace
        // the text: "12000" becomes "120007" in the rate box.
        edit->end(false);
        const QString typedOnto = edit->text();
        typeText(edit, u"7"_s);
        QCOMPARE(edit->text(), typedOnto + u"7"_s);
        QTest::keySequence(QApplication::focusWidget(), keys);

        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), undoesTyping ? typedOnto : typedOnto + u"7"_s);
        // The cell follows its editor through the undo of typing as it does through the typing.
        if (editor == u"cell editor")
            QCOMPARE(records().cell(1, 1), edit->text());
        QCOMPARE(form->Label4->text(), u"2"_s); // no step of the tables was undone or redone
        QCOMPARE(records().gridRowCount(), 3);
        // Still there, so the keys did not use up the redo step, and the typing did not discard
        // it.
        QVERIFY(form->timesheet().undoStack().canRedo());
    }

    // Seven keystrokes in one editor, six letters and a Backspace, make one undo step. It is added
    // when the editor closes, so the count stays 0 while typing goes on, and a single Ctrl+Z
    // brings back the empty cell.
    void cellEditor_isOneStepFromOpeningToClosing()
    {
        showForm();
        const QPointer<QLineEdit> editor = editCell(1, 1);
        QVERIFY(editor);
        typeText(editor, u"Иванов"_s);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(form->timesheet().undoStack().count(), 0); // still typing
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor || !editor->isVisible()); // the delegate closes it from the event loop
        QCOMPARE(records().cell(1, 1), u"Иванов"_s.chopped(1));
        QCOMPARE(form->timesheet().undoStack().count(), 1);
        form->StringGrid1->setFocus();
        QTest::keySequence(form.get(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(records().cell(1, 1), QString());
    }

    // Save and print only read the tables: no undo step, and Ctrl+Z still undoes the change before them.
    void saveAndPrint_areNoUndoSteps()
    {
        int linesPrinted = 0;
        // The window from init() has a print dialog that is cancelled, so this test builds its own
        // with one that is accepted.
        form.reset();
        form = std::make_unique<TForm1>(ui::FormServices{
            clock, random, dialogs, [this] { return settings; },
            std::make_shared<report::PrintCommand>(std::make_unique<AcceptedPrintDialog>(&linesPrinted)),
            &ui::makeProgressDialog, &ui::makeProgressDialog});
        showForm();
        fillThreeRecords();
        const Shown processedAt100 = shown();
        // The box was left at 250 while the tables were worked out at 100, so this click changes
        // them: 8.5 hours at 250 are 2125.
        form->Button6->click(); // at 250: the one step
        QCOMPARE(records().cell(5, 1), u"2125"_s);
        const Shown processedAt250 = shown();

        QTemporaryDir dir;
        dialogs.saveNames.push_back(dir.filePath(u"three.dat"_s));
        form->Button5->click();
        form->Button8->click();
        QCOMPARE(dialogs.messages, QStringList{u"Данные из таблицы успешно записаны в файл!"_s});
        QCOMPARE(linesPrinted, 17); // 4 blank, title, rate, 4 timesheet rows; 4 blank, caption, 2 selection rows
        // Neither saving nor printing may touch the tables, the counts or the current cell.
        QVERIFY(shown() == processedAt250);
        QCOMPARE(form->timesheet().undoStack().count(), 1);

        form->StringGrid1->setFocus();
        QTest::keySequence(form.get(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        // One Ctrl+Z goes straight back to the pay at 100, past the save and the print, and leaves
        // nothing more to undo.
        QVERIFY(shown() == processedAt100);
        QVERIFY(!form->timesheet().undoStack().canUndo());
    }

    // `kind` picks the exception type: 0 for platform::EInOutError, 1 for platform::EConvertError
    // and any other for std::runtime_error. A full stop is added to a message that has no closing
    // mark, so "Код 1" gets one while "Ошибка." and "Нет места!" stay as they are.
    void failingCommand_showsMessageWithFullStopAndWindowStays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in/out error") << 0 << "File not found"
                                      << "File not found.";
        QTest::newRow("convert error with stop") << 1 << "Ошибка."
                                                 << "Ошибка.";
        QTest::newRow("std exception") << 2 << "bad allocation"
                                       << "bad allocation.";
        QTest::newRow("ends in digit") << 1 << "Код 1"
                                       << "Код 1.";
        QTest::newRow("ends in '!': no stop") << 1 << "Нет места!"
                                              << "Нет места!";
    }
    void failingCommand_showsMessageWithFullStopAndWindowStays()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        ThrowingRandom failing;
        failing.throwIt = [&] {
            if (kind == 0)
                throw platform::EInOutError(2, message);
            if (kind == 1)
                throw platform::EConvertError(message);
            throw std::runtime_error(message.toStdString());
        };
        // Replaces the window made by init() with one whose random source throws. The exception
        // starts in the handler of Button9, which draws the time.
        makeForm(failing);
        showForm();
        records().setCell(1, 1, QStringLiteral("как было"));
        form->Button9->click();
        // The failure goes to the error dialog and appears once; the list of ordinary messages
        // stays empty.
        QCOMPARE(dialogs.errors, QStringList{shown});
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(form->isVisible());
        // The draw fails before anything is written, so the cell keeps its old text.
        QCOMPARE(records().cell(1, 1), QStringLiteral("как было"));
        // The window carries on.
        form->Button1->click();
        QCOMPARE(form->Label4->text(), QStringLiteral("2"));
    }

    // Leaves unsaved text in a new row and exits. No question and no message may come up.
    void exit_closesAtOnce()
    {
        showForm();
        form->Button1->click();
        records().setCell(1, 2, QStringLiteral("не сохранено"));
        form->Button7->click();
        QVERIFY(!form->isVisible());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(dialogs.errors.isEmpty());
    }

    void exit_whileTypingADateIntoTheCalendar_freesItsEditor()
    {
        // Digits typed into the days open Qt's date editor for 1.5 s; the window goes while it is open.
        // Under the sanitizers a parser left behind fails this program at exit.
        showForm();
        auto* days = form->MonthCalendar1->findChild<QWidget*>(u"qt_calendar_calendarview"_s);
        QVERIFY(days);
        // Digits start the date editor only when they reach the table of days, so that needs the
        // focus and not the calendar around it.
        days->setFocus();
        QTest::keyClicks(days, u"15"_s);
        const auto labels = form->MonthCalendar1->findChildren<QLabel*>();
        // The date editor shows its text in a label. This makes sure it is really open, or closing
        // the window would not test what the name says.
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* l) { return l->isVisible() && l->text().contains(u"15"); }));
        QTest::keyClick(days, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form->isVisible());
        // Destroys the window inside the test, while the date editor's time has not yet run out.
        form.reset();
    }

    void exit_byCaptionButtonClosesAtOnce()
    {
        showForm();
        // close() returns false if the window refuses the close event, so this also shows that
        // nothing holds the window back.
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(dialogs.messages.isEmpty());
    }

    void localeChange_rereadsRegionalSettings()
    {
        random.push(9);
        random.push(5);
        settings = testsettings::usLongYear();
        QEvent change(QEvent::LocaleChange);
        // Assigning the settings does nothing to the window by itself; this event is what makes it
        // read them again.
        QApplication::sendEvent(form.get(), &change);
        QCOMPARE(form->timesheet().settings(), testsettings::usLongYear());
        form->Button9->click();
        // The same 9 and 5 that give 09:05:00 elsewhere appear in the 12-hour form, with the month
        // first and no leading zeros.
        QCOMPARE(records().cell(1, 1), QStringLiteral("7/14/2003 9:05:00 AM"));
        // Processing reads and writes in the new settings too: month first, 12 hours, decimal point.
        records().setCell(2, 1, QStringLiteral("12/26/2026 9:00 AM"));
        records().setCell(3, 1, QStringLiteral("12/26/2026 5:30 PM"));
        form->Edit1->setText(QStringLiteral("100.5"));
        form->Button6->click();
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join(u'|')));
        QCOMPARE(records().cell(4, 1), QStringLiteral("8.50"));
        // 8.5 hours at 100.5 are 854.25, and the pay column shows whole units: 854. Read with a
        // decimal comma, "100.5" would not be a number.
        QCOMPARE(records().cell(5, 1), QStringLiteral("854"));
    }

    void accessibility_everyControlNamedAndDescribed()
    {
        // Takes the direct children only, as the inner parts of grids and the calendar are widgets
        // too and would be held to the same rule.
        for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            QVERIFY2(!w->accessibleDescription().isEmpty(), qPrintable(w->objectName()));
        }
        QCOMPARE(form->Button6->accessibleName(), QStringLiteral("Обработка"));
        QCOMPARE(form->Label2->accessibleName(), QStringLiteral("Тариф оплаты за 1 час (руб/час):"));
        QCOMPARE(form->StringGrid1->accessibleName(), QStringLiteral("Ведомость"));
        form->Button1->click();
        // The name of a count label follows its text, so it has to change when a row is added.
        QCOMPARE(form->Label4->accessibleName(), QStringLiteral("2"));
        QCOMPARE(QAccessible::queryAccessibleInterface(form.get())->role(), QAccessible::Window);
    }

    // The calendar's own buttons, year box and day table are reached by a screen reader too.
    void accessibility_calendarPartsNamed()
    {
        // Object names that Qt gives to the inner widgets of QCalendarWidget. The year editor is
        // found although it is hidden until the year button is clicked.
        const char* parts[] = {"qt_calendar_prevmonth",  "qt_calendar_nextmonth", "qt_calendar_monthbutton",
                               "qt_calendar_yearbutton", "qt_calendar_yearedit",  "qt_calendar_calendarview"};
        for (const char* name : parts) {
            const auto* part = form->MonthCalendar1->findChild<QWidget*>(QLatin1String(name));
            // Fails with the name of the part if it is not there, before the next line uses the
            // pointer.
            QVERIFY2(part, name);
            QVERIFY2(!part->accessibleName().isEmpty(), name);
        }
    }
};

// Supplies main() with a QApplication and runs the private slots of the class. The class is
// declared in a .cpp file, so its generated meta-object code has to be included here for Qt to
// find those slots.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
