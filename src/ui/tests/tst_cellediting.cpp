// Typing into the timesheet as a person does, offscreen: keys sent through the window (as the platform sends
// them) straight after each way of reaching a cell, with no event pass between.
#include "support/Fakes.h"
#include "support/PrintFakes.h"

#include "platform/RegionalSettings.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testsupport::FixedClock;
using testsupport::ScriptedRandom;
using timesheet::CellPos;
using ui::TForm1;

Q_DECLARE_METATYPE(CellPos)

namespace {

// Shows each box and file dialog as a real modal window, which the user closes with a key at once
// (Return for a box, Escape for a file dialog, as a cancel), so the window loses the keyboard and gets it back.
class ModalDialogs final : public platform::UserDialogs
{
public:
    void showMessage(const QString& text) override
    {
        messages.append(text);
        QMessageBox box(QMessageBox::NoIcon, u"timesheet"_s, text, QMessageBox::Ok, parent);
        runClosedBy(box, Qt::Key_Return);
    }
    void showError(const QString& text) override { messages.append(text); }
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions&) override
    {
        QDialog dialog(parent);
        runClosedBy(dialog, Qt::Key_Escape);
        return std::nullopt;
    }
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions& options) override
    {
        return openFileName(options);
    }

    QWidget* parent = nullptr; // the window, as for Qt's own dialogs
    QStringList messages;
    int shown = 0;

private:
    void runClosedBy(QDialog& dialog, Qt::Key key)
    {
        ++shown;
        QTimer::singleShot(0, &dialog, [&dialog, key] { QTest::keyClick(&dialog, key); });
        dialog.exec();
    }
};

} // namespace

class TestCellEditing : public QObject
{
    Q_OBJECT

private:
    FixedClock clock;
    ScriptedRandom random;
    ModalDialogs dialogs;
    int printDialogsShown = 0;
    std::unique_ptr<TForm1> form;

    timesheet::TextGridModel& records() { return form->timesheet().records(); }
    QUndoStack& history() { return form->timesheet().undoStack(); }
    ui::StringGrid* grid() { return form->StringGrid1; }
    QWidget* viewport() { return form->StringGrid1->viewport(); }
    QPoint centreOf(CellPos cell) { return grid()->visualRect(records().index(cell.row - 1, cell.col - 1)).center(); }
    // The open editor of the timesheet, if any.
    QLineEdit* editor()
    {
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return edit && edit->parentWidget() == viewport() ? edit : nullptr;
    }
    // Keys as the platform delivers them: to the window that has the keyboard, and there to its focus widget
    // of the moment, shortcuts first.
    static void type(const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = QGuiApplication::focusWindow();
        QVERIFY(window);
        QTest::keyClick(window, k, modifiers);
    }
    static void doubleClick(QWidget* widget, QPoint pos)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    }

private slots:
    void init()
    {
        clock.set(testsupport::FixedClockDefault);
        random = ScriptedRandom();
        dialogs = ModalDialogs();
        form = std::make_unique<TForm1>(ui::FormServices{
            clock, random, dialogs, [] { return platform::RegionalSettings{}; },
            testsupport::cancelledPrint(&printDialogsShown), &ui::makeProgressDialog, &ui::makeProgressDialog});
        dialogs.parent = form.get();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), grid());
        QCOMPARE(grid()->currentCell(), (std::optional<CellPos>{{1, 1}}));
    }
    void cleanup() { form.reset(); }

    // Each way of reaching a cell, then a name typed at once: every key lands in the cell.
    void typingAtOnce_everyKeyReachesTheCell_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<CellPos>("cell");     // where the keys land
        QTest::addColumn<QString>("expected"); // the cell held "Old" before
        const QString name = u"Ivanov I.I."_s;
        QTest::newRow("click on the current cell") << "click current" << CellPos{1, 1} << name;
        QTest::newRow("click on another cell") << "click other" << CellPos{1, 2} << name;
        QTest::newRow("click on a cell of the range selected") << "click selected" << CellPos{1, 1} << name;
        QTest::newRow("double click") << "double click" << CellPos{1, 1} << u"Old"_s + name;
        QTest::newRow("double click on another cell") << "double click other" << CellPos{1, 2} << u"Old"_s + name;
        QTest::newRow("F2") << "F2" << CellPos{1, 1} << u"Old"_s + name;
        QTest::newRow("Enter after an edit") << "Enter" << CellPos{1, 1} << name;
        QTest::newRow("Escape after an edit") << "Escape" << CellPos{1, 1} << name;
        QTest::newRow("message box just closed") << "message box" << CellPos{2, 2} << name;
        QTest::newRow("file dialog just closed") << "file dialog" << CellPos{1, 1} << name;
        QTest::newRow("row just added with Ctrl+N") << "Ctrl+N" << CellPos{1, 1} << name;
        QTest::newRow("row just added with Insert") << "Insert" << CellPos{1, 1} << name;
        QTest::newRow("processing just done") << "F9" << CellPos{1, 1} << name;
    }
    void typingAtOnce_everyKeyReachesTheCell()
    {
        QFETCH(QString, start);
        QFETCH(CellPos, cell);
        QFETCH(QString, expected);
        records().setGridRowCount(3);
        records().setRowCells(1, 1, {u"Old", u"01.12.2026 09:00", u"01.12.2026 17:00"});
        records().setRowCells(2, 1, {u"Old", u"не дата"});
        form->timesheet().setRecordCount(2);

        if (start == u"click current") {
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf({1, 1}));
        } else if (start == u"click other") {
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf({1, 2}));
        } else if (start == u"click selected") {
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf({3, 2}));
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf({1, 1}));
        } else if (start == u"double click") {
            doubleClick(viewport(), centreOf({1, 1}));
        } else if (start == u"double click other") {
            doubleClick(viewport(), centreOf({1, 2}));
        } else if (start == u"F2") {
            key(Qt::Key_F2);
        } else if (start == u"Enter" || start == u"Escape") {
            type(u"x"_s);
            key(start == u"Enter" ? Qt::Key_Return : Qt::Key_Escape);
            records().setCell(1, 1, u"Old"_s);
        } else if (start == u"message box") {
            key(Qt::Key_F9); // row 2 stops processing; its start becomes the current cell
        } else if (start == u"file dialog") {
            key(Qt::Key_O, Qt::ControlModifier);
        } else if (start == u"Ctrl+N") {
            key(Qt::Key_N, Qt::ControlModifier);
        } else if (start == u"Insert") {
            key(Qt::Key_Insert);
        } else if (start == u"F9") {
            records().setRowCells(2, 1, {u"Old", u"01.12.2026 09:00", u"01.12.2026 17:00"});
            key(Qt::Key_F9);
            QCOMPARE(records().cell(4, 2), u"8,00"_s);
        }
        if (start == u"message box" || start == u"file dialog") {
            // Here the platform hands the keyboard back with an event pass; an X server orders it before the
            // keys that follow (the end-to-end test types at once with the pointer outside the window).
            QTRY_VERIFY(form->isActiveWindow());
            QCOMPARE(QApplication::focusWidget(), grid());
        }
        type(u"Ivanov I.I."_s);

        QCOMPARE(records().cell(cell.col, cell.row), expected);
        QCOMPARE(grid()->currentCell(), std::optional<CellPos>(cell));
        QVERIFY2(editor(), "the cell's editor is not open with the keyboard");
        QCOMPARE(editor()->text(), expected);
        if (start == u"message box" || start == u"file dialog")
            QCOMPARE(dialogs.shown, 1);
        else
            QCOMPARE(dialogs.shown, 0);
    }
};

QTEST_MAIN(TestCellEditing)
#include "tst_cellediting.moc"
