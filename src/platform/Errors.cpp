/*
 * Keeps each message in two encodings, so what() can return a pointer that lasts as long as the
 * exception.
 */
#include "platform/Errors.h"

#include <utility>

namespace platform {

// Converts from m_message because the parameter is already moved from; m_message must stay
// declared first.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

EInOutError::EInOutError(int code, QString message) : Exception(std::move(message)), m_code(code) {}

QString withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

} // namespace platform
