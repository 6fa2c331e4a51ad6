#pragma once

// Helpers for the storage tests: records built byte by byte, devices that fail on purpose, a scripted
// progress report.

#include "storage/Progress.h"
#include "storage/SafeSaveFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>

namespace storagetest {

// One 64-byte record put together field by field, independent of the code under test.
struct RawRecord
{
    std::int32_t number = 1;
    std::uint8_t nameLength = 0;
    QByteArray nameBytes; // up to 20 bytes; the rest of the field is `filler`
    double start = 0;
    double end = 0;
    double hours = 0;
    double accrued = 0;
    char filler = 0; // what stands in the unused name bytes and the gap
};

inline QByteArray littleEndianDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char((bits >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray bytesOf(const RawRecord& r)
{
    QByteArray out;
    const auto n = quint32(r.number);
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    out.append(char(r.nameLength));
    QByteArray name = r.nameBytes.left(20);
    name.append(QByteArray(20 - name.size(), r.filler));
    out.append(name);
    out.append(QByteArray(7, r.filler));
    out.append(littleEndianDouble(r.start));
    out.append(littleEndianDouble(r.end));
    out.append(littleEndianDouble(r.hours));
    out.append(littleEndianDouble(r.accrued));
    Q_ASSERT(out.size() == 64);
    return out;
}

inline RawRecord named(std::int32_t number, const QByteArray& cp1251Name, double start, double end, double hours = 0,
                       double accrued = 0)
{
    RawRecord r;
    r.number = number;
    r.nameLength = std::uint8_t(cp1251Name.size());
    r.nameBytes = cp1251Name;
    r.start = start;
    r.end = end;
    r.hours = hours;
    r.accrued = accrued;
    return r;
}

// A buffer whose reads or writes stop after `limit` bytes: the first call that would pass the limit
// moves the bytes up to it and then fails (-1), or, in the short mode, returns the short count
// without any error, as a full disk can; in the throwing mode it throws std::bad_alloc instead, as a step
// that runs out of memory.
class FailingBuffer : public QBuffer
{
public:
    enum class Mode
    {
        Error,
        Short,
        OutOfMemory
    };
    FailingBuffer(qint64 limit, Mode mode) : m_limit(limit), m_mode(mode) {}
    qint64 passed() const { return m_passed; }

protected:
    qint64 readData(char* data, qint64 len) override
    {
        return limited(len, [&](qint64 n) { return QBuffer::readData(data, n); });
    }
    qint64 writeData(const char* data, qint64 len) override
    {
        return limited(len, [&](qint64 n) { return QBuffer::writeData(data, n); });
    }

private:
    template <typename Op>
    qint64 limited(qint64 len, Op op)
    {
        const qint64 allowed = std::min(len, m_limit - m_passed);
        if (allowed < len && m_mode == Mode::OutOfMemory)
            throw std::bad_alloc();
        if (allowed <= 0 && len > 0)
            return m_mode == Mode::Short ? 0 : -1;
        const qint64 done = op(allowed);
        m_passed += std::max<qint64>(done, 0);
        if (done < len && m_mode == Mode::Error)
            return -1;
        return done;
    }

    qint64 m_limit;
    Mode m_mode;
    qint64 m_passed = 0;
};

// Bytes that, like a pipe, come without a size.
class SequentialDevice : public QIODevice
{
public:
    explicit SequentialDevice(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 len) override
    {
        const qint64 n = std::min(len, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// A save file that takes only `limit` bytes, failing or writing short past them like FailingBuffer.
class FailingSaveFile : public storage::SafeSaveFile
{
public:
    FailingSaveFile(const QString& name, qint64 limit, FailingBuffer::Mode mode)
        : storage::SafeSaveFile(name), m_limit(limit), m_mode(mode)
    {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 allowed = std::min(len, m_limit - m_passed);
        if (allowed <= 0 && len > 0)
            return m_mode == FailingBuffer::Mode::Short ? 0 : -1;
        const qint64 done = storage::SafeSaveFile::writeData(data, allowed);
        m_passed += std::max<qint64>(done, 0);
        if (done < len && m_mode == FailingBuffer::Mode::Error)
            return -1;
        return done;
    }

private:
    qint64 m_limit;
    FailingBuffer::Mode m_mode;
    qint64 m_passed = 0;
};

// Files of this process may grow to `bytes` only while the object lives; a write past it fails (EFBIG)
// as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// Records the reports; asks to stop once `stopAfter` advances have been answered.
class ScriptedProgress final : public storage::Progress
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
    void end() override { --open; }

    QStringList labels;
    QList<qint64> totals;
    QList<qint64> steps;
    int open = 0; // begun and not yet ended

private:
    int m_stopAfter;
};

} // namespace storagetest
