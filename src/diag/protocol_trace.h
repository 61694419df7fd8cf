// The protocol trace: every frame written to the device and read from it, with its time,
// direction, bytes (hex and printable) and the command it belongs to. It listens to a
// port as one of its frame listeners, keeps the newest entries in a bounded ring and,
// when given a log, writes each entry there as soon as it is complete.
//
// Entries follow the replies' own framing, so each is complete when its last byte arrives:
// the identification and version replies end with their line feed, the infrared code reply
// after four bytes, a list (read or written) is one entry for its head and one for each
// record. A reply of unknown length, and any read after the framing ran out, goes on until
// the next write. A write starts a new entry; one that begins with the start byte names the
// command, one without it (the clock's and the list's payload) belongs to the command
// written last. Recording stores the bytes and the time only; text is made when an entry is
// shown or logged.
//
// Names in list records are customers' and residents' names: an entry shows the record's
// identifier and its name as the length only ("name[10]"), unless full names are asked for
// (Config.ini [Application] TraceNames). A log states in its first line which of the two it
// holds, and a log of the other kind is moved aside before a line is written.
#pragma once

#include "device/com_port.h"
#include "diag/rotating_log.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

struct TraceEntry {
    qint64 timeMs = 0; // since the epoch, at the entry's first byte
    FrameListener::Direction direction = FrameListener::Direction::Written;
    char command = 0; // the command letter; 0 before any command was written
    QByteArray bytes;
    bool listRecord = false; // one record of a list: identifier, name, reserved bytes
};

enum class TraceNames { LengthOnly, InFull };

// "D identify", "r read list", ...; the letter alone for one we do not know.
QString traceCommandName(char letter);
// One line: local time with milliseconds, ">>" written or "<<" read, the command, the
// bytes in hex, and between bars the bytes as text with "." for the unprintable ones. A
// list record shows its name as "name[<length>]" unless names are shown in full.
QString formatTraceEntry(const TraceEntry &entry, TraceNames names = TraceNames::LengthOnly);

class ProtocolTrace : public FrameListener
{
public:
    static constexpr int kDefaultCapacity = 2000;
    static constexpr char kLogFileName[] = "Protocol.log";

    explicit ProtocolTrace(int capacity = kDefaultCapacity);
    ~ProtocolTrace() override;
    ProtocolTrace(const ProtocolTrace &) = delete;
    ProtocolTrace &operator=(const ProtocolTrace &) = delete;

    // Set before the log: a log's first line states it.
    void setNames(TraceNames names) { m_names = names; }
    TraceNames names() const { return m_names; }
    // The first line of a log of this kind.
    static QString logHeading(TraceNames names);
    // Entries go to this log as well; nullptr stops that.
    void setLog(std::unique_ptr<RotatingLog> log);
    const RotatingLog *log() const { return m_log.get(); }
    // Each entry's line, as it is complete, also goes here (a console's verbose output).
    void setLineSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }

    void frame(Direction direction, const QByteArray &bytes) override;

    QList<TraceEntry> entries() const;
    // The newest count lines (all when count < 0), oldest first.
    QStringList lines(int count = -1) const;
    // Grows with every recorded frame: a viewer redraws when it changed.
    quint64 changeCount() const { return m_changes; }
    void clear();

private:
    // How the bytes of the current command split into entries.
    struct Framing {
        enum class Phase { None, ListHead, ListRecords };
        Phase phase = Phase::None;
        int headSize = 0;
        int recordSize = 0;
    };

    void startCommand(char command);
    void openEntry(Direction direction);
    void append(Direction direction, QByteArray bytes);
    // How many more bytes the open entry takes; -1 when it takes all until the next write.
    qsizetype wanted(const TraceEntry &entry, const QByteArray &bytes) const;
    void entryComplete(const TraceEntry &entry);
    void finishLast();

    int m_capacity;
    std::deque<TraceEntry> m_ring;
    bool m_lastFinished = true;
    char m_command = 0;
    Framing m_framing;
    TraceNames m_names = TraceNames::LengthOnly;
    quint64 m_changes = 0;
    std::unique_ptr<RotatingLog> m_log;
    std::function<void(const QString &)> m_sink;
};

// The last count lines of the trace log at path (the file moved aside before it included),
// leaving out a file whose first line says that it holds names in full unless names asks
// for them.
QStringList traceLogTail(const QString &path, int count, TraceNames names);
