// Verification of a minisign signature (Ed25519) with libsodium. A signature file has four
// lines: an untrusted comment, the base64 signature ("Ed" over the file itself, or "ED"
// over its BLAKE2b-512 hash, minisign's default), "trusted comment: <text>", and the base64
// global signature over the signature and that text. Both signatures must hold, and the
// signature's key id must be one of the trusted keys'.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};

    // From the base64 line of a minisign .pub file ("RW..."); empty when it is not one.
    static std::optional<MinisignPublicKey> fromBase64(const QByteArray &line);
    // The key id as minisign prints it (hexadecimal, most significant byte first).
    QString idText() const;
};

// Signature files larger than this are not minisign's (its trusted comment has 8 KiB at most).
inline constexpr qint64 kMinisignSignatureMaxBytes = qint64{16} * 1024;

struct MinisignVerdict {
    enum class Result {
        Valid,
        Malformed,         // not a minisign signature file
        UnknownKey,        // made with a key that is not trusted
        BadSignature,      // the file is not what was signed
        BadTrustedComment, // the trusted comment or the global signature was changed
    };
    Result result = Result::Malformed;
    QString detail; // why, for the log
    QString trustedComment;

    bool valid() const { return result == Result::Valid; }
};

// Whether signatureFile is a valid signature of message by one of the trusted keys.
MinisignVerdict verifyMinisign(const QByteArray &message, const QByteArray &signatureFile,
                               const QList<MinisignPublicKey> &trustedKeys);
