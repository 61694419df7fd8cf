#include "update/minisign_signature.h"

#include <QLibrary>
#include <algorithm>
#include <sodium.h>

namespace
{

constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kSignatureLineBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES; // 74
constexpr std::size_t kPublicKeyBytes =
    kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES; // 42

const QByteArray kUntrustedPrefix = QByteArrayLiteral("untrusted comment: ");
const QByteArray kTrustedPrefix = QByteArrayLiteral("trusted comment: ");
const QByteArray kEd25519 = QByteArrayLiteral("Ed");
const QByteArray kEd25519Prehashed = QByteArrayLiteral("ED");

// libsodium, loaded when a signature or key is first read rather than with the program:
// the few functions used here, typed by its header. Debian 12 ships it as libsodium.so.23
// (the package depends on libsodium23).
struct Sodium {
    decltype(&::sodium_base642bin) base642bin = nullptr;
    decltype(&::crypto_sign_verify_detached) signVerifyDetached = nullptr;
    decltype(&::crypto_generichash) generichash = nullptr;
};

template <typename Function> bool resolve(QLibrary &library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

// Null when the library cannot be loaded or initialised.
const Sodium *sodium()
{
    static const std::optional<Sodium> loaded = []() -> std::optional<Sodium> {
        QLibrary library(QStringLiteral("sodium"), 23);
        Sodium functions;
        decltype(&::sodium_init) init = nullptr;
        if (!resolve(library, "sodium_init", init) ||
            !resolve(library, "sodium_base642bin", functions.base642bin) ||
            !resolve(library, "crypto_sign_verify_detached", functions.signVerifyDetached) ||
            !resolve(library, "crypto_generichash", functions.generichash) || init() < 0)
            return std::nullopt;
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

// Strict base64 of exactly `size` bytes: no spaces, no missing or extra characters.
std::optional<QByteArray> decodeBase64(const QByteArray &text, std::size_t size)
{
    if (!sodium())
        return std::nullopt;
    QByteArray bytes(qsizetype(size), '\0');
    std::size_t length = 0;
    const char *end = nullptr;
    if (sodium()->base642bin(reinterpret_cast<unsigned char *>(bytes.data()), size,
                             text.constData(), std::size_t(text.size()), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size || end != text.constData() + text.size())
        return std::nullopt;
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

bool ed25519Holds(const QByteArray &signature, const QByteArray &message,
                  const MinisignPublicKey &key)
{
    return sodium()->signVerifyDetached(bytesOf(signature), bytesOf(message),
                                        std::size_t(message.size()), key.key.data()) == 0;
}

QByteArray blake2b512(const QByteArray &message)
{
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    sodium()->generichash(reinterpret_cast<unsigned char *>(hash.data()), std::size_t(hash.size()),
                          bytesOf(message), std::size_t(message.size()), nullptr, 0);
    return hash;
}

MinisignVerdict verdict(MinisignVerdict::Result result, const QString &detail)
{
    return MinisignVerdict{result, detail, {}};
}

QString idText(const unsigned char *id)
{
    // minisign prints the id as a little-endian 64-bit number.
    QString text;
    for (int i = int(kKeyIdBytes) - 1; i >= 0; --i)
        text += QStringLiteral("%1").arg(id[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace

std::optional<MinisignPublicKey> MinisignPublicKey::fromBase64(const QByteArray &line)
{
    const auto bytes = decodeBase64(line.trimmed(), kPublicKeyBytes);
    if (!bytes || bytes->left(kAlgorithmBytes) != kEd25519)
        return std::nullopt;
    MinisignPublicKey key;
    std::copy_n(bytesOf(*bytes) + kAlgorithmBytes, kKeyIdBytes, key.keyId.begin());
    std::copy_n(bytesOf(*bytes) + kAlgorithmBytes + kKeyIdBytes, key.key.size(), key.key.begin());
    return key;
}

QString MinisignPublicKey::idText() const
{
    return ::idText(keyId.data());
}

MinisignVerdict verifyMinisign(const QByteArray &message, const QByteArray &signatureFile,
                               const QList<MinisignPublicKey> &trustedKeys)
{
    using Result = MinisignVerdict::Result;
    if (!sodium())
        return verdict(Result::Malformed,
                       QStringLiteral("libsodium cannot be loaded or initialised"));
    if (signatureFile.size() > kMinisignSignatureMaxBytes)
        return verdict(Result::Malformed, QStringLiteral("the signature file is too large"));

    QList<QByteArray> lines = signatureFile.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Four lines, and at most an empty one after the last newline.
    if (lines.size() < 4 || lines.size() > 5 || (lines.size() == 5 && !lines[4].isEmpty()))
        return verdict(Result::Malformed, QStringLiteral("the signature file has not four lines"));
    if (!lines[0].startsWith(kUntrustedPrefix) || !lines[2].startsWith(kTrustedPrefix))
        return verdict(Result::Malformed, QStringLiteral("a comment line is missing"));

    const auto signatureLine = decodeBase64(lines[1], kSignatureLineBytes);
    const auto globalSignature = decodeBase64(lines[3], crypto_sign_BYTES);
    if (!signatureLine || !globalSignature)
        return verdict(Result::Malformed, QStringLiteral("a signature line is not base64 of the "
                                                         "right length"));
    const QByteArray algorithm = signatureLine->left(kAlgorithmBytes);
    if (algorithm != kEd25519 && algorithm != kEd25519Prehashed)
        return verdict(Result::Malformed, QStringLiteral("unknown signature algorithm"));

    const auto *keyId = bytesOf(*signatureLine) + kAlgorithmBytes;
    const auto key = std::find_if(trustedKeys.begin(), trustedKeys.end(), [keyId](const auto &k) {
        return std::equal(k.keyId.begin(), k.keyId.end(), keyId);
    });
    if (key == trustedKeys.end())
        return verdict(
            Result::UnknownKey,
            QStringLiteral("signed with key %1, which is not trusted").arg(idText(keyId)));

    const QByteArray signature = signatureLine->mid(kAlgorithmBytes + kKeyIdBytes);
    const bool prehashed = algorithm == kEd25519Prehashed;
    if (!ed25519Holds(signature, prehashed ? blake2b512(message) : message, *key))
        return verdict(Result::BadSignature,
                       QStringLiteral("the signature does not match the file"));

    const QByteArray trustedComment = lines[2].mid(kTrustedPrefix.size());
    if (!ed25519Holds(*globalSignature, signature + trustedComment, *key))
        return verdict(Result::BadTrustedComment,
                       QStringLiteral("the global signature does not match the trusted comment"));

    return MinisignVerdict{
        Result::Valid,
        QStringLiteral("signed with key %1 (%2)")
            .arg(key->idText(), prehashed ? QStringLiteral("prehashed") : QStringLiteral("legacy")),
        QString::fromUtf8(trustedComment)};
}
