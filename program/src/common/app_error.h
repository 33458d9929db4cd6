#pragma once

#include <QString>

#include <exception>

// The one exception type of the system. The message is the text the user sees (Japanese
// where the system defines one); `code` carries a subsystem's own error number (a Firebird
// error code, a serial-port error) and is 0 when there is none.
class AppError : public std::exception
{
public:
    explicit AppError(QString message, int code = 0)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
        , m_code(code)
    {
    }

    const QString& message() const noexcept { return m_message; }
    int code() const noexcept { return m_code; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_code;
};
