// One command of the window at a time: whatever tries to start another while an open, a processing, a save or
// a print runs (a click, a screen reader's press, a shortcut, a drop, the command line's file, typing in the
// timesheet) is refused or waits, and the running command's result is what it would have been alone.

#include "report/LineChannel.h"
#include "report/PrintCommand.h"
#include "support/Fakes.h"
#include "support/GridTexts.h"
#include "support/RecordBytes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"
#include "ui/CommandGate.h"
#include "ui/QtProgress.h"
#include "ui/QtUserDialogs.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A date is a count of days and its fraction the time of day, so 40850.375 is 9:00 on that
// Thursday and 40850.75 is 18:00.
constexpr double Thu3Nov2011 = 40850;
// Past the first block of 4096 rows that reading, processing and saving report progress by.
constexpr int BigRecords = 5000;

// Record i of the big file: its own name, a shift on one of seven days (some on a weekend).
QByteArray bigFile()
{
    QByteArray bytes;
    for (int i = 1; i <= BigRecords; ++i) {
        // The remainder runs 1, 2 ... 6, 0, so record 1 falls on Friday the 4th, records 2 and 3
        // on the weekend, and record 7 on the Thursday itself.
        const double day = Thu3Nov2011 + i % 7;
        bytes += testsupport::bytesOf(testsupport::named(i, "W" + QByteArray::number(i), day + 0.375, day + 0.75));
    }
    return bytes;
}

QByteArray twoRecords()
{
    // Lee works Saturday the 5th from 9:00 to 18:00, Ann Thursday from midnight to noon. Their
    // numbers start at 7, so a first row reading 7 and Lee cannot be mistaken for a row of the big
    // file, which starts at 1 and W1.
    return testsupport::bytesOf(testsupport::named(7, "Lee", Thu3Nov2011 + 2.375, Thu3Nov2011 + 2.75)) +
           testsupport::bytesOf(testsupport::named(8, "Ann", Thu3Nov2011, Thu3Nov2011 + 0.5));
}

// Where a test runs code inside a command, as the user's input reaches the window there.
enum class Seam
{
    None,
    FileProgress,       // an open's or save's progress, between blocks of rows
    ProcessingProgress, // processing's progress
    Message,            // a save's box for a bad row
    Printer,            // the printer taking the job's pages
};

// Calls `inside` at its first step.
class SeamProgress final : public platform::Progress
{
public:
    explicit SeamProgress(std::function<void()> inside) : m_inside(std::move(inside)) {}
    void begin(const QString&, qint64) override {}
    // Every step calls `inside`; that the test's code runs just once is the doing of fire(), which
    // empties m_inside before running it.
    bool advance(qint64) override
    {
        m_inside();
        return true;
    }
    void end() override {}

private:
    std::function<void()> m_inside;
};

// An accepted print dialog whose channel keeps the lines and calls `inside` when the job is handed over.
class SeamChannel final : public report::LineChannel
{
public:
    // The lines go into a list owned by the test, so they can still be read after the command has
    // dropped the channel. That list has to outlive the channel.
    SeamChannel(QStringList& lines, std::function<void()> inside) : m_lines(lines), m_inside(std::move(inside)) {}
    void open() override {}
    void writeLine(QStringView line) override { m_lines.append(line.toString()); }
    void close() override { m_inside(); }

private:
    QStringList& m_lines;
    std::function<void()> m_inside;
};
class SeamPrintDialog final : public report::PrintDialog
{
public:
    SeamPrintDialog(QStringList& lines, std::function<void()> inside) : m_lines(lines), m_inside(std::move(inside)) {}
    // Each execution gets a new channel with its own copy of the callback, while all of them
    // append to the same list.
    std::unique_ptr<report::LineChannel> execute() override { return std::make_unique<SeamChannel>(m_lines, m_inside); }

private:
    QStringList& m_lines;
    std::function<void()> m_inside;
};

// The real message boxes, with the file dialogs scripted.
class RealBoxes final : public platform::UserDialogs
{
public:
    // The form needs its dialogs when it is constructed, before it can be anyone's parent, so the
    // parent may be null here and is set later through setParentWidget().
    explicit RealBoxes(QWidget* parent) : m_boxes(u"tst_onecommand"_s, parent) {}
    void showMessage(const QString& text) override
    {
        // The text is noted before the box goes up, because the call below does not return until
        // the box is closed.
        messages.append(text);
        m_boxes.showMessage(text);
    }
    void showError(const QString& text) override
    {
        errors.append(text);
        m_boxes.showError(text);
    }
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions&) override
    {
        return std::nullopt;
    }
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions&) override
    {
        return platform::FileChoice{saveName, 0};
    }
    void setParentWidget(QWidget* parent) { m_boxes.setParentWidget(parent); }

    QString saveName;
    QStringList messages;
    QStringList errors;

private:
    ui::QtUserDialogs m_boxes;
};

// Goes through the accessibility interface as a screen reader does. The action only presses the
// button; the click follows from a timer, so a caller has to let the event loop run before it
// looks for the effect.
void pressAccessibly(QPushButton* button)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// What a command left: the tables, the counts, the boxes, the file saved and the lines printed.
struct Result
{
    QList<QStringList> records;
    QList<QStringList> selection;
    QString label4;
    QString label7;
    QStringList messages;
    QStringList errors;
    // Empty both for a file of no bytes and for no file at all, so commands that save nothing
    // compare equal here.
    QByteArray saved;
    QStringList printed;

    // QCOMPARE relies on this operator. A field added to Result must be added here as well, or a
    // difference in it would go unnoticed.
    bool operator==(const Result& o) const
    {
        return records == o.records && selection == o.selection && label4 == o.label4 && label7 == o.label7 &&
               messages == o.messages && errors == o.errors && saved == o.saved && printed == o.printed;
    }
};

// QTest finds this by argument type when a comparison fails, and frees the returned text itself.
// It is a summary: two results that differ only below row 1 can print alike. value(0) gives an
// empty row when the table is empty.
char* toString(const Result& r)
{
    return QTest::toString(
        u"%1 records (row 1: %2), %3 selected, boxes [%4], errors [%5], %6 bytes saved, %7 lines"_s
            .arg(r.label4, r.records.value(0).join(u' '), r.label7, r.messages.join(u'|'), r.errors.join(u'|'))
            .arg(r.saved.size())
            .arg(r.printed.size()));
}

} // namespace

// Each command is run twice on fresh forms, once undisturbed and once with a second action started
// from within it, and the two results must match. The fakes provide the points inside a command
// where that action can start.
class TestOneCommand : public QObject
{
    Q_OBJECT

private:
    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    testsupport::ScriptedDialogs m_dialogs;
    // The form asks for these through a callback that reads this member, so a test can change them
    // under a living form and then announce the change.
    platform::RegionalSettings m_settings = testsettings::ru();
    QStringList m_printed;
    std::unique_ptr<ui::TForm1> m_form;
    QTemporaryDir m_dir;
    QString m_big;
    QString m_two;
    // The code a test runs inside a command, at its seam, once.
    Seam m_seam = Seam::None;
    std::function<void()> m_inside;

    // m_inside is emptied before its code runs. So the later progress steps of the same command do
    // nothing, and code that itself reaches the seam again cannot start itself over.
    void fire(Seam seam)
    {
        if (seam == m_seam && m_inside)
            std::exchange(m_inside, {})();
    }

    void makeForm()
    {
        // The old form goes before the fakes it was given are reset.
        m_form.reset();
        m_dialogs = {};
        // Set after the dialogs are reset, which clears any earlier handler. A save shows other
        // messages too, such as its closing count, so only the bad-row text counts as the seam.
        m_dialogs.onMessage = [this](const QString& text) {
            if (text == timesheet::BadDataMessage)
                fire(Seam::Message);
        };
        m_printed.clear();
        // An earlier case may have left other regional settings here.
        m_settings = testsettings::ru();
        // The last two services make the progress for files and for processing; each has its own
        // seam, so a test is entered only from the command it means to interrupt.
        m_form = std::make_unique<ui::TForm1>(ui::FormServices{
            m_clock, m_random, m_dialogs, [this] { return m_settings; },
            std::make_shared<report::PrintCommand>(
                std::make_unique<SeamPrintDialog>(m_printed, [this] { fire(Seam::Printer); })),
            [this](QWidget*) { return std::make_unique<SeamProgress>([this] { fire(Seam::FileProgress); }); },
            [this](QWidget*) { return std::make_unique<SeamProgress>([this] { fire(Seam::ProcessingProgress); }); }});
        // Shortcuts reach a window only while it is active, so the tests that send key sequences
        // depend on this wait.
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    timesheet::TextGridModel& records() { return m_form->timesheet().records(); }

    // The state before the command: for all but an open, the big file is open; processing has a new rate,
    // and the save a row whose start does not read.
    void prepare(const QString& command)
    {
        if (command != u"open")
            m_form->openFile(m_big);
        if (command == u"processing")
            m_form->Edit1->setText(u"100"_s);
        // The arguments are column, then row: column 2 is the start, and row 3 is the third
        // record, as row 0 is the header.
        if (command == u"save")
            records().setCell(2, 3, u"не дата"_s);
        QVERIFY(m_dialogs.errors.isEmpty());
    }

    // A save also reports progress, but it is entered at its message instead. Any name not listed,
    // in practice "print", ends at the printer.
    static Seam seamOf(const QString& command)
    {
        if (command == u"open")
            return Seam::FileProgress;
        if (command == u"processing")
            return Seam::ProcessingProgress;
        if (command == u"save")
            return Seam::Message;
        return Seam::Printer;
    }

    void runCommand(const QString& command, const QString& savedFile)
    {
        if (command == u"open") {
            // Put at the front so that the command takes the big file even when a test has already
            // queued another name for a dialog that must not appear.
            m_dialogs.openNames.push_front(m_big);
            m_form->Button4->click();
        } else if (command == u"processing") {
            // click() returns only when the command has ended, so the result can be read straight
            // after runCommand().
            m_form->Button6->click();
        } else if (command == u"save") {
            m_dialogs.saveNames.push_front(savedFile);
            m_form->Button5->click();
        } else {
            m_form->Button8->click();
        }
    }

    Result result(const QString& savedFile)
    {
        // The order must follow the fields of Result. Several neighbours share a type, so a swap
        // would still compile.
        return {gridtexts::dataRows(records()),
                gridtexts::dataRows(m_form->timesheet().selection()),
                m_form->Label4->text(),
                m_form->Label7->text(),
                m_dialogs.messages,
                m_dialogs.errors,
                QFile::exists(savedFile) ? testsupport::readFile(savedFile) : QByteArray(),
                m_printed};
    }

    // The command's result with nothing in its way.
    Result alone(const QString& command)
    {
        // Called before a test arms m_seam and m_inside, so the fakes have nothing to run and the
        // command goes through undisturbed.
        makeForm();
        prepare(command);
        const QString saved = m_dir.filePath(u"alone.dat"_s);
        // The folder is shared by all the cases, and a file left by an earlier one would be read
        // as this command's output.
        QFile::remove(saved);
        runCommand(command, saved);
        return result(saved);
    }

    // A drag of one local file over the window and its drop; whether each was taken.
    QList<bool> dropFile(const QString& file)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = m_form->rect().center();
        // All three events are sent whatever the answer to the one before, so each handler has to
        // refuse by itself, even where a desktop would stop after a refused enter.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_big = m_dir.filePath(u"big.dat"_s);
        m_two = m_dir.filePath(u"two.dat"_s);
        QVERIFY(testsupport::writeFile(m_big, bigFile()));
        QVERIFY(testsupport::writeFile(m_two, twoRecords()));
    }
    void cleanup()
    {
        // The code captures locals of the test by reference, so it must not stay callable after
        // the test has returned. It is cleared before the form is destroyed.
        m_inside = {};
        m_seam = Seam::None;
        m_form.reset();
    }

    void anotherCommandMeanwhile_refusedOrWaits_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer"); // "refused", "waits" until the command ends, or "goes on"
        // The test compares these texts literally. One spelled differently there would match no
        // branch, and its case would disturb nothing.
        const std::pair<const char*, const char*> paths[] = {
            {"click on Очистить таблицы", "refused"},
            {"accessible press of Удалить строку", "refused"},
            {"Ctrl+L", "refused"},
            {"Ctrl+Delete", "refused"},
            {"Ctrl+Z", "refused"},
            {"second open dialog", "refused"},
            {"exit and close", "refused"},
            {"drop of a file", "refused"},
            {"typing in the timesheet", "refused"},
            {"typing in a cell's editor", "refused"},
            {"command line's file", "waits"},
            {"regional settings change", "waits"},
            {"clock", "goes on"},
        };
        // Four commands by thirteen paths make 52 cases, each with its own forms.
        for (const char* command : {"open", "processing", "save", "print"})
            for (const auto& [path, answer] : paths)
                QTest::addRow("%s: %s", path, command)
                    << QString::fromLatin1(command) << QString::fromUtf8(path) << QString::fromLatin1(answer);
    }
    void anotherCommandMeanwhile_refusedOrWaits()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(QString, answer);
        const Result expected = alone(command);

        makeForm();
        prepare(command);
        const QString saved = m_dir.filePath(u"meanwhile.dat"_s);
        QFile::remove(saved);
        if (path == u"second open dialog")
            m_dialogs.openNames.push_back(m_two);
        // At 5 ms the timer ticks several times within the 50 ms wait of the clock case. Label8 is
        // not part of Result, so the ticks do not disturb the comparison.
        m_form->Timer1->setInterval(5);
        m_clock.set(QDateTime(QDate(2003, 7, 14), QTime(11, 12, 13)));

        // The command started while a cell was being typed into (Ctrl+P in a cell's editor, say).
        QPointer<QLineEdit> editor;
        if (path == u"typing in a cell's editor") {
            const QModelIndex cell = m_form->StringGrid1->model()->index(0, 0);
            m_form->StringGrid1->setCurrentIndex(cell);
            m_form->StringGrid1->edit(cell);
            // A view makes its editors children of the viewport. The pointer is a guarded one, so
            // it turns null if the editor is closed before the typing starts.
            editor = m_form->StringGrid1->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
        }

        // Shows that the seam was reached; without it a command that never got there would pass as
        // undisturbed.
        bool ran = false;
        QList<bool> dropTaken;
        QString clockInside;
        bool stayed = false;
        // Armed only after prepare(), whose own opening of the big file reports progress too and
        // would use up the code early.
        m_seam = seamOf(command);
        m_inside = [&] {
            ran = true;
            if (path == u"click on Очистить таблицы") {
                QTest::mouseClick(m_form->Button3, Qt::LeftButton);
            } else if (path == u"accessible press of Удалить строку") {
                pressAccessibly(m_form->Button2);
                QTest::qWait(250); // Qt clicks a pressed button 100 ms later
            } else if (path == u"Ctrl+L") {
                QTest::keySequence(m_form->StringGrid1, QKeySequence(Qt::CTRL | Qt::Key_L));
            } else if (path == u"Ctrl+Delete") {
                QTest::keySequence(m_form->StringGrid1, QKeySequence(Qt::CTRL | Qt::Key_Delete));
            } else if (path == u"Ctrl+Z") {
                QTest::keySequence(m_form->StringGrid1, QKeySequence(Qt::CTRL | Qt::Key_Z));
            } else if (path == u"second open dialog") {
                // Both ways to the dialog are tried, the button and the shortcut; either would
                // take the second queued name.
                QTest::mouseClick(m_form->Button4, Qt::LeftButton);
                QTest::keySequence(m_form->StringGrid1, QKeySequence(Qt::CTRL | Qt::Key_O));
            } else if (path == u"exit and close") {
                QTest::mouseClick(m_form->Button7, Qt::LeftButton);
                // Has to be judged here, inside the command, since the same close would be allowed
                // once it has ended.
                stayed = !m_form->close() && m_form->isVisible();
            } else if (path == u"drop of a file") {
                dropTaken = dropFile(m_two);
            } else if (path == u"typing in the timesheet") {
                m_form->StringGrid1->setFocus();
                m_form->StringGrid1->setCurrentIndex(m_form->StringGrid1->model()->index(0, 0));
                QTest::keyClicks(m_form->StringGrid1, u"Zed"_s);
                QTest::keyClick(m_form->StringGrid1, Qt::Key_Return);
            } else if (path == u"typing in a cell's editor") {
                QVERIFY(editor);
                QTest::keyClick(editor, Qt::Key_End);
                QTest::keyClicks(editor, u"Zed"_s);
                QTest::keyClick(editor, Qt::Key_Return);
            } else if (path == u"command line's file") {
                m_form->openFile(m_two);
            } else if (path == u"regional settings change") {
                m_settings = testsettings::usLongYear();
                QEvent change(QEvent::LocaleChange);
                QApplication::sendEvent(m_form.get(), &change);
            } else if (path == u"clock") {
                QTest::qWait(50);
                // Read inside the command, because the label would catch up afterwards even if the
                // clock had stood still meanwhile.
                clockInside = m_form->Label8->text();
            }
        };
        runCommand(command, saved);
        QVERIFY(ran);
        // No event has been processed since the command ended, so even work that waits has not
        // started, and both kinds of case must still match the undisturbed result.
        QCOMPARE(result(saved), expected);
        QCOMPARE(m_form->timesheet().settings(), testsettings::ru());

        // What was refused stays refused (a press Qt would still click 100 ms later, too); what waits comes now.
        QTest::qWait(120);
        if (answer == u"waits") {
            if (path == u"command line's file") {
                QCOMPARE(m_form->Label4->text(), u"2"_s);
                QCOMPARE(gridtexts::rowTexts(records(), 1).mid(0, 2), QStringList({u"7"_s, u"Lee"_s}));
            } else {
                QCOMPARE(m_form->timesheet().settings(), testsettings::usLongYear());
            }
            // The waiting work has now changed the window, so the comparison with the command's
            // own result no longer applies.
            return;
        }
        QCOMPARE(result(saved), expected);
        QVERIFY(m_form->isVisible());
        if (path == u"second open dialog")
            QCOMPARE(m_dialogs.openNames.size(), std::size_t(1)); // no dialog was shown for it
        if (path == u"exit and close")
            QVERIFY(stayed);
        if (path == u"drop of a file")
            QCOMPARE(dropTaken, QList<bool>({false, false, false}));
        if (path == u"clock")
            QCOMPARE(clockInside, u"11:12:13"_s);
    }

    // Once the command has ended, the window takes commands again, by every path.
    void afterTheCommand_everyPathWorksAgain()
    {
        makeForm();
        prepare(u"save"_s);
        m_seam = Seam::Message;
        m_inside = [this] { QTest::mouseClick(m_form->Button1, Qt::LeftButton); };
        runCommand(u"save"_s, m_dir.filePath(u"again.dat"_s));
        // The click on Button1 from within the save was refused, so no row was added; the same
        // click below brings 5001.
        QCOMPARE(m_form->Label4->text(), QString::number(BigRecords));
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(m_form->Label4->text(), QString::number(BigRecords + 1));
        pressAccessibly(m_form->Button2);
        // Polled, because the accessible press clicks only after a delay.
        QTRY_COMPARE(m_form->Label4->text(), QString::number(BigRecords));
        QTest::keySequence(m_form->StringGrid1, QKeySequence(Qt::CTRL | Qt::Key_L));
        QCOMPARE(m_form->Label4->text(), u"1"_s);
        QCOMPARE(dropFile(m_two), QList<bool>({true, true, true}));
        QTRY_COMPARE(m_form->Label4->text(), u"2"_s);
    }

    // "Очистить таблицы" pressed while a save waits on the real box for a bad row.
    void realMessageBox_pressMeanwhileRefused_saveWritesEveryGoodRow()
    {
        // Starts without a parent, as the form that is to be the parent is made from it.
        RealBoxes boxes(nullptr);
        m_form = std::make_unique<ui::TForm1>(ui::FormServices{
            m_clock, m_random, boxes, [] { return testsettings::ru(); },
            std::make_shared<report::PrintCommand>(std::make_unique<SeamPrintDialog>(m_printed, [] {})),
            &ui::makeProgressDialog, &ui::makeProgressDialog});
        boxes.setParentWidget(m_form.get());
        m_form->show();
        m_form->openFile(m_two);
        QCOMPARE(m_form->Label4->text(), u"2"_s);
        // Adds the third row. It gets a name and an unreadable start below, while Lee and Ann stay
        // good, hence 2 of 3 rows written.
        m_form->Button1->click();
        records().setCell(1, 3, u"Bob"_s);
        records().setCell(2, 3, u"не дата"_s);
        boxes.saveName = m_dir.filePath(u"real.dat"_s);
        QFile::remove(boxes.saveName);

        int boxesSeen = 0;
        QTimer closer;
        closer.setInterval(20);
        // The timer fires within the box's own event loop, while the click on Button5 is still
        // waiting for the box to close. Other modal windows, such as a progress dialog, fail the
        // cast and are left alone.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("seen").toBool())
                return;
            // The 250 ms wait below lets this timer fire again over the same box; the mark keeps
            // it from being counted and accepted twice.
            box->setProperty("seen", true);
            if (++boxesSeen == 1) {
                pressAccessibly(m_form->Button3);
                QTest::qWait(250);
            }
            box->accept();
        });
        closer.start();
        m_form->Button5->click();
        closer.stop();
        QCOMPARE(boxesSeen, 2);
        QCOMPARE(boxes.messages,
                 QStringList({timesheet::BadDataMessage.toString(),
                              u"В файл записано строк: 2 из 3. Строки с некорректными данными пропущены: 1."_s}));
        // Two good rows of 64 bytes each, 128 in all.
        QCOMPARE(testsupport::readFile(boxes.saveName).size(), 2 * 64);
        // The press on Button3 during the first box was refused, so all three rows are still in
        // the table.
        QCOMPARE(m_form->Label4->text(), u"3"_s);
        // The form goes here, while the local `boxes` it was given still exists; cleanup() would
        // come too late.
        m_form.reset();
    }

    // Code handed over while a command runs waits for its end, in order, and starts from the event loop.
    void gate_waitingWorkRunsInOrderOnceTheCommandEnds()
    {
        ui::CommandGate gate;
        QStringList done;
        // run() answers true when it ran the code and false when another command was under way, in
        // which case the code is dropped, not queued.
        QVERIFY(gate.run([&] {
            QVERIFY(!gate.run([&] { done << u"refused"_s; }));
            gate.whenFree([&] { done << u"first"_s; });
            gate.whenFree([&] {
                // Waiting work holds the gate itself while it runs, so it keeps other commands out
                // in its turn.
                QVERIFY(gate.busy());
                done << u"second"_s;
            });
            // Events processed in the middle of a command must not let the waiting work in.
            QCoreApplication::processEvents();
            done << u"command"_s;
        }));
        QVERIFY(!gate.busy());
        QCOMPARE(done, QStringList{u"command"_s});
        QCoreApplication::processEvents();
        QCOMPARE(done, QStringList({u"command"_s, u"first"_s, u"second"_s}));
        // With the gate free and nothing waiting, the code runs within the call, without the event
        // loop.
        gate.whenFree([&] { done << u"at once"_s; });
        QCOMPARE(done.constLast(), u"at once"_s);
    }
};

// Makes a full QApplication, which the widgets here need.
QTEST_MAIN(TestOneCommand)
#include "tst_onecommand.moc"
