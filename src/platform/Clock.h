#pragma once

#include <QDateTime>

#include <cstdint>
#include <random>

namespace platform {

// "Now" in local time; tests pass a fixed clock.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The process's pseudo-random generator; tests pass a scripted one.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void seed(std::uint64_t value) = 0;
    // A uniformly drawn integer in [0, range).
    virtual int next(int range) = 0;
};

class DefaultRandom final : public RandomSource
{
public:
    void seed(std::uint64_t value) override { m_engine.seed(value); }
    int next(int range) override { return std::uniform_int_distribution<int>(0, range - 1)(m_engine); }

private:
    std::mt19937_64 m_engine;
};

} // namespace platform
