#include "ui/QtProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressDialog>

#include <algorithm>

namespace ui {

namespace {
// The bar moves in thousandths: fine enough to look alive, few enough to cost nothing.
constexpr int Steps = 1000;
// How often the event loop runs between steps once the dialog is up.
constexpr int EventIntervalMs = 20;
// Steps that come quickly read the clock only every few of them, up to this many: a step of a save is a row
// of well under a microsecond, and reading the clock at each took a tenth of a million-row save.
constexpr int MaxStepsPerClockRead = 64;
} // namespace

QtProgress::QtProgress(QWidget* parent) : m_parent(parent) {}

QtProgress::~QtProgress() = default;

void QtProgress::begin(const QString& label, qint64 total)
{
    m_total = total;
    m_dialog =
        std::make_unique<QProgressDialog>(label, QStringLiteral("Отмена"), 0, total > 0 ? Steps : 0, m_parent.data());
    // The program's own words, but never taken for HTML.
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    m_dialog->setLabel(text);
    m_dialog->setWindowTitle(QCoreApplication::applicationName());
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(MinimumDurationMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0); // starts the dialog's own count towards the minimum duration
    m_started.start();
    m_sinceEvents.start();
    m_stepsSinceClock = 0;
    m_stepsPerClockRead = 1;
    m_elapsedAtClock = 0;
}

bool QtProgress::advance(qint64 done)
{
    if (!m_dialog)
        return true;
    if (m_total > 0) {
        const int value = int(std::min<qint64>(done, m_total) * Steps / m_total);
        if (value != m_dialog->value()) {
            m_dialog->setValue(value); // shows the dialog when due; runs the event loop once it is up
            if (m_dialog->isVisible()) {
                m_sinceEvents.restart();
                m_elapsedAtClock = 0;
                return !m_dialog->wasCanceled();
            }
        } else if (++m_stepsSinceClock < m_stepsPerClockRead) {
            return !m_dialog->wasCanceled();
        }
    } else if (!m_dialog->isVisible() && m_started.elapsed() >= m_dialog->minimumDuration()) {
        // A busy bar never moves, so the dialog's own estimate would never show it.
        m_dialog->show();
    }
    const qint64 elapsed = m_sinceEvents.elapsed();
    // Within a millisecond of the last reading: the steps are quick, read the clock half as often; else at
    // every step again.
    m_stepsPerClockRead = elapsed == m_elapsedAtClock ? std::min(2 * m_stepsPerClockRead, MaxStepsPerClockRead) : 1;
    m_stepsSinceClock = 0;
    m_elapsedAtClock = elapsed;
    if (elapsed >= EventIntervalMs)
        answerEvents();
    return !m_dialog->wasCanceled();
}

void QtProgress::stillWorking()
{
    // Past its steps the work nears its end, and what follows it may hold the window a while longer: with the
    // dialog up, answer more often.
    if (!m_dialog || m_sinceEvents.elapsed() < (m_dialog->isVisible() ? EventIntervalMs / 4 : EventIntervalMs))
        return;
    answerEvents();
}

void QtProgress::answerEvents()
{
    // Before the dialog is up nothing blocks the window, so the user's input waits until the work is done;
    // painting, timers and the screen reader's questions are answered meanwhile.
    QCoreApplication::processEvents(m_dialog->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    m_sinceEvents.restart();
    m_elapsedAtClock = 0;
}

void QtProgress::end()
{
    m_dialog.reset();
}

QProgressDialog* QtProgress::dialog() const
{
    return m_dialog.get();
}

std::unique_ptr<platform::Progress> makeProgressDialog(QWidget* parent)
{
    return std::make_unique<QtProgress>(parent);
}

} // namespace ui
