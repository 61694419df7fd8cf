// The external flasher dfu-programmer: where it is, which version it is, the command lines
// of the three steps in its dialect, and how a write's output is judged.
//
// Version 0.7 and later take the command lines
//   "<flasher>" <target> flash --force --suppress-bootloader-mem --suppress-validation "<H>"
//   "<flasher>" <target> flash --force --eeprom --suppress-validation "<E>"
//   "<flasher>" <target> launch --no-reset
// and print " Success" after a write that worked. The 0.6 series (Debian 12 ships 0.6.1)
// is only recognised, by its version text, so that it can be refused: with
// --suppress-bootloader-mem it leaves out the top of the application section.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum class FlasherDialect {
    Current, // 0.7 and later, and any flasher whose version we cannot read
    Legacy06,
};

enum class FlasherStep { WriteApplication, WriteEeprom, StartApplication };

// One run of the flasher: what QProcess starts and the line the monitor log shows.
struct FlasherCommand {
    QString program;
    QStringList arguments;
    QString displayLine;

    bool operator==(const FlasherCommand &) const = default;
};

// The dfu-programmer to run: the configured path (Config.ini FlasherPath) when one is
// given, else the system's, from the absolute folders of PATH; empty when there is none.
// One lying in the firmware folder is never taken: other users can write there.
QString locateFlasher(const QString &configuredPath);
// The dfu-programmer lying in the firmware folder, which is never run; empty when there
// is none.
QString ignoredFlasher(const QString &firmwareFolder);

// The dialect of a flasher from its --version text ("dfu-programmer 0.6.1").
FlasherDialect dialectFromVersionText(const QString &versionText);

// The run of one step.
FlasherCommand flasherCommand(const QString &program, FlasherStep step, const QString &target,
                              const QString &file = {});

// 0.7 and later: the output of the writes shows " Success" (with the space).
bool currentOutputShowsSuccess(const QString &output);

// A flasher that has been found and has answered --version.
class Flasher
{
public:
    static constexpr int kVersionTimeoutMs = 5000;

    // Finds the flasher (locateFlasher) and runs it with --version, so a missing or broken
    // flasher shows before the device leaves its application. Throws TkError (translated)
    // when there is none, it cannot be started or it does not answer.
    static Flasher probe(const QString &configuredPath);

    Flasher(QString program, QString versionText);

    const QString &program() const { return m_program; }
    const QString &versionText() const { return m_versionText; }
    FlasherDialect dialect() const { return m_dialect; }

    FlasherCommand command(FlasherStep step, const QString &target, const QString &file = {}) const
    {
        return flasherCommand(m_program, step, target, file);
    }

private:
    QString m_program;
    QString m_versionText;
    FlasherDialect m_dialect;
};

// Cuts the flasher's output, as it arrives in chunks of any size, into the pieces the
// monitor log appends: each piece either continues the log's last line or starts a new
// one, where the flasher started a new line. Carriage returns are dropped.
class FlasherOutputSplitter
{
public:
    struct Piece {
        QString text;
        bool startsOnNewLine = false;
        bool operator==(const Piece &) const = default;
    };

    // A new run: its first output starts a new line of the log.
    void reset() { m_atLineStart = true; }
    QList<Piece> split(QString chunk);

private:
    bool m_atLineStart = true;
};
