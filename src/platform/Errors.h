#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform {

// Base of every error a command can raise; carries the message the user is shown.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that does not read as a number or a date-time.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be opened, read, written or closed. Messages are the classic run-time ones:
// "File not found", "File access denied", "Disk read error", "Disk write error", ...
class EInOutError : public Exception
{
public:
    EInOutError(int code, QString message);
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The text the default error handler shows: a full stop is added when the last character
// sorts after '.' ("File not found" -> "File not found."; "Ошибка." and "1+1=" stay).
QString withFullStop(const QString& message);

} // namespace platform
