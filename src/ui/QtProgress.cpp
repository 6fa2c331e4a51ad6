#include "ui/QtProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressDialog>

#include <algorithm>
#include <limits>

namespace ui {

namespace {
// The bar moves in thousandths: fine enough to look alive, few enough to cost nothing.
constexpr int Steps = 1000;
// How often the event loop runs between steps once the dialog is up.
constexpr int EventIntervalMs = 20;
// Steps that come quickly read the clock only every few of them, up to this many: a step of a save is a row
// of well under a microsecond, and reading the clock at each took a tenth of a million-row save.
constexpr int MaxStepsPerClockRead = 64;
// Work shorter than this gives no estimate worth showing a dialog for.
constexpr qint64 MinimumEstimateMs = 50;
// What the dialog is given as its own minimum duration: it never shows itself, by its estimate or by its
// timer, which would fire inside a message box's event loop too. This class shows it.
constexpr int NeverByItself = std::numeric_limits<int>::max();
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
    m_dialog->setMinimumDuration(NeverByItself);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_started.start();
    m_pausedMs = 0;
    m_pauses = 0;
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
            m_dialog->setValue(value);
            if (!m_dialog->isVisible() && dueToShow(value)) {
                showDialog();
                return !m_dialog->wasCanceled();
            }
        } else if (++m_stepsSinceClock < m_stepsPerClockRead) {
            return !m_dialog->wasCanceled();
        }
    } else if (!m_dialog->isVisible() && workMs() >= MinimumDurationMs) {
        // A busy bar never moves, so no estimate shows it.
        showDialog();
        return !m_dialog->wasCanceled();
    }
    const qint64 elapsed = m_sinceEvents.elapsed();
    // Within a millisecond of the last reading: the steps are quick, read the clock half as often; else at
    // every step again.
    m_stepsPerClockRead = elapsed == m_elapsedAtClock ? std::min(2 * m_stepsPerClockRead, MaxStepsPerClockRead) : 1;
    m_stepsSinceClock = 0;
    m_elapsedAtClock = elapsed;
    if (elapsed >= EventIntervalMs) {
        // Steps that no longer move the bar still show it once the work has lasted long enough.
        if (!m_dialog->isVisible() && m_total > 0 && dueToShow(m_dialog->value()))
            showDialog();
        else
            answerEvents();
    }
    return !m_dialog->wasCanceled();
}

qint64 QtProgress::workMs() const
{
    return m_started.elapsed() - m_pausedMs - (m_pauses > 0 ? m_pausedSince.elapsed() : 0);
}

bool QtProgress::dueToShow(int value) const
{
    if (m_pauses > 0)
        return false;
    const qint64 work = workMs();
    if (work >= MinimumDurationMs)
        return true;
    // As the toolkit's dialog estimates: the time left, at the pace so far, is longer than the minimum.
    return work > MinimumEstimateMs && value > 0 && work * (Steps - value) / value >= MinimumDurationMs;
}

void QtProgress::showDialog()
{
    m_dialog->show();
    answerEvents(); // painted at once, and its button answers
}

void QtProgress::pause()
{
    if (m_dialog && m_pauses++ == 0)
        m_pausedSince.start();
}

void QtProgress::resume()
{
    if (!m_dialog || m_pauses == 0)
        return;
    if (--m_pauses == 0)
        m_pausedMs += m_pausedSince.elapsed();
    // The box's own event loop has just answered everything.
    m_sinceEvents.restart();
    m_elapsedAtClock = 0;
}

void QtProgress::stillWorking()
{
    // Past its steps the work nears its end, and what follows it may hold the window a while longer: with the
    // dialog up, answer more often.
    if (!m_dialog || m_sinceEvents.elapsed() < (m_dialog->isVisible() ? EventIntervalMs / 4 : EventIntervalMs))
        return;
    // Work that goes on long past its steps shows the dialog too, once it has lasted the minimum.
    if (!m_dialog->isVisible() && dueToShow(m_total > 0 ? Steps : 0))
        showDialog();
    else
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
