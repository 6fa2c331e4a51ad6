#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Long work reports here: the window shows a progress dialog, tests script the answers.
class Progress
{
public:
    virtual ~Progress() = default;
    // Work of `total` steps begins (0: of unknown length).
    virtual void begin(const QString& label, qint64 total) = 0;
    // `done` steps are finished; false once the user has asked to stop.
    virtual bool advance(qint64 done) = 0;
    // The work goes on between steps, or past the last one, and can no longer stop: the window may answer.
    virtual void stillWorking() {}
    // The work waits on the user (a message box) until resume(): that time is not the work's own, and
    // counts for nothing that the progress does by time. Pairs nest.
    virtual void pause() {}
    virtual void resume() {}
    virtual void end() = 0;
};

// Pauses `progress` for its life:
//     { PausedProgress paused(progress); dialogs.showMessage(...); }
class PausedProgress
{
public:
    explicit PausedProgress(Progress& progress) : m_progress(progress) { m_progress.pause(); }
    ~PausedProgress() { m_progress.resume(); }
    PausedProgress(const PausedProgress&) = delete;
    PausedProgress& operator=(const PausedProgress&) = delete;

private:
    Progress& m_progress;
};

// Shows nothing and never stops.
class NoProgress final : public Progress
{
public:
    void begin(const QString&, qint64) override {}
    bool advance(qint64) override { return true; }
    void end() override {}
};

} // namespace platform
