// Where tkmobil-cli writes: data (and --json documents) to standard output, messages to
// standard error. --quiet drops the messages that only report progress; errors always go
// out. --verbose adds the frames on the wire and the core's log, each with the time since
// the program started.
//
// Text for people (tables, messages, help) is in the encoding of the locale (LC_CTYPE);
// data goes out byte for byte (a list file keeps its Windows-1252); --json documents are
// UTF-8. A write to standard output or to a file that fails (a full disk, a closed pipe, an
// I/O error) ends the command with an error, so a script never takes a cut output for a
// whole one.
#pragma once

#include "app/private_files.h"
#include "cli/cli_failure.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringEncoder>

// Called before QCoreApplication, which switches the program to UTF-8: remembers the
// locale's encoding for text to people, and keeps the core's log (Qt's warning about that
// switch included) for --verbose.
void prepareConsole();

class Output
{
public:
    Output();

    void setJson(bool json) { m_json = json; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    void setVerbose(bool verbose);
    bool json() const { return m_json; }
    bool verbose() const { return m_verbose; }
    // False once a write to standard output failed: nothing more goes there.
    bool standardOutputWorks() const { return !m_stdoutFailed; }

    // Data for standard output, as it is. Throws CliFailure when it cannot be written.
    void data(const QByteArray &bytes);
    // A line of text for standard output, in the locale's encoding.
    void line(const QString &text);
    // The --json document of an outcome; its exit code joins it.
    void document(Json document, ExitCode code = ExitCode::Done);
    // Bytes to a file as a whole, or to standard output for "-". Throws CliFailure.
    void file(const QString &path, const QByteArray &bytes, FileAccess access);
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

    // Text in the locale's encoding; characters it lacks become "?".
    QByteArray localText(const QString &text);

private:
    void toStandardError(const QByteArray &bytes);

    QElapsedTimer m_clock;
    QStringEncoder m_locale;
    bool m_localeIsUtf8 = true;
    QString m_progress;
    bool m_progressOpen = false; // a line rewritten in place waits for its end
    bool m_json = false;
    bool m_quiet = false;
    bool m_verbose = false;
    bool m_stdoutFailed = false;
};

// The JSON string of 8-bit text from a device or a list (Windows-1252).
std::string jsonText(const QByteArray &ansi);
std::string jsonText(const QString &text);

// "-" for standard input or output.
bool isStandardStream(const QString &path);
// The bytes of a file, or of standard input for "-". Throws CliFailure (refused).
QByteArray readInput(const QString &path);
