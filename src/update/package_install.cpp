/*
 * Installs a downloaded .deb by running pkexec with apt-get as a background process, and tells
 * whether the running program came from the package. runsFromPackage compares canonical paths
 * against a dpkg file list. aptInstallArguments feeds both the real start and
 * aptInstallCommandLine, which quotes the same words behind sudo for a user to type.
 * PackageInstaller::start resets the shared results and merges stdout and stderr. readOutput then
 * logs each chunk and keeps the output's tail, and the finished handler records the exit code
 * before emitting finished.
 */
#include "update/package_install.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <algorithm>

Q_LOGGING_CATEGORY(lcInstall, "tk.update.install")

namespace
{

// What apt keeps of a long installer log is of no use in a message box.
constexpr qsizetype kOutputKept = qsizetype{64} * 1024;

// Words made only of characters the shell takes literally pass unchanged. Any other word,
// including an empty one, is wrapped in single quotes, with each inner quote written as '\''
// (close, escaped quote, reopen); for example it's becomes 'it'\''s' and the empty word becomes
// ''.
QString shellQuoted(const QString &word)
{
    static const QString kPlain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+");
    if (!word.isEmpty() &&
        std::all_of(word.begin(), word.end(), [](QChar c) { return kPlain.contains(c); }))
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// Canonical paths resolve links and relative parts, so a link to the installed binary still
// matches. An unreadable list or no matching line gives false.
bool runsFromPackage(const QString &programPath, const QString &packageFileList)
{
    QFile list(packageFileList);
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QString program = QFileInfo(programPath).canonicalFilePath();
    while (!list.atEnd()) {
        const QString listed = QString::fromUtf8(list.readLine()).trimmed();
        // A listed path that no longer exists canonicalizes to empty, as does a missing program;
        // returning !program.isEmpty() keeps that empty-equals-empty match false.
        if (!listed.isEmpty() && QFileInfo(listed).canonicalFilePath() == program)
            return !program.isEmpty();
    }
    return false;
}

QStringList aptInstallArguments(const QString &packageFile)
{
    return {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
            packageFile};
}

QString aptInstallCommandLine(const QString &packageFile)
{
    QStringList words{QStringLiteral("sudo")};
    for (const QString &word : aptInstallArguments(packageFile))
        words << shellQuoted(word);
    return words.join(QLatin1Char(' '));
}

PackageInstaller::PackageInstaller(QObject *parent) : QObject(parent) {}

PackageInstaller::~PackageInstaller()
{
    // An installer still running is apt as root, which is not ours to stop; nothing of this
    // object may hear from it any more.
    if (m_process)
        m_process->disconnect(this);
}

// Any earlier process is deleted and every result reset first, so a second start never mixes
// output or exit codes. waitForStarted blocks until launch succeeds or fails; on failure the
// process is deleted at once and errorText keeps the reason.
bool PackageInstaller::start(const QString &pkexecPath, const QString &packageFile)
{
    delete m_process;
    m_output.clear();
    m_exitCode = -1;
    m_errorText.clear();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, &PackageInstaller::readOutput);
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                // Output that arrived after the last readyRead is drained before finished is
                // emitted, so outputTail includes it.
                readOutput();
                // A crash gives -1, which matches neither 0 nor pkexec's own codes.
                m_exitCode = status == QProcess::NormalExit ? exitCode : -1;
                qCInfo(lcInstall) << "installer ended with" << m_exitCode;
                Q_EMIT finished();
            });
    qCInfo(lcInstall) << "starting" << pkexecPath << aptInstallArguments(packageFile);
    m_process->start(pkexecPath, aptInstallArguments(packageFile));
    if (!m_process->waitForStarted()) {
        m_errorText = m_process->errorString();
        qCWarning(lcInstall) << "installer not started:" << m_errorText;
        delete m_process;
        m_process = nullptr;
        return false;
    }
    return true;
}

bool PackageInstaller::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString PackageInstaller::outputTail(int lines) const
{
    // Empty lines are dropped before counting. With 20 lines and lines = 8, mid(12) returns the
    // last 8; with fewer lines than asked, qMax keeps the start at 0 and all of them are returned.
    QStringList all = QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all.mid(qMax(0, all.size() - lines)).join(QLatin1Char('\n'));
}

void PackageInstaller::readOutput()
{
    const QByteArray piece = m_process->readAll();
    // Each non-blank line of the chunk is logged; a line split across two readyRead chunks is
    // logged as two pieces.
    for (const QByteArray &line : piece.split('\n')) {
        if (!line.trimmed().isEmpty())
            qCInfo(lcInstall).noquote() << QString::fromUtf8(line);
    }
    m_output += piece;
    // Only the newest kOutputKept bytes stay: at 70 KiB, the first 6 KiB are removed.
    if (m_output.size() > kOutputKept)
        m_output.remove(0, m_output.size() - kOutputKept);
}
