/*
 * Checks verifyMinisign against signatures that minisign makes during the test run and against
 * stored fixture files. MinisignKeyPair supplies keys and signatures, and key() parses a public
 * key line into a MinisignPublicKey. verifyMinisign takes the message bytes, the whole .minisig
 * text and the trusted keys, and returns a MinisignVerdict. The table test forges one fault at a
 * time in a valid file and pins the verdict each fault must give, either by editing its lines or
 * by decoding the signature line with withSignatureLine.
 */
#include "update/minisign_keys.h"
#include "update/minisign_signature.h"

#include <QFile>

namespace
{

using Result = MinisignVerdict::Result;
using Form = MinisignKeyPair::Form;

QByteArray fixture(const char *name)
{
    // TK_SOURCE_DIR must name the source tree; a missing fixture fails the test and yields empty
    // bytes.
    QFile file(qEnvironmentVariable("TK_SOURCE_DIR") + "/tests/update/fixtures/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

MinisignPublicKey key(const QByteArray &line)
{
    // A line that does not parse fails the test but still yields a default key, so the caller goes
    // on and reports its own failures as well.
    const auto parsed = MinisignPublicKey::fromBase64(line);
    EXPECT_TRUE(parsed) << line.toStdString();
    return parsed.value_or(MinisignPublicKey{});
}

QList<QByteArray> lines(const QByteArray &signatureFile)
{
    return signatureFile.split('\n');
}

QByteArray joined(const QList<QByteArray> &parts)
{
    return parts.join('\n');
}

// The decoded signature line, changed by edit, encoded again.
QByteArray withSignatureLine(const QByteArray &signatureFile,
                             const std::function<void(QByteArray &)> &edit)
{
    QList<QByteArray> parts = lines(signatureFile);
    // parts[1] is the base64 signature line. In minisign's layout it decodes to two algorithm
    // bytes, the eight-byte key id and the 64-byte Ed25519 signature.
    QByteArray bytes = QByteArray::fromBase64(parts[1]);
    edit(bytes);
    parts[1] = bytes.toBase64();
    return joined(parts);
}

// The message carries CRLF line ends, so these bytes must survive signing and verifying unchanged.
const QByteArray kMessage = "[info]\r\nVersion=2.5.0\r\nFileStamp=202401311300\r\n";

// One trusted key, one stranger, and every way a signature file can be wrong.
class MinisignVerifyTest : public ::testing::Test
{
protected:
    // Both pairs are made once per suite, because each one runs minisign -G.
    static void SetUpTestSuite()
    {
        s_trusted = new MinisignKeyPair;
        s_stranger = new MinisignKeyPair;
    }
    static void TearDownTestSuite()
    {
        delete s_trusted;
        delete s_stranger;
    }

    static QList<MinisignPublicKey> trusted() { return {key(s_trusted->publicKeyLine())}; }

    static inline MinisignKeyPair *s_trusted = nullptr;
    static inline MinisignKeyPair *s_stranger = nullptr;
};

TEST_F(MinisignVerifyTest, EveryCase_ExpectedVerdict)
{
    const QByteArray prehashed = s_trusted->sign(kMessage, Form::Prehashed);
    const QByteArray legacy = s_trusted->sign(kMessage, Form::Legacy);
    const QByteArray stranger = s_stranger->sign(kMessage);
    // A decoded public key line begins with two algorithm bytes and then the eight-byte id, so
    // mid(2, 8) is the id that the forged case copies into the stranger's signature.
    const QByteArray trustedId = QByteArray::fromBase64(s_trusted->publicKeyLine()).mid(2, 8);

    // In the decoded signature line, byte 1 tells prehashed ('D') from legacy ('d'), bytes 2 to 9
    // hold the id, and byte 40 lies inside the signature. A stranger's signature under the trusted
    // id matches a trusted key by id, so it must fail as BadSignature and not as UnknownKey.
    const struct {
        const char *name;
        QByteArray message;
        QByteArray signature;
        Result expected;
    } cases[] = {
        {"prehashed (minisign's default)", kMessage, prehashed, Result::Valid},
        {"legacy", kMessage, legacy, Result::Valid},
        {"CRLF line ends", kMessage, QByteArray(prehashed).replace("\n", "\r\n"), Result::Valid},
        {"another key", kMessage, stranger, Result::UnknownKey},
        {"another key posing with the trusted key's id", kMessage,
         withSignatureLine(stranger, [&](QByteArray &b) { b.replace(2, 8, trustedId); }),
         Result::BadSignature},
        {"file changed after signing, prehashed", kMessage + " ", prehashed, Result::BadSignature},
        {"file changed after signing, legacy", kMessage + " ", legacy, Result::BadSignature},
        {"file empty", {}, prehashed, Result::BadSignature},
        {"signature byte changed", kMessage,
         withSignatureLine(prehashed, [](QByteArray &b) { b[40] = char(b[40] ^ 1); }),
         Result::BadSignature},
        {"prehashed marked as legacy", kMessage,
         withSignatureLine(prehashed, [](QByteArray &b) { b[1] = 'd'; }), Result::BadSignature},
        {"legacy marked as prehashed", kMessage,
         withSignatureLine(legacy, [](QByteArray &b) { b[1] = 'D'; }), Result::BadSignature},
        {"trusted comment changed", kMessage,
         QByteArray(prehashed).replace("trusted comment: tkmobil test",
                                       "trusted comment: tkmobil tesT"),
         Result::BadTrustedComment},
        {"global signature changed", kMessage,
         [&] {
             // parts[3] is the global signature, which covers the signature and the trusted
             // comment. Flipping one bit must give BadTrustedComment even though the file
             // signature still holds.
             QList<QByteArray> parts = lines(prehashed);
             QByteArray global = QByteArray::fromBase64(parts[3]);
             global[0] = char(global[0] ^ 1);
             parts[3] = global.toBase64();
             return joined(parts);
         }(),
         Result::BadTrustedComment},
        {"unknown algorithm", kMessage,
         withSignatureLine(prehashed, [](QByteArray &b) { b[1] = 'X'; }), Result::Malformed},
        {"signature line too short", kMessage,
         withSignatureLine(prehashed, [](QByteArray &b) { b.chop(1); }), Result::Malformed},
        {"signature line not base64", kMessage, QByteArray(prehashed).replace('+', '*'),
         Result::Malformed},
        {"empty", kMessage, {}, Result::Malformed},
        {"an HTML error page", kMessage, "<html><body>404 Not Found</body></html>\n",
         Result::Malformed},
        {"three lines", kMessage, joined(lines(prehashed).mid(0, 3)), Result::Malformed},
        {"a fifth line", kMessage, prehashed + "untrusted comment: more\n", Result::Malformed},
        {"no trusted comment prefix", kMessage,
         QByteArray(prehashed).replace("trusted comment: ", "comment: "), Result::Malformed},
        {"no untrusted comment prefix", kMessage,
         QByteArray(prehashed).replace("untrusted comment: ", "untrusted: "), Result::Malformed},
        {"oversized", kMessage, prehashed + QByteArray(kMinisignSignatureMaxBytes, '\n'),
         Result::Malformed},
    };
    // Every verdict must carry a detail text, failures included.
    for (const auto &c : cases) {
        const MinisignVerdict verdict = verifyMinisign(c.message, c.signature, trusted());
        EXPECT_EQ(verdict.result, c.expected) << c.name << ": " << verdict.detail.toStdString();
        EXPECT_FALSE(verdict.detail.isEmpty()) << c.name;
    }
}

TEST_F(MinisignVerifyTest, Valid_TrustedCommentAndKeyNamed)
{
    // The trusted comment comes back verbatim in the verdict, and the detail names the signing key
    // by its id text.
    const MinisignVerdict verdict = verifyMinisign(
        kMessage, s_trusted->sign(kMessage, Form::Prehashed, "timestamp:1 file:tkmobil.ver"),
        trusted());

    ASSERT_TRUE(verdict.valid());
    EXPECT_EQ(verdict.trustedComment, "timestamp:1 file:tkmobil.ver");
    EXPECT_TRUE(verdict.detail.contains(key(s_trusted->publicKeyLine()).idText()));
}

TEST_F(MinisignVerifyTest, SeveralTrustedKeys_TheSigningOneIsFound)
{
    // The stranger's key comes first, so the lookup must pass over a key that does not match. With
    // an empty list even a good signature is UnknownKey.
    const QList<MinisignPublicKey> keys{key(s_stranger->publicKeyLine()),
                                        key(s_trusted->publicKeyLine())};
    EXPECT_TRUE(verifyMinisign(kMessage, s_trusted->sign(kMessage), keys).valid());
    EXPECT_TRUE(verifyMinisign(kMessage, s_stranger->sign(kMessage), keys).valid());
    EXPECT_EQ(verifyMinisign(kMessage, s_trusted->sign(kMessage), {}).result, Result::UnknownKey);
}

// Signatures made once by minisign 0.11 with a key whose secret half no longer exists: the
// format stays pinned whatever minisign the machine has.
TEST(MinisignFixture, BothFormsOfTheStoredRelease_Verify)
{
    // The second line of a .pub file is the base64 key; value(1) yields empty bytes if the file is
    // shorter.
    const QByteArray publicKey = fixture("release-key.pub").split('\n').value(1);
    const QList<MinisignPublicKey> keys{key(publicKey)};
    const QByteArray versionFile = fixture("tkmobil.ver");

    EXPECT_TRUE(verifyMinisign(versionFile, fixture("tkmobil.ver.minisig"), keys).valid());
    EXPECT_TRUE(verifyMinisign(versionFile, fixture("tkmobil.ver.legacy.minisig"), keys).valid());
    // One added newline breaks the signature, because the message is verified exactly as read.
    EXPECT_EQ(verifyMinisign(versionFile + "\n", fixture("tkmobil.ver.minisig"), keys).result,
              Result::BadSignature);
    EXPECT_EQ(key(publicKey).idText(), "ABC031A1111C4F86");
}

TEST(MinisignPublicKeyTest, OnlyAnEd25519KeyLineIsAKey)
{
    // 56 base64 characters: two algorithm bytes, the eight-byte id and the 32-byte key.
    // Surrounding white space is trimmed before decoding.
    const QByteArray good = "RWSGTxwRoTHAqxQM3j7w25cLxdAPR3lxIe2D2WmLp1dLve5Vc4OxjH5c";
    EXPECT_TRUE(MinisignPublicKey::fromBase64(good));
    EXPECT_TRUE(MinisignPublicKey::fromBase64(" " + good + "\n"));
    // One character short, four too many, the wrong mark, a comment line, and a character outside
    // base64: each must be refused.
    const QByteArray bad[] = {
        "",
        good.left(55),
        good + "AAAA",
        // "ED" is a signature's mark, not a key's.
        QByteArray::fromBase64(good).replace(0, 2, "ED").toBase64(),
        "untrusted comment: minisign public key ABC031A1111C4F86",
        QByteArray(good).replace('R', '!'),
    };
    for (const QByteArray &line : bad)
        EXPECT_FALSE(MinisignPublicKey::fromBase64(line)) << line.toStdString();
}

} // namespace
