#include "cli/cli_context.h"

#include "app/translate.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/device_session.h"

#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace
{

bool isYes(const QString &answer)
{
    const QString a = answer.trimmed().toLower();
    return a == QLatin1String("y") || a == QLatin1String("yes") || a == tk::tr("y") ||
           a == tk::tr("yes");
}

} // namespace

CliContext::CliContext(CommandLine line, Output &output)
    : m_line(std::move(line)), m_output(output), m_finder(output)
{
}

CliContext::~CliContext() = default;

std::unique_ptr<DeviceSession> CliContext::openDevice(const QString &port, const QString &exclude)
{
    QString name = port.isEmpty() ? m_line.value(QStringLiteral("port")) : port;
    if (name.isEmpty())
        name = m_finder.singleDevicePort(exclude);
    auto session = std::make_unique<DeviceSession>(name, *this, m_output);
    session->open();
    return session;
}

void CliContext::requireConfirmable() const
{
    if (!m_line.isSet(QStringLiteral("yes")) && !::isatty(STDIN_FILENO))
        throw CliFailure(ExitCode::Refused,
                         tk::tr("This command changes the device. Without a terminal to confirm "
                                "it, give --yes."));
}

bool CliContext::confirm(const QString &question)
{
    m_lastAnswer = true;
    if (m_line.isSet(QStringLiteral("yes")))
        return true;
    requireConfirmable();
    QString prompt = question;
    prompt.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    const QByteArray text =
        (prompt + QStringLiteral(" [") + tk::tr("y/N") + QStringLiteral("] ")).toUtf8();
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
    QTextStream in(stdin);
    m_lastAnswer = isYes(in.readLine());
    return m_lastAnswer;
}

void CliContext::confirmOrStop(const QString &question)
{
    if (!confirm(question))
        throw CliFailure(ExitCode::Refused, tk::tr("Cancelled. The device was not changed."));
}

int CliContext::showMessage(MessageKind, const QString &text, int buttons, MessagePlacement)
{
    if (buttons & mbYes)
        return confirm(text) ? mbYes : mbNo;
    if (buttons & mbCancel)
        return confirm(text) ? mbOK : mbCancel;
    m_output.note(text);
    return mbOK;
}
