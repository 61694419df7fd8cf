// tkmobil-cli run as a process against simulated devices on pseudo-terminals: the
// program's real serial path, with the simulator recording every byte it receives. The
// run spins the test's event loop, so simulators announcing themselves on the simulated
// bus are heard while the program waits for them.
#pragma once

#include "device_simulator.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CliTest : public ::testing::Test
{
protected:
    // Shared documents, configuration and language of every run.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TKMOBIL_SHARED_DOCUMENTS", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        env.insert("LANG", "C.UTF-8");
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.remove("TKMOBIL_SIM_BUS");
        for (auto it = m_extraEnv.begin(); it != m_extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    static QString program() { return qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-cli"; }

    CliResult run(const QStringList &arguments, const QByteArray &input = {})
    {
        return runProcess(program(), arguments, input);
    }

    // tkmobil-cli with a terminal on its standard input (script(1)), which gets input.
    CliResult runOnTerminal(const QStringList &arguments, const QByteArray &input)
    {
        QStringList quoted{program()};
        for (const QString &argument : arguments)
            quoted << "'" + QString(argument).replace("'", R"('\'')") + "'";
        return runProcess("script", {"-qec", quoted.join(' '), "/dev/null"}, input);
    }

    CliResult runProcess(const QString &path, const QStringList &arguments, const QByteArray &input)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        if (!m_standardOutputFile.isEmpty())
            process.setStandardOutputFile(m_standardOutputFile);
        if (m_childSetup)
            process.setChildProcessModifier(m_childSetup);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        process.start(path, arguments);
        process.write(input);
        process.closeWriteChannel();
        loop.exec();
        EXPECT_EQ(process.state(), QProcess::NotRunning) << "tkmobil-cli did not end";
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        CliResult result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                         process.readAllStandardOutput(), process.readAllStandardError()};
        return result;
    }

    // A device on its own pty; its path is port(sim).
    tksim::DeviceSimulator &device(DeviceKind kind)
    {
        m_sims.push_back(std::make_unique<tksim::DeviceSimulator>(kind));
        m_ports.push_back(m_sims.back()->start());
        return *m_sims.back();
    }
    QString port(int index = 0) const { return m_ports.at(index); }

    // What the device received, after a moment for stray bytes.
    static QByteArray received(const tksim::DeviceSimulator &sim)
    {
        QThread::msleep(50);
        return sim.received();
    }

    QString documents() const { return m_dir.path() + "/TKMobil Rarevavuzuve/"; }

    QTemporaryDir m_dir;
    QHash<QString, QString> m_extraEnv;
    // Where the program's standard output goes instead of the test (a file, /dev/full).
    QString m_standardOutputFile;
    // Run in the child before the program starts (limits, a closed pipe).
    std::function<void()> m_childSetup;
    std::vector<std::unique_ptr<tksim::DeviceSimulator>> m_sims;
    QStringList m_ports;
};

// Prints a result on failure.
inline std::ostream &operator<<(std::ostream &os, const CliResult &r)
{
    return os << "exit " << r.exitCode << "\nstdout: " << r.out.toStdString()
              << "\nstderr: " << r.err.toStdString();
}
