// The main window at sizes past its design size, and what the grids offer for a text their column cuts:
// offscreen, with a fixed clock, scripted random source and dialogs.
#include "support/Fakes.h"
#include "support/PrintFakes.h"

#include "platform/RegionalSettings.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;
using ui::StringGrid;
using ui::TForm1;

namespace {

// The baseline for the expected numbers below: a window of 1280 by 900 is larger by 1280 - 776 =
// 504 and 900 - 606 = 294 pixels.
constexpr QSize DesignSize(776, 606);
// Object names, looked up with findChild, so they must match the names the form gives its widgets.
// A control added to the form is covered by the overlap and the design-place tests only once its
// name stands here.
const char* const ControlNames[] = {"Label1",  "Label2",  "Edit1",       "StringGrid1",    "Label3",  "Label4",
                                    "Label5",  "Label8",  "StringGrid2", "MonthCalendar1", "Label6",  "Label7",
                                    "Button1", "Button2", "Button3",     "Button4",        "Button5", "Button6",
                                    "Button8", "Button7", "Button9"};

int sum(const QList<int>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0);
}

} // namespace

// Qt Test runs the private slots as tests, feeds each one from the slot of the same name ending in
// _data where there is one, and calls init and cleanup around every data row. Each row therefore
// starts with a new form at its design size, and no column width or cell text carries over.
class TestFormLayout : public QObject
{
    Q_OBJECT

private:
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    // Declared after the clock, the random source and the dialogs it is given, so it is destroyed
    // before them.
    std::unique_ptr<TForm1> form;

    // Null when no widget has the name; the overlap test turns that into a failure that prints the
    // name.
    QWidget* control(const char* name) const { return form->findChild<QWidget*>(QLatin1String(name)); }
    // Returns a copy of the widths, so a list taken before a resize can be compared with one taken
    // after it.
    static QList<int> columnWidths(const StringGrid* grid)
    {
        QList<int> widths;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            widths << grid->columnWidth(c);
        return widths;
    }
    // The tooltip the grid shows over a data cell, or nothing.
    static std::optional<QString> toolTipOver(StringGrid* grid, int row, int col)
    {
        QToolTip::hideText();
        // Row and column count as in the grid, where 0 is the header; the view's model holds only
        // the data cells, hence one less for both. Grid cell (1, 1) is model index (0, 0). Note
        // that the row comes first here, while setCell takes the column first.
        const QPoint at = grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        // Sent straight to the viewport and handled before the call returns, so no mouse hover or
        // tooltip delay is needed before the tip is read.
        QApplication::sendEvent(grid->viewport(), &help);
        if (!QToolTip::isVisible())
            return std::nullopt;
        return QToolTip::text();
    }
    // Double-clicks the right edge of a data column's header.
    static void doubleClickColumnEdge(StringGrid* grid, int col)
    {
        QHeaderView* header = grid->horizontalHeader();
        // The last pixel that still belongs to the section, inside the grip where QHeaderView
        // takes a double-click as one on the resize handle. A section at 0 that is 100 wide gives
        // 99; a click in the middle would hit the section itself.
        const int edge = header->sectionViewportPosition(col - 1) + header->sectionSize(col - 1) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, header->height() / 2));
    }

private slots:
    void init()
    {
        clock.set(testsupport::FixedClockDefault);
        form = std::make_unique<TForm1>(
            ui::FormServices{clock, random, dialogs, [] { return platform::RegionalSettings{}; },
                             testsupport::cancelledPrint(), &ui::makeProgressDialog, &ui::makeProgressDialog});
        form->show();
        // Geometry, visibility and header positions are read right after this, so the window must
        // be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        QToolTip::hideText();
        form.reset();
    }

    void largerWindow_controlsFollowTheirEdges_data()
    {
        // 1280 x 900 is 504 wider and 294 taller: the timesheet takes 196 of the height, the selection 98;
        // the grids widen up to the calendar's edge.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Edit1") << "Edit1" << QRect(192, 27, 96, 21);
        // Width 569 + 504 - 2 = 1071, because the first 2 pixels only undo the overlap with the
        // calendar; height 291 + 196 = 487.
        QTest::newRow("StringGrid1") << "StringGrid1" << QRect(8, 54, 1071, 487);
        // The top moves down by what the timesheet gained, 400 + 196 = 596, and the height is 161
        // + 98 = 259.
        QTest::newRow("StringGrid2") << "StringGrid2" << QRect(8, 596, 1071, 259);
        // The calendar keeps its size and moves with the right edge. The selection grid ends where
        // it begins, 8 + 1071 = 1079, so the two touch without overlapping.
        QTest::newRow("MonthCalendar1") << "MonthCalendar1" << QRect(1079, 596, 191, 154);
        // The button column keeps its distance to the right edge: 622 + 504 = 1126.
        QTest::newRow("Button1") << "Button1" << QRect(1126, 56, 110, 25);
        QTest::newRow("Button2") << "Button2" << QRect(1126, 87, 110, 25);
        QTest::newRow("Button3") << "Button3" << QRect(1126, 120, 110, 25);
        QTest::newRow("Button4") << "Button4" << QRect(1126, 152, 110, 25);
        QTest::newRow("Button5") << "Button5" << QRect(1126, 183, 110, 25);
        QTest::newRow("Button6") << "Button6" << QRect(1126, 216, 110, 25);
        QTest::newRow("Button8") << "Button8" << QRect(1128, 250, 108, 25);
        QTest::newRow("Button7") << "Button7" << QRect(1126, 285, 110, 25);
        // What stands below both grids moves by the whole extra height: 568 + 294 = 862.
        QTest::newRow("Button9") << "Button9" << QRect(1064, 862, 208, 25);
        // Labels: their place; their size follows their text.
        QTest::newRow("Label1") << "Label1" << QRect(16, 8, 0, 0);
        // The zero sizes in the label rows are never compared; the test reads only the top left
        // corner from them.
        QTest::newRow("Label2") << "Label2" << QRect(16, 30, 0, 0);
        QTest::newRow("Label3") << "Label3" << QRect(16, 548, 0, 0);
        QTest::newRow("Label4") << "Label4" << QRect(168, 548, 0, 0);
        QTest::newRow("Label5") << "Label5" << QRect(16, 572, 0, 0);
        QTest::newRow("Label8") << "Label8" << QRect(1156, 572, 0, 0);
        QTest::newRow("Label6") << "Label6" << QRect(16, 862, 0, 0);
        QTest::newRow("Label7") << "Label7" << QRect(192, 862, 0, 0);
    }
    void largerWindow_controlsFollowTheirEdges()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        form->resize(1280, 900);
        QCOMPARE(form->size(), QSize(1280, 900));
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        if (qobject_cast<QLabel*>(widget)) {
            QCOMPARE(widget->pos(), geometry.topLeft());
            // The size depends on the font, so it is checked against the label's own hint, raised
            // to its minimum size where that is larger.
            QCOMPARE(widget->size(), widget->sizeHint().expandedTo(widget->minimumSize()));
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
    }

    void largerWindow_nothingOverlapsAndAllInside_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x900") << QSize(1280, 900);
        // The single extra pixel of width does not reach the grids, and the single pixel of height
        // cannot be split, so the timesheet has to get it.
        QTest::newRow("one pixel larger") << QSize(777, 607);
        // The first width at which the selection grid and the calendar must no longer overlap; the
        // grids themselves are still as wide as designed.
        QTest::newRow("two pixels wider") << QSize(778, 606);
        QTest::newRow("taller only") << QSize(776, 1000);
        QTest::newRow("wider only") << QSize(1500, 606);
        QTest::newRow("maximised on 1920x1080") << QSize(1920, 1050);
    }
    void largerWindow_nothingOverlapsAndAllInside()
    {
        QFETCH(QSize, size);
        // Taken before the resize as the measure for the growth checked at the end.
        const QRect grid1 = form->StringGrid1->geometry();
        const QRect grid2 = form->StringGrid2->geometry();
        form->resize(size);
        QCOMPARE(form->size(), size);
        for (const char* name : ControlNames) {
            QWidget* a = control(name);
            QVERIFY2(a && a->isVisible(), name);
            QVERIFY2(form->rect().contains(a->geometry()), name);
            for (const char* other : ControlNames) {
                QWidget* b = control(other);
                // At the design size the selection grid runs under the calendar's edge by 2 pixels.
                const bool designOverlap = (a == form->StringGrid2 && b == form->MonthCalendar1) ||
                                           (b == form->StringGrid2 && a == form->MonthCalendar1);
                // Excused only at widths 776 and 777. The loops meet each pair in both orders,
                // which is why the exception is written for both.
                if (a != b && !(designOverlap && size.width() - DesignSize.width() < 2))
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(u"%1 over %2"_s.arg(QLatin1String(name), QLatin1String(other))));
            }
        }
        // Both grids take all the extra width, the timesheet the larger part of the extra height.
        const int wider = size.width() - DesignSize.width();
        // The growth of the two grids must add up to this exactly, so no pixel may get lost when
        // the height is divided.
        const int taller = size.height() - DesignSize.height();
        for (const auto& [grid, before] : {std::pair{form->StringGrid1, grid1}, std::pair{form->StringGrid2, grid2}})
            QCOMPARE(grid->width(), before.width() + std::max(wider - 2, 0));
        const int timesheetTaller = form->StringGrid1->height() - grid1.height();
        const int selectionTaller = form->StringGrid2->height() - grid2.height();
        QCOMPARE(timesheetTaller + selectionTaller, taller);
        QVERIFY(timesheetTaller >= selectionTaller);
        // The labels under each grid keep their distance to it; the right column its distance to the edge.
        QCOMPARE(form->Label3->y() - form->StringGrid1->geometry().bottom(), 352 - (54 + 291 - 1));
        // QRect::bottom() is top + height - 1, hence the - 1 in the expected value: 568 - 560 = 8
        // pixels, the same gap as under the timesheet.
        QCOMPARE(form->Label6->y() - form->StringGrid2->geometry().bottom(), 568 - (400 + 161 - 1));
        QCOMPARE(form->width() - form->Button1->x(), DesignSize.width() - 622);
        QCOMPARE(form->MonthCalendar1->y(), form->StringGrid2->y());
    }

    void largerWindow_columnsShareTheExtraWidth()
    {
        const QList<int> design1 = columnWidths(form->StringGrid1);
        const QList<int> design2 = columnWidths(form->StringGrid2);
        form->resize(1280, 900);
        // 569 is the grid's design width; at 1280 the difference is 502, and the columns of both
        // grids must take up all of it.
        const int extra = form->StringGrid1->width() - 569;
        QCOMPARE(sum(columnWidths(form->StringGrid1)), sum(design1) + extra);
        QCOMPARE(sum(columnWidths(form->StringGrid2)), sum(design2) + extra);
        for (int c = 0; c < 5; ++c)
            QVERIFY(columnWidths(form->StringGrid1).at(c) > design1.at(c));

        // A column the user set keeps his width and its share, also back at the design size.
        const int share = columnWidths(form->StringGrid1).at(0) - design1.at(0);
        // The form is still large here, so the 300 pixels include the share of extra width this
        // column was given. Back at the design size that share is taken off again: with a share of
        // 100, for instance, 200 would remain.
        form->StringGrid1->horizontalHeader()->resizeSection(0, 300);
        form->resize(DesignSize);
        QCOMPARE(form->StringGrid1->columnWidth(0), 300 - share);
        // The width set for one column must not disturb the others, which return exactly to their
        // design widths.
        QCOMPARE(columnWidths(form->StringGrid1).mid(1), design1.mid(1));
        QCOMPARE(columnWidths(form->StringGrid2), design2);
    }

    void backToDesignSize_everyControlAtItsDesignPlace()
    {
        // Recorded from the form itself, in the order of ControlNames, so that the same index
        // finds the control again below.
        QList<QRect> design;
        for (const char* name : ControlNames)
            design << control(name)->geometry();
        form->resize(1280, 900);
        form->resize(DesignSize);
        for (std::size_t i = 0; i < std::size(ControlNames); ++i)
            QCOMPARE(control(ControlNames[i])->geometry(), design.at(qsizetype(i)));
    }

    void window_cannotBeMadeSmallerThanDesigned()
    {
        QCOMPARE(form->minimumSize(), DesignSize);
        form->resize(500, 400);
        QCOMPARE(form->size(), DesignSize);
        // Width and height are limited separately: the 1000 is kept while the 400 is raised to
        // 606.
        form->resize(1000, 400);
        QCOMPARE(form->size(), QSize(1000, 606));
    }

    void cellToolTip_onlyForACutText_shownAsPlainText_data()
    {
        QTest::addColumn<bool>("timesheet");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short name") << true << 1 << u"Иванов И.И."_s << false;
        QTest::newRow("empty cell") << true << 1 << QString() << false;
        QTest::newRow("long name") << true << 1 << u"Константинопольский-Задунайский Ж.Ж."_s << true;
        QTest::newRow("date-time in its column") << true << 2 << u"25.12.2026 09:00:00"_s << false;
        QTest::newRow("12-hour date-time") << true << 3 << u"12/25/2026 9:00:00 PM and more"_s << true;
        // The tags and the entity must appear as typed; the &amp; may not turn into a plain
        // ampersand.
        QTest::newRow("looks like HTML") << true << 1 << u"<b>Иванов</b> <font size=7>И.</font> &amp; Co"_s << true;
        // HTML would normally fold the run of blanks and the line break into single blanks, so the
        // tip has to preserve them.
        QTest::newRow("blanks and a line break") << true << 1 << u"Иванов    Иван\nИванович и другие"_s << true;
        QTest::newRow("selection, long") << false << 2 << u"Константинопольский-Задунайский"_s << true;
        // 21 characters six times make 126, past the limit of 80, so the height check at the end
        // of the test is skipped for this row.
        QTest::newRow("a long line") << true << 1 << QString(u"Иванов Иван Иванович "_s.repeated(6)) << true;
        QTest::newRow("selection, short") << false << 2 << u"Петров"_s << false;
    }
    void cellToolTip_onlyForACutText_shownAsPlainText()
    {
        QFETCH(bool, timesheet);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        StringGrid* grid = timesheet ? form->StringGrid1 : form->StringGrid2;
        timesheet::TextGridModel& model = grid->gridModel();
        // The count includes the header row, so 2 leaves one data row, which is row 1 for setCell
        // and row 0 for the view's model.
        model.setGridRowCount(2);
        model.setCell(col, 1, text);
        QCOMPARE(grid->textIsCut(grid->model()->index(0, col - 1)), cut);
        const std::optional<QString> tip = toolTipOver(grid, 1, col);
        // The tooltip and textIsCut must agree in both directions: no tip for a text that fits,
        // and no cut text without one.
        QCOMPARE(tip.has_value(), cut);
        if (!tip)
            return;
        // Qt would draw a text that looks like HTML as rich text; the tooltip is built so that what it shows
        // is the cell's text, character for character.
        QVERIFY(Qt::mightBeRichText(*tip));
        // Turns the tip's HTML back into text the way Qt does for display, so escaping, blanks and
        // line breaks are all checked in one comparison.
        QTextDocument shown;
        shown.setHtml(*tip);
        QCOMPARE(shown.toPlainText(), text);
        // Each line of up to 80 characters whole, as in the cell: Qt would wrap even a short line to make the
        // tip squarer.
        if (text.size() > 80)
            return;
        // QToolTip offers no access to its widget, so Qt's internal label is found by its object
        // name among the top-level windows.
        const auto tops = QApplication::topLevelWidgets();
        const auto label = std::find_if(tops.begin(), tops.end(), [](const QWidget* w) {
            return w->objectName() == "qtooltip_label"_L1 && w->isVisible();
        });
        QVERIFY(label != tops.end());
        const int lines = int(text.count(u'\n')) + 1;
        // One wrapped line more would bring the height to at least lines + 1 spacings. The slack
        // of less than one line leaves room for the margins: a text of one line must stay under
        // two spacings.
        QVERIFY2((*label)->height() < (lines + 1) * (*label)->fontMetrics().lineSpacing(),
                 qPrintable(QString::number((*label)->height())));
    }

    void headerDoubleClick_fitsTheTimesheetsColumnToItsTexts()
    {
        StringGrid* grid = form->StringGrid1;
        timesheet::TextGridModel& model = grid->gridModel();
        model.setGridRowCount(4);
        model.setCell(1, 2, u"Константинопольский-Задунайский Ж.Ж."_s);
        model.setCell(3, 3, u"12/25/2026 9:00:00 PM"_s);
        // Row 2 of the grid, where the long name was put, is row 1 of the view's model.
        const QModelIndex name = grid->model()->index(1, 0);
        QVERIFY(grid->textIsCut(name));
        doubleClickColumnEdge(grid, 1);
        QVERIFY(!grid->textIsCut(name));
        QVERIFY(!toolTipOver(grid, 2, 1));
        // Fitted, not wider: a pixel less and the name is cut again.
        grid->horizontalHeader()->resizeSection(0, grid->columnWidth(0) - 1);
        // Together with the check after the double-click this pins the fitted width to the pixel.
        QVERIFY(grid->textIsCut(name));

        // A column wider than its texts narrows to them; the other columns keep their widths.
        const int end = grid->columnWidth(2);
        // Section 3 is grid column 4; it is made far too wide so that the fit has to shrink it.
        grid->horizontalHeader()->resizeSection(3, 400);
        doubleClickColumnEdge(grid, 4);
        QVERIFY(grid->columnWidth(3) < 400);
        QVERIFY(!grid->textIsCut(grid->model()->index(2, 3)));
        QCOMPARE(grid->columnWidth(2), end);
    }

    void headerDoubleClick_selectionColumnsStay()
    {
        StringGrid* grid = form->StringGrid2;
        grid->gridModel().setGridRowCount(2);
        grid->gridModel().setCell(1, 1, u"Константинопольский-Задунайский Ж.Ж."_s);
        // The long name would give a fit something to do, so unchanged widths show that a
        // double-click has no effect on this grid.
        const QList<int> widths = columnWidths(grid);
        doubleClickColumnEdge(grid, 1);
        QCOMPARE(columnWidths(grid), widths);
    }

    void headerDoubleClick_readsTheRowsAroundTheViewNotAll()
    {
        // Ten million rows would take seconds to measure; a fit looks at about a thousand besides those shown.
        StringGrid* grid = form->StringGrid1;
        timesheet::TextGridModel& model = grid->gridModel();
        // 5000 data rows, with the long name in row 4000, far outside the rows a fit reads while
        // the view stands at the top.
        model.setGridRowCount(5001);
        model.setCell(1, 1, u"Иванов"_s);
        model.setCell(1, 4000, u"Константинопольский-Задунайский Ж.Ж."_s);
        doubleClickColumnEdge(grid, 1);
        // Still cut, which proves the far row was not measured; the next check shows that the row
        // in view was.
        QVERIFY(grid->textIsCut(grid->model()->index(3999, 0)));
        QVERIFY(!grid->textIsCut(grid->model()->index(0, 0)));
    }
};

// Supplies main with a QApplication. The moc file is included because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(TestFormLayout)
#include "tst_formlayout.moc"
