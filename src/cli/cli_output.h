// Where tkmobil-cli writes: data (and --json documents) to standard output, messages to
// standard error. --quiet drops the messages that only report progress; errors always go
// out. --verbose adds the frames on the wire and the core's log, each with the time since
// the program started.
#pragma once

#include "cli/cli_failure.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

class Output
{
public:
    Output();

    void setJson(bool json) { m_json = json; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    void setVerbose(bool verbose);
    bool json() const { return m_json; }
    bool verbose() const { return m_verbose; }

    // Data for standard output, as it is.
    void data(const QByteArray &bytes);
    // A line of text for standard output.
    void line(const QString &text);
    void document(const Json &document);
    // Progress and results for a person; dropped with --quiet.
    void note(const QString &text);
    void error(const QString &text);
    // A line of the --verbose trace.
    void trace(const QString &text);
    // The progress of long work: on a terminal one line rewritten in place with the
    // percentage, elsewhere a line for each new text; dropped with --quiet. Any other
    // message ends the line.
    void progress(const QString &text, int percent);
    void endProgress();

private:
    QElapsedTimer m_clock;
    QString m_progress;
    bool m_progressOpen = false; // a line rewritten in place waits for its end
    bool m_json = false;
    bool m_quiet = false;
    bool m_verbose = false;
};

// The JSON string of 8-bit text from a device or a list (Windows-1252).
std::string jsonText(const QByteArray &ansi);
std::string jsonText(const QString &text);
