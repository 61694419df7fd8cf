/*
 * Splits the raw frames a port reports into trace entries and turns entries into text lines.
 * ProtocolTrace::frame takes each written or read chunk; a written frame that starts with the
 * start byte sets the current command through startCommand, which also sets a list framing for 'r'
 * and 's'. append then cuts the bytes into entries, asking wanted how many bytes the open entry
 * still takes; entryComplete moves a list from its head to its records once the head's last byte
 * gives the record size. finishLast closes the newest entry once and hands its line to the log and
 * the sink, formatted by formatTraceEntry, which hides record names through maskedRecord unless
 * full names are asked for.
 */
#include "diag/protocol_trace.h"

#include "lists/transmitter_list.h"

#include <QDateTime>
#include <QFile>

namespace
{

// The first byte of a command frame; the second byte is the command letter.
constexpr char kStartByte = '*';
constexpr qsizetype kIdSize = 10;
constexpr qsizetype kInfraredReplySize = 4;
// The list read's reply head: "*r", the count and the record size; the write's payload
// head: the count and the record size.
constexpr int kReadListHeadSize = 4;
constexpr int kWriteListHeadSize = 2;

// Keeps each printable ASCII byte (0x20 to 0x7e) and puts '.' for any other, so the text has one
// character per byte: "*D\r" gives "*D.".
QString printable(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text += (byte >= 0x20 && byte < 0x7f) ? QLatin1Char(byte) : QLatin1Char('.');
    return text;
}

// Lowercase hex pairs with a space between them: "*D" gives "2a 44".
QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

// A record's identifier in hex and its name as its length, then the bytes after the name
// field; the text part holds the identifier's text form.
QString maskedRecord(const QByteArray &record)
{
    // The views are clamped to the record's size, so a record shorter than an identifier gives a
    // shorter id and empty name and rest instead of reading past its end.
    const QByteArrayView id = QByteArrayView(record).first(std::min(record.size(), kIdSize));
    const QByteArrayView nameField = QByteArrayView(record).sliced(id.size()).first(
        std::min<qsizetype>(record.size() - id.size(), kRecordNameSize));
    // The name counts up to its first zero byte, or the whole field when it has none: "Anna"
    // followed by zeros shows as "name[4]".
    const qsizetype zero = nameField.indexOf('\0');
    const QString name = QStringLiteral("name[%1]").arg(zero < 0 ? nameField.size() : zero);
    const QByteArrayView rest = QByteArrayView(record).sliced(id.size() + nameField.size());
    QStringList parts{hex(id), name};
    if (!rest.isEmpty())
        parts.append(hex(rest));
    QString idText = printable(id);
    // Only a full identifier is converted with serialNumFromBytes; a shorter one keeps its
    // printable form.
    if (id.size() == kIdSize) {
        TransmitterId bytes{};
        std::copy(id.begin(), id.end(), bytes.begin());
        idText = QString::fromLatin1(serialNumFromBytes(bytes));
    }
    return parts.join(u' ') + QStringLiteral("  |%1 %2|").arg(idText, name);
}

} // namespace

// Letter 0 is the command of entries recorded before any command was written; it shows as "-".
QString traceCommandName(char letter)
{
    switch (letter) {
    case 'D':
        return QStringLiteral("D identify");
    case 'V':
        return QStringLiteral("V version");
    case '|':
        return QStringLiteral("| read IR code");
    case '{':
        return QStringLiteral("{ write IR code");
    case '}':
        return QStringLiteral("} reset settings");
    case 'u':
        return QStringLiteral("u set clock");
    case 'r':
        return QStringLiteral("r read list");
    case 's':
        return QStringLiteral("s write list");
    case 'U':
        return QStringLiteral("U firmware update");
    case 0:
        return QStringLiteral("-");
    default:
        return printable(QByteArray(1, letter));
    }
}

// The command name is padded to 17 columns so the hex columns of all lines start at the same
// place. Only list records with names LengthOnly take the masked form.
QString formatTraceEntry(const TraceEntry &entry, TraceNames names)
{
    const QString time =
        QDateTime::fromMSecsSinceEpoch(entry.timeMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    const bool written = entry.direction == FrameListener::Direction::Written;
    const QString content =
        entry.listRecord && names == TraceNames::LengthOnly
            ? maskedRecord(entry.bytes)
            : QStringLiteral("%1  |%2|").arg(hex(entry.bytes), printable(entry.bytes));
    return QStringLiteral("%1 %2 %3  %4")
        .arg(time, written ? QStringLiteral(">>") : QStringLiteral("<<"),
             traceCommandName(entry.command).leftJustified(17), content);
}

// The capacity is enforced in openEntry, which drops the oldest entries beyond it.
ProtocolTrace::ProtocolTrace(int capacity) : m_capacity(capacity) {}

// The open entry is finished so its line still reaches the log and the sink.
ProtocolTrace::~ProtocolTrace()
{
    finishLast();
}

QString ProtocolTrace::logHeading(TraceNames names)
{
    return names == TraceNames::InFull
               ? QStringLiteral("# Protocol trace with transmitter names in full "
                                "(Config.ini [Application] TraceNames=true)")
               : QStringLiteral("# Protocol trace; transmitter names show their length only");
}

// The open entry is finished first, so its line goes to the previous log rather than the new one.
// The heading is set before any line, because the log compares it with the file's first line when
// it opens.
void ProtocolTrace::setLog(std::unique_ptr<RotatingLog> log)
{
    finishLast();
    m_log = std::move(log);
    if (m_log)
        m_log->setHeading(logHeading(m_names));
}

// Every frame counts as a change, also one that only extends the open entry.
void ProtocolTrace::frame(Direction direction, const QByteArray &bytes)
{
    ++m_changes;
    if (direction == Direction::Written) {
        finishLast();
        // A command frame needs the start byte and a letter; for "*s" plus payload, the two bytes
        // become the command's entry and the payload is appended under the 's' framing.
        if (bytes.size() >= 2 && bytes.at(0) == kStartByte) {
            startCommand(bytes.at(1));
            // A command frame is an entry of its own, also when a payload came with it.
            openEntry(direction);
            m_ring.back().bytes = bytes.first(2);
            finishLast();
            if (bytes.size() > 2)
                append(direction, bytes.sliced(2));
            return;
        }
    } else if (!m_lastFinished && m_ring.back().direction != direction) {
        finishLast();
    }
    append(direction, bytes);
}

// Each command starts with no framing; only 'r' and 's' get a list head. The read's head counts
// the reply's "*r" too, so it is 4 bytes, the write's 2.
void ProtocolTrace::startCommand(char command)
{
    m_command = command;
    m_framing = {};
    if (command == 'r')
        m_framing = {Framing::Phase::ListHead, kReadListHeadSize, 0};
    else if (command == 's')
        m_framing = {Framing::Phase::ListHead, kWriteListHeadSize, 0};
}

// The record flag is fixed when the entry opens, from the framing phase at that moment.
void ProtocolTrace::openEntry(Direction direction)
{
    const bool record = m_framing.phase == Framing::Phase::ListRecords;
    m_ring.push_back({QDateTime::currentMSecsSinceEpoch(), direction, m_command, {}, record});
    m_lastFinished = false;
    while (int(m_ring.size()) > m_capacity)
        m_ring.pop_front();
}

// One chunk can end one entry and begin the next: with a 4-byte head and 3-byte records, a 7-byte
// read becomes the head entry and one record entry.
void ProtocolTrace::append(Direction direction, QByteArray bytes)
{
    while (!bytes.isEmpty()) {
        if (m_lastFinished)
            openEntry(direction);
        TraceEntry &entry = m_ring.back();
        const qsizetype want = wanted(entry, bytes);
        // A negative want takes everything; a want beyond the chunk leaves the entry open for the
        // next chunk.
        if (want < 0 || want > bytes.size()) {
            entry.bytes += bytes;
            // A write is whole unless the list's framing waits for more of it.
            if (want < 0 && direction == Direction::Written)
                finishLast();
            return;
        }
        entry.bytes += bytes.first(want);
        bytes.remove(0, want);
        entryComplete(entry);
        finishLast();
    }
}

// The list stream is the read reply for 'r' and the written payload for 's'; its sizes minus the
// bytes already held give what is missing.
qsizetype ProtocolTrace::wanted(const TraceEntry &entry, const QByteArray &bytes) const
{
    const bool read = entry.direction == Direction::Read;
    const bool listStream = (m_command == 'r' && read) || (m_command == 's' && !read);
    if (listStream && m_framing.phase == Framing::Phase::ListHead)
        return m_framing.headSize - entry.bytes.size();
    if (listStream && m_framing.phase == Framing::Phase::ListRecords)
        return m_framing.recordSize - entry.bytes.size();
    if (!read)
        return -1;
    // The line feed is searched in the new bytes only; end + 1 takes the bytes up to and including
    // it.
    if (m_command == 'D' || m_command == 'V') {
        const qsizetype end = bytes.indexOf('\n');
        return end < 0 ? -1 : end + 1;
    }
    if (m_command == '|')
        return kInfraredReplySize - entry.bytes.size();
    return -1;
}

// Only a finished head changes the framing; records leave it as it is, so every following entry of
// the stream is another record of the same size.
void ProtocolTrace::entryComplete(const TraceEntry &entry)
{
    if (m_framing.phase != Framing::Phase::ListHead)
        return;
    const QByteArray &head = entry.bytes;
    // The "*r" check applies only to the read; a written head has no reply marker.
    const bool answered = m_command != 'r' || head.startsWith("*r");
    // The head's last byte, read unsigned, is the record size: 0x1e gives records of 30 bytes.
    const int recordSize = quint8(head.at(head.size() - 1));
    // The records follow the head; without them (a wrong head, a size of 0) the list's
    // framing ends.
    m_framing = answered && recordSize > 0
                    ? Framing{Framing::Phase::ListRecords, m_framing.headSize, recordSize}
                    : Framing{};
}

// A line is formatted only when a log or a sink takes it; otherwise the entry keeps its bytes
// only.
void ProtocolTrace::finishLast()
{
    if (m_lastFinished || m_ring.empty())
        return;
    m_lastFinished = true;
    if (!m_log && !m_sink)
        return;
    const QString line = formatTraceEntry(m_ring.back(), m_names);
    if (m_log)
        m_log->appendLine(line);
    if (m_sink)
        m_sink(line);
}

QList<TraceEntry> ProtocolTrace::entries() const
{
    return QList<TraceEntry>(m_ring.begin(), m_ring.end());
}

// With 5 entries and a count of 3, first is 2 and entries 2 to 4 are returned; a count above the
// size gives all.
QStringList ProtocolTrace::lines(int count) const
{
    const qsizetype size = qsizetype(m_ring.size());
    const qsizetype first = count < 0 ? 0 : std::max<qsizetype>(0, size - count);
    QStringList result;
    result.reserve(size - first);
    for (qsizetype i = first; i < size; ++i)
        result.append(formatTraceEntry(m_ring[size_t(i)], m_names));
    return result;
}

// The open entry is finished before the ring is emptied, so its line is still logged.
void ProtocolTrace::clear()
{
    finishLast();
    m_ring.clear();
    ++m_changes;
}

// The moved-aside file comes first so the lines run oldest first; with 300 and 400 lines and a
// count of 500, the first 200 are dropped.
QStringList traceLogTail(const QString &path, int count, TraceNames names)
{
    QStringList lines;
    for (const QString &file : {RotatingLog(path).previousPath(), path}) {
        const QStringList own = linesOfLog(file);
        if (names == TraceNames::LengthOnly && !own.isEmpty() &&
            own.first() == ProtocolTrace::logHeading(TraceNames::InFull))
            continue;
        lines += own;
    }
    if (lines.size() > count)
        lines.remove(0, lines.size() - count);
    return lines;
}
