#include "diag/protocol_trace.h"

#include <QDateTime>

namespace
{

constexpr char kStartByte = '*';

QString printable(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text += (byte >= 0x20 && byte < 0x7f) ? QLatin1Char(byte) : QLatin1Char('.');
    return text;
}

} // namespace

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

QString formatTraceEntry(const TraceEntry &entry)
{
    const QString time =
        QDateTime::fromMSecsSinceEpoch(entry.timeMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    const bool written = entry.direction == FrameListener::Direction::Written;
    return QStringLiteral("%1 %2 %3  %4  |%5|")
        .arg(time, written ? QStringLiteral(">>") : QStringLiteral("<<"),
             traceCommandName(entry.command).leftJustified(17),
             QString::fromLatin1(entry.bytes.toHex(' ')), printable(entry.bytes));
}

ProtocolTrace::ProtocolTrace(int capacity) : m_capacity(capacity) {}

ProtocolTrace::~ProtocolTrace()
{
    finishLast();
}

void ProtocolTrace::setLog(std::unique_ptr<RotatingLog> log)
{
    finishLast();
    m_log = std::move(log);
}

void ProtocolTrace::frame(Direction direction, const QByteArray &bytes)
{
    ++m_changes;
    if (direction == Direction::Read && !m_lastFinished && !m_ring.empty() &&
        m_ring.back().direction == Direction::Read) {
        m_ring.back().bytes += bytes;
        return;
    }
    finishLast();
    if (direction == Direction::Written && bytes.size() >= 2 && bytes.at(0) == kStartByte)
        m_command = bytes.at(1);
    m_ring.push_back({QDateTime::currentMSecsSinceEpoch(), direction, m_command, bytes});
    m_lastFinished = false;
    while (int(m_ring.size()) > m_capacity)
        m_ring.pop_front();
}

void ProtocolTrace::finishLast()
{
    if (m_lastFinished || m_ring.empty())
        return;
    m_lastFinished = true;
    if (m_log)
        m_log->appendLine(formatTraceEntry(m_ring.back()));
}

QList<TraceEntry> ProtocolTrace::entries() const
{
    return QList<TraceEntry>(m_ring.begin(), m_ring.end());
}

QStringList ProtocolTrace::lines(int count) const
{
    const qsizetype size = qsizetype(m_ring.size());
    const qsizetype first = count < 0 ? 0 : std::max<qsizetype>(0, size - count);
    QStringList result;
    result.reserve(size - first);
    for (qsizetype i = first; i < size; ++i)
        result.append(formatTraceEntry(m_ring[size_t(i)]));
    return result;
}

void ProtocolTrace::clear()
{
    finishLast();
    m_ring.clear();
    ++m_changes;
}
