// The release side: what scripts/release-files.sh lays out for the update server is what
// the program accepts.
#include "update/minisign_keys.h"
#include "update/minisign_signature.h"
#include "update/version_file.h"

#include <QCryptographicHash>

namespace
{

// Each test gets a fresh folder holding a 5000-byte package and an installed.ver. It also gets its
// own key pair, made when the fixture is built.
class ReleaseFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_package = m_dir.filePath("tkmobil_2.5.0.0_amd64.deb");
        QFile package(m_package);
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(m_bytes);
        QFile installed(m_dir.filePath("installed.ver"));
        ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
        installed.write("[info]\nVersion=2.5.0.0\nFileStamp=202701151200\n");
    }

    // Runs the script with the package, the installed version file and the output folder. The
    // extra arguments are a secret key file and the public key line for signing, or nothing. The
    // script's output goes to the test's own, and a timeout fails the test.
    int run(const QStringList &extra)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(qEnvironmentVariable("TK_SOURCE_DIR") + "/scripts/release-files.sh",
                     QStringList{m_package, m_dir.filePath("installed.ver"), out()} + extra);
        script.closeWriteChannel();
        EXPECT_TRUE(script.waitForFinished(30000));
        return script.exitCode();
    }
    QString out() const { return m_dir.filePath("release"); }
    QByteArray read(const char *name) const
    {
        QFile file(out() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_package;
    const QByteArray m_bytes = QByteArray(5000, 'p');
    MinisignKeyPair m_key;
};

TEST_F(ReleaseFilesTest, Signed_TheProgramBelievesItAndTheFileMatches)
{
    // The script's output must pass the program's own checks: the signature under the key, then
    // the version fields, then the package description.
    ASSERT_EQ(run({m_key.secretKeyFile(), m_key.publicKeyLine()}), 0);

    const QByteArray versionFile = read("tkmobil.ver");
    const auto key = MinisignPublicKey::fromBase64(m_key.publicKeyLine());
    ASSERT_TRUE(key);
    EXPECT_TRUE(verifyMinisign(versionFile, read("tkmobil.ver.minisig"), {*key}).valid());
    const VersionInfo info = parseVersionFile(versionFile);
    EXPECT_EQ(info.version, "2.5.0.0");
    EXPECT_EQ(info.fileStamp, "202701151200");
    QString why;
    const auto package = releasePackage(info, &why);
    ASSERT_TRUE(package) << why.toStdString();
    EXPECT_EQ(package->filename, "tkmobil_2.5.0.0_amd64.deb");
    EXPECT_EQ(package->size, m_bytes.size());
    EXPECT_EQ(package->sha256,
              QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256).toHex());
    // The package is copied into the release folder byte for byte.
    EXPECT_EQ(read("tkmobil_2.5.0.0_amd64.deb"), m_bytes);
}

TEST_F(ReleaseFilesTest, Unsigned_NoSignatureFile)
{
    ASSERT_EQ(run({}), 0);

    EXPECT_FALSE(read("tkmobil.ver").isEmpty());
    // Without a key, the version file is still written but no signature.
    EXPECT_FALSE(QFile::exists(out() + "/tkmobil.ver.minisig"));
}

// A key that is not the build's would make every program refuse the release.
TEST_F(ReleaseFilesTest, KeyNotTheBuilds_Fails)
{
    MinisignKeyPair other;
    EXPECT_NE(run({m_key.secretKeyFile(), other.publicKeyLine()}), 0);
}

} // namespace
