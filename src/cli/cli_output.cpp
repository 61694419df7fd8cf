#include "cli/cli_output.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"

#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

namespace
{

Output *g_traceOutput = nullptr;

// The whole of bytes to fd; the errno of the failure, or 0.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        at += written;
        left -= written;
    }
    return 0;
}

// The core's log joins the trace with --verbose and stays silent without it: the command
// itself reports what went wrong.
void logToTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (g_traceOutput)
        g_traceOutput->trace(
            QStringLiteral("%1: %2").arg(QLatin1String(context.category), message));
}

QByteArray g_codeset;

QByteArray localeCodeset()
{
    if (g_codeset.isEmpty()) {
        const char *codeset = ::nl_langinfo(CODESET);
        g_codeset = codeset ? QByteArray(codeset) : QByteArrayLiteral("UTF-8");
    }
    return g_codeset;
}

} // namespace

void prepareConsole()
{
    if (std::setlocale(LC_ALL, "")) {
        localeCodeset();
    } else {
        // A locale that is not installed here still names its encoding ("de_DE.UTF-8").
        QByteArray name;
        for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            name = qgetenv(variable);
            if (!name.isEmpty())
                break;
        }
        const qsizetype dot = name.indexOf('.');
        g_codeset = dot < 0 ? QByteArrayLiteral("UTF-8") : name.mid(dot + 1).split('@').first();
    }
    qInstallMessageHandler(logToTrace);
}

Output::Output() : m_locale(localeCodeset().constData())
{
    const QByteArray codeset = localeCodeset().toUpper();
    m_localeIsUtf8 = codeset == "UTF-8" || codeset == "UTF8";
    m_clock.start();
    qInstallMessageHandler(logToTrace);
}

void Output::setVerbose(bool verbose)
{
    m_verbose = verbose;
    g_traceOutput = verbose ? this : nullptr;
    // The frames come through the session's protocol trace, which keeps names out; the
    // device link's own hex log would show them.
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("tk.*.debug=true\n"
                                                              "tk.device.debug=false")
                                             : QString());
}

QByteArray Output::localText(const QString &text)
{
    if (m_localeIsUtf8)
        return text.toUtf8();
    QByteArray result;
    for (const uint codePoint : text.toUcs4()) {
        const QString character =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        QByteArray encoded;
        if (m_locale.isValid()) {
            // One converter per character: its error state outlives a reset.
            QStringEncoder encoder(localeCodeset().constData());
            encoded = encoder.encode(character);
            // The converter writes SUB for a character it lacks.
            if (encoder.hasError() || (encoded == "\x1a" && codePoint != 0x1a))
                encoded.clear();
        } else if (codePoint < 0x80) {
            encoded = character.toLatin1();
        }
        result += encoded.isEmpty() ? QByteArray("?") : encoded;
    }
    return result;
}

void Output::data(const QByteArray &bytes)
{
    if (m_stdoutFailed)
        return;
    const int error = writeAll(STDOUT_FILENO, bytes);
    if (error == 0)
        return;
    m_stdoutFailed = true;
    throw CliFailure(ExitCode::DeviceError, tk::tr("Standard output cannot be written: %1")
                                                .arg(QString::fromLocal8Bit(std::strerror(error))));
}

void Output::line(const QString &text)
{
    data(localText(text + u'\n'));
}

void Output::document(Json document, ExitCode code)
{
    if (document.is_object() && !document.contains("exitCode"))
        document["exitCode"] = int(code);
    data(QByteArray::fromStdString(document.dump(2) + '\n'));
}

void Output::file(const QString &path, const QByteArray &bytes, FileAccess access)
{
    if (isStandardStream(path)) {
        data(bytes);
        return;
    }
    try {
        writeWholeFile(path, bytes, access);
    } catch (const TkError &error) {
        throw CliFailure(ExitCode::DeviceError, error.message());
    }
}

void Output::toStandardError(const QByteArray &bytes)
{
    // Nowhere left to report a failure of the report itself.
    (void)writeAll(STDERR_FILENO, bytes);
}

void Output::note(const QString &text)
{
    if (m_quiet)
        return;
    endProgress();
    toStandardError(localText(text + u'\n'));
}

void Output::error(const QString &text)
{
    endProgress();
    toStandardError(localText(QStringLiteral("tkmobil-cli: ") + text + u'\n'));
}

void Output::trace(const QString &text)
{
    if (!m_verbose)
        return;
    endProgress();
    const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
    toStandardError(localText(QStringLiteral("[%1] %2\n").arg(seconds, 9, 'f', 4).arg(text)));
}

void Output::progress(const QString &text, int percent)
{
    const bool terminal = ::isatty(STDERR_FILENO);
    const QString shown = terminal ? QStringLiteral("%1 %2%").arg(text).arg(percent, 3) : text;
    if (m_quiet || shown == m_progress)
        return;
    m_progress = shown;
    if (terminal) {
        toStandardError(localText(QStringLiteral("\r\033[K") + shown));
        m_progressOpen = true;
    } else {
        toStandardError(localText(shown + u'\n'));
    }
}

void Output::endProgress()
{
    m_progress.clear();
    if (std::exchange(m_progressOpen, false))
        toStandardError("\n");
}

std::string jsonText(const QByteArray &ansi)
{
    return ansiToUtf8(ansi);
}

std::string jsonText(const QString &text)
{
    return text.toStdString();
}

bool isStandardStream(const QString &path)
{
    return path == QLatin1String("-");
}

QByteArray readInput(const QString &path)
{
    QFile file;
    const bool opened = isStandardStream(path)
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("%1 cannot be read: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("%1 cannot be read: %2").arg(path, file.errorString()));
    return bytes;
}
