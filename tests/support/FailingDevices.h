#pragma once

// Devices and save files that fail on purpose, and a file size limit: for the tests of reading and writing.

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

} // namespace storagetest
