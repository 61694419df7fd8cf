// The protocol trace: every frame written to the device and read from it, with its time,
// direction, bytes (hex and printable) and the command it belongs to. It listens to a
// port as one of its frame listeners, keeps the newest entries in a bounded ring and,
// when given a log, writes each finished entry there too.
//
// The reads of one reply join one entry (the identification line arrives byte by byte);
// a write starts a new entry. A write that begins with the start byte names the command;
// a write without it (the clock's and the list's payload) and every read belong to the
// command written last. Recording stores the bytes and the time only; text is made when
// an entry is shown or logged.
#pragma once

#include "device/com_port.h"
#include "diag/rotating_log.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

struct TraceEntry {
    qint64 timeMs = 0; // since the epoch, at the entry's first byte
    FrameListener::Direction direction = FrameListener::Direction::Written;
    char command = 0; // the command letter; 0 before any command was written
    QByteArray bytes;
};

// "D identify", "r read list", ...; the letter alone for one we do not know.
QString traceCommandName(char letter);
// One line: local time with milliseconds, ">>" written or "<<" read, the command, the
// bytes in hex, and between bars the bytes as text with "." for the unprintable ones.
QString formatTraceEntry(const TraceEntry &entry);

class ProtocolTrace : public FrameListener
{
public:
    static constexpr int kDefaultCapacity = 2000;
    static constexpr char kLogFileName[] = "Protocol.log";

    explicit ProtocolTrace(int capacity = kDefaultCapacity);
    ~ProtocolTrace() override;
    ProtocolTrace(const ProtocolTrace &) = delete;
    ProtocolTrace &operator=(const ProtocolTrace &) = delete;

    // Finished entries go to this log as well; nullptr stops that.
    void setLog(std::unique_ptr<RotatingLog> log);
    const RotatingLog *log() const { return m_log.get(); }

    void frame(Direction direction, const QByteArray &bytes) override;

    QList<TraceEntry> entries() const;
    // The newest count lines (all when count < 0), oldest first.
    QStringList lines(int count = -1) const;
    // Grows with every recorded frame: a viewer redraws when it changed.
    quint64 changeCount() const { return m_changes; }
    void clear();

private:
    void finishLast();

    int m_capacity;
    std::deque<TraceEntry> m_ring;
    bool m_lastFinished = true;
    char m_command = 0;
    quint64 m_changes = 0;
    std::unique_ptr<RotatingLog> m_log;
};
