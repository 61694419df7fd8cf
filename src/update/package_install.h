// Installing a downloaded release the Linux way: the project's .deb through
// "pkexec apt-get install -y <file>", so the system asks for the password and apt checks the
// package's dependencies. Only a program that the package installed is replaced this way; a
// program started from a build tree is left alone.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Whether programPath is a file of the installed package, as dpkg's list of its files says.
bool runsFromPackage(const QString &programPath, const QString &packageFileList = QStringLiteral(
                                                     "/var/lib/dpkg/info/tkmobil.list"));

// apt-get's arguments for installing the package file.
QStringList aptInstallArguments(const QString &packageFile);
// The command a user types when pkexec is missing, quoted for the shell.
QString aptInstallCommandLine(const QString &packageFile);

// Runs pkexec with apt-get in the background; its output goes to the log as it arrives.
class PackageInstaller : public QObject
{
    Q_OBJECT

public:
    explicit PackageInstaller(QObject *parent = nullptr);
    ~PackageInstaller() override;

    // pkexecPath: the full path of pkexec. false when it cannot be started.
    bool start(const QString &pkexecPath, const QString &packageFile);
    bool running() const;

    int exitCode() const { return m_exitCode; }
    // The last lines the installer wrote, for the message that reports a failure.
    QString outputTail(int lines = 8) const;
    QString errorText() const { return m_errorText; }

    // pkexec's own exit codes: the user dismissed the password dialog, or was not allowed.
    static constexpr int kDismissed = 126;
    static constexpr int kNotAuthorized = 127;

Q_SIGNALS:
    void finished();

private:
    void readOutput();

    QProcess *m_process = nullptr;
    QByteArray m_output;
    int m_exitCode = -1;
    QString m_errorText;
};
