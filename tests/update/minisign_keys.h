// Key pairs made with the minisign command for one test run, so no secret key lies in the
// repository, and signatures made by minisign itself, in both of its forms.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class MinisignKeyPair
{
public:
    MinisignKeyPair() : m_dir(std::make_unique<QTemporaryDir>())
    {
        run({"-G", "-W", "-p", publicKeyFile(), "-s", secretKeyFile()});
        QFile file(publicKeyFile());
        if (file.open(QIODevice::ReadOnly))
            m_publicKey = file.readAll().split('\n').value(1).trimmed();
    }

    // The base64 line, as TK_UPDATE_PUBKEY and TKMOBIL_UPDATE_PUBKEY hold it.
    const QByteArray &publicKeyLine() const { return m_publicKey; }

    enum class Form { Prehashed, Legacy };

    // The .minisig file of message.
    QByteArray sign(const QByteArray &message, Form form = Form::Prehashed,
                    const QString &trustedComment = QStringLiteral("tkmobil test")) const
    {
        const QString messageFile = m_dir->filePath("message");
        QFile out(messageFile);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(message);
        out.close();
        QStringList arguments{"-S", "-s", secretKeyFile(), "-m", messageFile, "-t", trustedComment};
        if (form == Form::Legacy)
            arguments << "-l";
        run(arguments);
        QFile signature(messageFile + ".minisig");
        EXPECT_TRUE(signature.open(QIODevice::ReadOnly));
        return signature.readAll();
    }

    QString publicKeyFile() const { return m_dir->filePath("key.pub"); }
    QString secretKeyFile() const { return m_dir->filePath("key.key"); }

private:
    static void run(const QStringList &arguments)
    {
        const QString minisign = QStandardPaths::findExecutable("minisign");
        ASSERT_FALSE(minisign.isEmpty()) << "minisign is missing: run scripts/deps.sh";
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(minisign, arguments);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_publicKey;
};
