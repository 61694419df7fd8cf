#include "cli/cli_output.h"

#include "app/code_page.h"

#include <QLoggingCategory>
#include <cstdio>
#include <unistd.h>

namespace
{

Output *g_traceOutput = nullptr;

void writeTo(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The core's log joins the trace with --verbose and stays silent without it: the command
// itself reports what went wrong.
void logToTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (g_traceOutput)
        g_traceOutput->trace(
            QStringLiteral("%1: %2").arg(QLatin1String(context.category), message));
}

} // namespace

Output::Output()
{
    m_clock.start();
    qInstallMessageHandler(logToTrace);
}

void Output::setVerbose(bool verbose)
{
    m_verbose = verbose;
    g_traceOutput = verbose ? this : nullptr;
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("tk.*.debug=true") : QString());
}

void Output::data(const QByteArray &bytes)
{
    writeTo(stdout, bytes);
}

void Output::line(const QString &text)
{
    writeTo(stdout, (text + u'\n').toUtf8());
}

void Output::document(const Json &document)
{
    writeTo(stdout, QByteArray::fromStdString(document.dump(2) + '\n'));
}

void Output::note(const QString &text)
{
    if (m_quiet)
        return;
    endProgress();
    writeTo(stderr, (text + u'\n').toUtf8());
}

void Output::error(const QString &text)
{
    endProgress();
    writeTo(stderr, (QStringLiteral("tkmobil-cli: ") + text + u'\n').toUtf8());
}

void Output::trace(const QString &text)
{
    if (!m_verbose)
        return;
    endProgress();
    const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
    writeTo(stderr, QStringLiteral("[%1] %2\n").arg(seconds, 9, 'f', 4).arg(text).toUtf8());
}

void Output::progress(const QString &text, int percent)
{
    const bool terminal = ::isatty(STDERR_FILENO);
    const QString shown = terminal ? QStringLiteral("%1 %2%").arg(text).arg(percent, 3) : text;
    if (m_quiet || shown == m_progress)
        return;
    m_progress = shown;
    if (terminal) {
        writeTo(stderr, (QStringLiteral("\r\033[K") + shown).toUtf8());
        m_progressOpen = true;
    } else {
        writeTo(stderr, (shown + u'\n').toUtf8());
    }
}

void Output::endProgress()
{
    m_progress.clear();
    if (std::exchange(m_progressOpen, false))
        writeTo(stderr, "\n");
}

std::string jsonText(const QByteArray &ansi)
{
    return ansiToUtf8(ansi);
}

std::string jsonText(const QString &text)
{
    return text.toStdString();
}
