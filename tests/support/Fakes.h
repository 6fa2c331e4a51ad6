#pragma once

// Seams for tests: a fixed clock, a scripted random source, scripted dialogs and a scripted progress report.

#include "platform/Clock.h"
#include "platform/Progress.h"
#include "platform/UserDialogs.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace testsupport {

// By default a moment long past, that no real run can have: code that reads the system's clock instead
// shows another year. Tests that depend on the date set it.
inline const QDateTime FixedClockDefault(QDate(2003, 7, 14), QTime(10, 30, 15));

class FixedClock final : public platform::Clock
{
public:
    explicit FixedClock(QDateTime now = FixedClockDefault) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
};

// Hands out the scripted values in order (each reduced into [0, range)); 0 once they run out.
class ScriptedRandom final : public platform::RandomSource
{
public:
    explicit ScriptedRandom(std::deque<int> values = {}) : m_values(std::move(values)) {}
    void seed(std::uint64_t value) override { seeds.append(value); }
    int next(int range) override
    {
        ranges.append(range);
        if (m_values.empty())
            return 0;
        const int v = m_values.front();
        m_values.pop_front();
        return v % range;
    }
    void push(int value) { m_values.push_back(value); }

    QList<std::uint64_t> seeds;
    QList<int> ranges; // the range of every draw, in order

private:
    std::deque<int> m_values;
};

// Records every box; answers file dialogs with the scripted names (cancel once they run out) and types
// (the first type, 0, once those run out).
class ScriptedDialogs final : public platform::UserDialogs
{
public:
    void showMessage(const QString& text) override
    {
        messages.append(text);
        if (onMessage)
            onMessage(text);
    }
    void showError(const QString& text) override { errors.append(text); }
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions& options) override
    {
        lastOptions = options;
        return take(openNames, openFilters);
    }
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions& options) override
    {
        lastOptions = options;
        return take(saveNames, saveFilters);
    }

    QStringList messages;
    QStringList errors;
    std::deque<std::optional<QString>> openNames;
    std::deque<std::optional<QString>> saveNames;
    std::deque<int> openFilters; // the type chosen with each open answer
    std::deque<int> saveFilters;
    platform::FileDialogOptions lastOptions;
    std::function<void(const QString&)> onMessage; // runs while the box would be open

private:
    static std::optional<platform::FileChoice> take(std::deque<std::optional<QString>>& names, std::deque<int>& filters)
    {
        int filter = 0;
        if (!filters.empty()) {
            filter = filters.front();
            filters.pop_front();
        }
        // Copying a std::optional<QString> trips g++ 12's -Wmaybe-uninitialized at -O3; move the text out.
        if (names.empty())
            return std::nullopt;
        const bool cancelled = !names.front().has_value();
        QString name = cancelled ? QString() : std::move(*names.front());
        names.pop_front();
        if (cancelled)
            return std::nullopt;
        return platform::FileChoice{std::move(name), filter};
    }
};

// Records the reports; asks to stop once `stopAfter` advances have been answered.
class ScriptedProgress final : public platform::Progress
{
public:
    explicit ScriptedProgress(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    void begin(const QString& label, qint64 total) override
    {
        labels.append(label);
        totals.append(total);
        ++open;
    }
    bool advance(qint64 done) override
    {
        steps.append(done);
        return m_stopAfter < 0 || steps.size() < m_stopAfter;
    }
    void pause() override { ++paused; }
    void resume() override { --paused; }
    void end() override { --open; }

    QStringList labels;
    QList<qint64> totals;
    QList<qint64> steps;
    int open = 0;   // begun and not yet ended
    int paused = 0; // paused and not yet resumed

private:
    int m_stopAfter;
};

} // namespace testsupport
