#pragma once

#include "platform/Progress.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QProgressDialog;
class QWidget;

namespace ui {

// A window-modal progress dialog over `parent` that appears only once the work looks like lasting longer
// than half a second (work of unknown length: once it has lasted that long, with a busy bar). Only the
// work's own time counts: not the time it is paused, and it never comes up while paused. The steps run
// the event loop every few milliseconds, so the clock keeps ticking: before the dialog is up without the
// user's input, which waits, and while it is up with it, so the cancel button answers; advance() returns
// false once it was pressed. A step costs next to nothing in between (quick steps read the clock only every
// few, up to 64, of them), so work may report every item.
class QtProgress final : public platform::Progress
{
public:
    static constexpr int MinimumDurationMs = 500;

    explicit QtProgress(QWidget* parent);
    ~QtProgress() override;

    void begin(const QString& label, qint64 total) override;
    bool advance(qint64 done) override;
    void stillWorking() override;
    void pause() override;
    void resume() override;
    void end() override;

    // The dialog while the work runs (shown or not yet), else null.
    QProgressDialog* dialog() const;

private:
    // Runs the event loop once, and counts the time to the next run from now.
    void answerEvents();
    // The work's own time so far: since begin(), less the time paused.
    qint64 workMs() const;
    // Whether the work, `value` of Steps done, looks like lasting longer than MinimumDurationMs in all.
    bool dueToShow(int value) const;
    void showDialog();

    QPointer<QWidget> m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_total = 0;
    QElapsedTimer m_started;
    QElapsedTimer m_pausedSince;
    qint64 m_pausedMs = 0; // paused before the pause that runs now, if one does
    int m_pauses = 0;      // pause() calls not yet resumed
    QElapsedTimer m_sinceEvents;
    int m_stepsSinceClock = 0; // steps without a move of the bar since the clock was last read
    int m_stepsPerClockRead = 1;
    qint64 m_elapsedAtClock = 0; // m_sinceEvents at that reading
};

// The window's default progress seam.
std::unique_ptr<platform::Progress> makeProgressDialog(QWidget* parent);

} // namespace ui
