// The one exception type of the program. Its text is what the default error report
// shows to the user, so it is written as a sentence the user can act on.
#pragma once

#include <QString>
#include <stdexcept>

class TkError : public std::runtime_error
{
public:
    explicit TkError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
