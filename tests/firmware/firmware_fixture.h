// A firmware folder and a configuration file in a temporary directory.
#pragma once

#include "app/config_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class FirmwareFolderTest : public ::testing::Test
{
public:
    const QString &folder() const { return m_folder; }
    ConfigStore &config() { return m_config; }

    QString put(const QString &name, const QByteArray &content = {})
    {
        QFile file(m_folder + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(content);
        return file.fileName();
    }

protected:
    QTemporaryDir m_root;
    // With a blank in it, as the real one has, so quoting faults show.
    QString m_folder = m_root.path() + QStringLiteral("/TKMobil Rarevavuzuve/FWUpdate/");
    ConfigStore m_config{m_root.path() + QStringLiteral("/Config.ini")};

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
};

// A small valid image: one data record and the end record.
inline QByteArray validHex()
{
    return ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
}
