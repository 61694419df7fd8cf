// A stand-in for dfu-programmer, for tests and demonstrations without hardware. It takes the
// command lines of the flashing workflow, checks the target and the image,
// prints what a flasher prints, and drives the simulated boot loader over the control socket
// named by TKMOBIL_SIM_CONTROL (requests "target", "flashed MAJOR MINOR", "launch").
//
// Environment:
//   TKMOBIL_FLASHER_VERSION   the version it claims (default 0.7.2); 0.6.x answers --version
//                             as 0.6 does and knows none of the 0.7 command lines
//   TKMOBIL_FLASHER_WRITE_MS  how long a write takes (default 40)
//   TKMOBIL_FLASHER_FAIL      "application" and/or "eeprom": that write fails on the device
//                             at its end; "partial": the application write stops part-way
//                             with a write error
// An application write erases the application first, as 0.7's flash does, so a write that
// fails leaves the device without a valid application.
#include "firmware/flasher.h"
#include "firmware/intel_hex.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>

namespace
{

constexpr int kSocketTimeoutMs = 3000;
constexpr int kProgressMarks = 32;

struct Options {
    QString version = QStringLiteral("0.7.2");
    bool legacy = false;
    int writeMs = 40;
    QStringList failing;
};

Options options()
{
    Options o;
    if (qEnvironmentVariableIsSet("TKMOBIL_FLASHER_VERSION"))
        o.version = qEnvironmentVariable("TKMOBIL_FLASHER_VERSION");
    o.legacy = dialectFromVersionText(o.version) == FlasherDialect::Legacy06;
    if (qEnvironmentVariableIsSet("TKMOBIL_FLASHER_WRITE_MS"))
        o.writeMs = qEnvironmentVariableIntValue("TKMOBIL_FLASHER_WRITE_MS");
    o.failing = qEnvironmentVariable("TKMOBIL_FLASHER_FAIL").split(',', Qt::SkipEmptyParts);
    return o;
}

// The 0.6 series writes everything to standard error, later versions their progress to
// standard output.
FILE *out(const Options &o)
{
    return o.legacy ? stderr : stdout;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// One request to the simulated boot loader; empty when there is none.
QByteArray ask(const QByteArray &request)
{
    const QString name = qEnvironmentVariable("TKMOBIL_SIM_CONTROL");
    if (name.isEmpty())
        return {};
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kSocketTimeoutMs))
        return {};
    socket.write(request + '\n');
    socket.waitForBytesWritten(kSocketTimeoutMs);
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kSocketTimeoutMs))
            return {};
    return socket.readLine().trimmed();
}

int noDevice()
{
    print(stderr, QStringLiteral("dfu-programmer: no device present.\n"));
    return 1;
}

int usage()
{
    print(stderr,
          QStringLiteral("Usage: dfu-programmer target command [options] [file]\n"
                         "  flash --force --suppress-bootloader-mem --suppress-validation file | "
                         "flash --force --eeprom --suppress-validation file | launch "
                         "--no-reset\n"));
    return 2;
}

int dataBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray record = QByteArray::fromHex(line.trimmed().mid(1));
        if (record.size() > 4 && record.at(3) == 0)
            count += static_cast<unsigned char>(record.at(0));
    }
    return count;
}

int memorySize(const QString &target)
{
    return target.contains(QLatin1String("128"), Qt::CaseInsensitive) ? 0x20000 : 0x10000;
}

// Version of the image from its name, TX8_V01.35.hex -> "1 35".
QByteArray versionOf(const QString &path)
{
    static const QRegularExpression name(QStringLiteral("_V(\\d\\d).(\\d\\d)"));
    const auto match = name.match(QFileInfo(path).fileName());
    if (!match.hasMatch())
        return {};
    return QByteArray::number(match.captured(1).toInt()) + ' ' +
           QByteArray::number(match.captured(2).toInt());
}

int writeFailed()
{
    print(stdout, QStringLiteral("]  ERROR\nMemory write error.\n"));
    return 1;
}

int write(const Options &o, const QString &target, const QString &file, bool eeprom)
{
    const QString problem = intelHexFileProblem(file);
    if (!problem.isEmpty()) {
        print(stderr, QStringLiteral("Error reading %1: %2\n").arg(file, problem));
        return 1;
    }
    if (!eeprom && ask("erase") != "ok")
        return noDevice();
    const int bytes = dataBytes(file);
    print(stdout, QStringLiteral("Programming 0x%1 bytes...\n").arg(bytes, 0, 16));
    // Progress in pieces, as the real one trickles it out, so readers see split lines.
    print(stdout, QStringLiteral("["));
    const bool partial = !eeprom && o.failing.contains(QLatin1String("partial"));
    for (int mark = 0; mark < kProgressMarks; ++mark) {
        if (partial && mark == kProgressMarks / 2)
            return writeFailed();
        QThread::msleep(o.writeMs / kProgressMarks);
        print(stdout, QStringLiteral(">"));
    }
    if (o.failing.contains(eeprom ? QLatin1String("eeprom") : QLatin1String("application")))
        return writeFailed();
    // The device may have gone meanwhile (unplugged during the write).
    const QByteArray still = ask("target");
    if (still.isEmpty() || still == "none")
        return noDevice();
    if (!eeprom) {
        const QByteArray version = versionOf(file);
        if (!version.isEmpty() && ask("flashed " + version) != "ok")
            return noDevice();
    }
    print(stdout, QStringLiteral("]  Success\n0x%1 bytes written into 0x%2 bytes memory.\n")
                      .arg(bytes, 0, 16)
                      .arg(memorySize(target), 0, 16));
    return 0;
}

int run(const Options &o, const QStringList &args)
{
    if (args == QStringList{"--version"}) {
        // 0.6 answers on standard error and with exit code 1.
        print(out(o), QStringLiteral("dfu-programmer %1\n").arg(o.version));
        return o.legacy ? 1 : 0;
    }
    if (args.size() < 2 || o.legacy)
        return usage();
    const QString &target = args.at(0);
    const QStringList command = args.mid(1);
    const QString &file = command.last();
    enum class Step { None, Application, Eeprom, Start } step = Step::None;
    const QStringList words = command.mid(0, command.size() - 1);
    if (words ==
        QStringList{"flash", "--force", "--suppress-bootloader-mem", "--suppress-validation"})
        step = Step::Application;
    else if (words == QStringList{"flash", "--force", "--eeprom", "--suppress-validation"})
        step = Step::Eeprom;
    else if (command == QStringList{"launch", "--no-reset"})
        step = Step::Start;
    if (step == Step::None)
        return usage();

    const QByteArray present = ask("target");
    if (present.isEmpty() || present == "none" ||
        QString::fromLatin1(present).compare(target, Qt::CaseInsensitive) != 0)
        return noDevice();

    switch (step) {
    case Step::Application:
        return write(o, target, file, false);
    case Step::Eeprom:
        return write(o, target, file, true);
    case Step::Start:
        return ask("launch") == "ok" ? 0 : noDevice();
    case Step::None:
        break;
    }
    return usage();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return run(options(), app.arguments().mid(1));
}
