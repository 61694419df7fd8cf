/*
 * Validates and parses Intel HEX text in one pass. walkRecords splits the bytes into lines, checks
 * each non-blank line with recordProblem, and hands every sound record to an optional visitor.
 * intelHexProblem runs the walk without a visitor, so it only reports. readIntelHex passes a
 * visitor that keeps the current extended segment or linear base and writes data records into a
 * MemoryImage; it throws TkError when the walk finds a problem. The file variants first check that
 * the file exists and is no larger than kMaxIntelHexBytes, then read at most one byte more than
 * that limit.
 */
#include "firmware/intel_hex.h"

#include "app/tk_error.h"
#include "app/translate.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <functional>
#include <optional>

namespace
{

// Codes as they appear in a record's fourth byte; recordProblem refuses any value above
// StartLinearAddress.
enum RecordType : int {
    Data = 0,
    EndOfFile = 1,
    ExtendedSegmentAddress = 2,
    StartSegmentAddress = 3,
    ExtendedLinearAddress = 4,
    StartLinearAddress = 5,
};

std::optional<QByteArray> hexBytes(const QByteArray &digits)
{
    // An odd digit count, or any character that is not a hex digit, rejects the whole line before
    // QByteArray::fromHex sees it. Empty digits give an empty array, which the caller's size check
    // refuses.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    for (char c : digits) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return std::nullopt;
    }
    return QByteArray::fromHex(digits);
}

// The fixed data length of a record type, or -1 when any length goes.
int fixedLength(int type)
{
    switch (type) {
    case EndOfFile:
        return 0;
    case ExtendedSegmentAddress:
    case ExtendedLinearAddress:
        return 2;
    case StartSegmentAddress:
    case StartLinearAddress:
        return 4;
    // Data records take their length from the byte count alone.
    default:
        return -1;
    }
}

// Empty when the record line is sound, else the problem with %1 for the line number; sets
// the record's bytes (count, address, type, data, checksum).
QString recordProblem(const QByteArray &line, QByteArray &record)
{
    if (!line.startsWith(':'))
        return tk::tr("line %1 does not start with ':'");
    const auto bytes = hexBytes(line.mid(1));
    // A record is at least count, two address bytes, type and checksum: 5 bytes. For example,
    // ":00000001FF" decodes to 00 00 00 01 FF.
    if (!bytes || bytes->size() < 5)
        return tk::tr("line %1 is not a record of hexadecimal digit pairs");
    const auto count = static_cast<unsigned char>(bytes->at(0));
    // The data length must equal the count: a count of 2 needs 7 bytes.
    if (bytes->size() != 5 + count)
        return tk::tr("line %1 has a byte count that does not match its length");
    unsigned sum = 0;
    for (char b : *bytes)
        sum += static_cast<unsigned char>(b);
    // All bytes, the checksum included, must sum to 0 modulo 256: for the end record,
    // 0x00+0x00+0x00+0x01+0xFF = 0x100, whose low byte is 0.
    if ((sum & 0xFF) != 0)
        return tk::tr("line %1 has a wrong checksum");
    const int type = static_cast<unsigned char>(bytes->at(3));
    if (type > StartLinearAddress)
        return tk::tr("line %1 has an unknown record type");
    const int length = fixedLength(type);
    // For example, an extended linear address record with a count of 4 is refused, because its
    // type needs exactly 2.
    if (length >= 0 && length != count)
        return tk::tr("line %1 has a wrong length for its record type");
    // record is assigned only when every check has passed.
    record = *bytes;
    return {};
}

int recordType(const QByteArray &record)
{
    return static_cast<unsigned char>(record.at(3));
}

quint32 recordWord(const QByteArray &record, int at)
{
    // A big-endian 16-bit word from bytes at and at+1: at 1 gives the load offset, at 4 the first
    // data word.
    return quint32(static_cast<unsigned char>(record.at(at))) << 8 |
           static_cast<unsigned char>(record.at(at + 1));
}

// Checks the image record by record, handing each sound record to visit; empty when the
// image is valid, else what is wrong.
QString walkRecords(const QByteArray &bytes, const std::function<void(const QByteArray &)> &visit)
{
    // trimmed() also drops the '\r' of CRLF lines. Blank lines are skipped but still counted, so i
    // + 1 matches the line number in an editor.
    const QList<QByteArray> lines = bytes.split('\n');
    bool ended = false;
    bool anyData = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        if (ended)
            return tk::tr("line %1 follows the end record").arg(i + 1);
        QByteArray record;
        const QString problem = recordProblem(line, record);
        if (!problem.isEmpty())
            return problem.arg(i + 1);
        // The visitor runs before the later checks, so readIntelHex may already have written
        // earlier records when a later line fails; it then throws and discards the image.
        if (visit)
            visit(record);
        // A data record with a count of 0 (size 5) does not count as data.
        anyData = anyData || (recordType(record) == Data && record.size() > 5);
        ended = recordType(record) == EndOfFile;
    }
    if (!ended)
        return tk::tr("the end record is missing");
    if (!anyData)
        return tk::tr("it holds no data");
    return {};
}

} // namespace

QString intelHexProblem(const QByteArray &bytes)
{
    return walkRecords(bytes, {});
}

MemoryImage readIntelHex(const QByteArray &bytes)
{
    MemoryImage image;
    quint32 base = 0;
    // base carries over from record to record until the next extended address record replaces it.
    const QString problem = walkRecords(bytes, [&image, &base](const QByteArray &record) {
        switch (recordType(record)) {
        case Data:
            // The address is base plus the record's 16-bit offset; sliced(4, size - 5) skips
            // count, address and type and leaves out the checksum. Example: after
            // ":020000040001F9", base is 0x10000, so data at offset 0x0100 lands at 0x10100.
            image.write(base + recordWord(record, 1),
                        QByteArrayView(record).sliced(4, record.size() - 5));
            break;
        case ExtendedSegmentAddress:
            // A segment value is multiplied by 16: 0x1200 gives base 0x12000.
            base = recordWord(record, 4) << 4;
            break;
        case ExtendedLinearAddress:
            base = recordWord(record, 4) << 16;
            break;
        // End and start address records do not change the memory image.
        default:
            break;
        }
    });
    if (!problem.isEmpty())
        throw TkError(problem);
    return image;
}

QString intelHexFileProblem(const QString &path)
{
    const QFileInfo info(path);
    // Existence and size are checked before the file is opened, so an oversized file is never
    // read.
    if (!info.isFile())
        return tk::tr("the file does not exist");
    if (info.size() > kMaxIntelHexBytes)
        return tk::tr("the file is too large for a firmware image");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tk::tr("the file cannot be read (%1)").arg(file.errorString());
    return intelHexProblem(file.read(kMaxIntelHexBytes + 1));
}

void requireIntelHexFile(const QString &path)
{
    // Callers use this before the device is touched, which is why the message says it was not sent
    // into its boot loader.
    const QString problem = intelHexFileProblem(path);
    if (!problem.isEmpty())
        throw TkError(tk::tr("The file %1 is no valid firmware image: %2. The device was "
                             "not sent into its boot loader.")
                          .arg(path, problem));
}

MemoryImage readIntelHexFile(const QString &path)
{
    QString problem = intelHexFileProblem(path);
    QFile file(path);
    // intelHexFileProblem closes its own handle, so the file is opened again here; a failure is
    // caught here when the check itself passed.
    if (problem.isEmpty() && !file.open(QIODevice::ReadOnly))
        problem = tk::tr("the file cannot be read (%1)").arg(file.errorString());
    if (!problem.isEmpty())
        throw TkError(tk::tr("The file %1 is not a valid Intel HEX image: %2").arg(path, problem));
    return readIntelHex(file.read(kMaxIntelHexBytes + 1));
}
