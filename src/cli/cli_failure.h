// The exit codes of tkmobil-cli and the failure that carries one to the end of a command.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

using Json = nlohmann::ordered_json;

enum class ExitCode : int {
    Done = 0,
    DeviceError = 1, // the port, the device link or a file failed
    Usage = 2,       // the command line is wrong
    NoDevice = 3,    // no known device, or more than one, and no --port
    Refused = 4,     // stopped before anything was sent (validation, no confirmation, ...)
    BadAnswer = 5,   // the device answered, but not as it should
};

class CliFailure : public std::runtime_error
{
public:
    // details join the --json error document (what a command did before it failed).
    CliFailure(ExitCode code, const QString &message, Json details = Json::object())
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message),
          m_details(std::move(details))
    {
    }
    ExitCode code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const Json &details() const noexcept { return m_details; }

private:
    ExitCode m_code;
    QString m_message;
    Json m_details;
};
