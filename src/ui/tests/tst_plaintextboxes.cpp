// Names from outside (a file's, a cell's) reach the user's eyes as the letters they are: every box the window
// shows on a file's error is Qt's real message box with plain text, and the window's labels are plain too.

#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "support/RecordBytes.h"
#include "support/TestSettings.h"
#include "ui/QtProgress.h"
#include "ui/QtUserDialogs.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Qt's real boxes; the file dialogs answered from a script.
class RealBoxes final : public platform::UserDialogs
{
public:
    void showMessage(const QString& text) override { m_boxes.showMessage(text); }
    void showError(const QString& text) override { m_boxes.showError(text); }
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions& options) override
    {
        return files.openFileName(options);
    }
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions& options) override
    {
        return files.saveFileName(options);
    }

    testsupport::ScriptedDialogs files;

private:
    ui::QtUserDialogs m_boxes{u"timesheet"_s};
};

// What one box showed.
struct SeenBox
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Closes every message box that comes up, after noting its label's text and format.
class BoxWatcher
{
public:
    BoxWatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
            seen.append({label ? label->text() : QString(), label ? label->textFormat() : Qt::AutoText});
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }
    QList<SeenBox> seen;

private:
    QTimer m_timer;
};

} // namespace

class TestPlainTextBoxes : public QObject
{
    Q_OBJECT

private:
    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    RealBoxes m_dialogs;
    std::unique_ptr<ui::TForm1> m_form;
    QTemporaryDir m_dir;

    static void names()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("bold, red, huge") << u"<b>Жирный<font color=red size=7>КРАСНЫЙ.dat"_s;
        QTest::newRow("image") << u"<img src=x.png width=900>.dat"_s;
        QTest::newRow("entity") << u"<i>&amp;&lt;.dat"_s;
        QTest::newRow("link") << u"<a href=https:x>ссылка.dat"_s;
    }

private slots:
    void init()
    {
        m_dialogs.files = {};
        m_form = std::make_unique<ui::TForm1>(
            ui::FormServices{m_clock, m_random, m_dialogs, [] { return testsettings::ru(); },
                             testsupport::cancelledPrint(), &ui::makeProgressDialog, &ui::makeProgressDialog});
        m_form->show();
    }
    void cleanup() { m_form.reset(); }

    // A FIFO (refused, its name quoted) or a CSV file that is no table, reached by every way a file is given.
    void fileErrors_showTheNameAsPlainText_data() { names(); }
    void fileErrors_showTheNameAsPlainText()
    {
        QFETCH(QString, name);
        const QString fifo = m_dir.filePath(name);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString csv = m_dir.filePath(name + u".csv"_s);
        QVERIFY(testsupport::writeFile(csv, QByteArray("\"")));
        const auto cleanFiles = qScopeGuard([&] {
            QFile::remove(fifo);
            QFile::remove(csv);
        });
        BoxWatcher boxes;

        m_dialogs.files.openNames.push_back(fifo);
        QTest::mouseClick(m_form->Button4, Qt::LeftButton); // the open dialog
        m_form->openFile(fifo);                             // the command line's file
        m_dialogs.files.saveNames.push_back(fifo);
        QTest::mouseClick(m_form->Button5, Qt::LeftButton); // the save dialog
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(fifo)});
        QDragEnterEvent enter(m_form->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QDropEvent drop(m_form->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        QTRY_COMPARE(boxes.seen.size(), 4); // the drop opens once it is over
        m_form->openFile(csv);

        const QString opening = u"Нельзя открыть «%1»"_s.arg(fifo);
        const QStringList expected{opening, opening, u"Нельзя сохранить в «%1»"_s.arg(fifo), opening,
                                   u"Файл не является таблицей CSV: кавычка, открытая в строке 1, не закрыта."_s};
        QCOMPARE(boxes.seen.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QVERIFY2(boxes.seen[i].text.startsWith(expected[i]), qPrintable(boxes.seen[i].text));
            QCOMPARE(boxes.seen[i].format, Qt::PlainText);
        }
    }

    // The window's own labels: the captions and the counts and clock it fills in.
    void labels_arePlainText()
    {
        const QList<QLabel*> labels = m_form->findChildren<QLabel*>(QRegularExpression(u"^Label[0-9]$"_s));
        QCOMPARE(labels.size(), 8);
        for (const QLabel* label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void progressLabel_isPlainText()
    {
        ui::QtProgress progress(m_form.get());
        progress.begin(u"<b>Чтение</b>"_s, 10);
        QVERIFY(progress.dialog());
        const auto* label = progress.dialog()->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), u"<b>Чтение</b>"_s);
        progress.end();
    }
};

QTEST_MAIN(TestPlainTextBoxes)
#include "tst_plaintextboxes.moc"
