// The simulated boot loader at the USB level, through umockdev's usbdevfs emulation: Debian's
// dfu-programmer (an independent client) and the built-in client, each through libusb,
// write and start the application and leave the same memory. The EEPROM, the faults and
// cuts as libusb reports them, two boot loaders of one kind told apart by their USB port,
// and a device node without permission are the built-in client's.
#include "firmware/bootloader/bootloader_target.h"
#include "hex_writer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

QString binary(const char *name)
{
    return qEnvironmentVariable("TK_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

struct HostRun {
    int exitCode = -1;
    QString output;
    QByteArray flash;
    QByteArray eeprom;
};

class UsbLevel : public ::testing::Test
{
protected:
    QString file(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    QString writeHex(const char *name, const QList<std::pair<quint32, QByteArray>> &runs) const
    {
        QFile hex(file(name));
        EXPECT_TRUE(hex.open(QIODevice::WriteOnly));
        hex.write(intelHexText(runs));
        return hex.fileName();
    }

    // The host with its options, then the commands one after the other.
    HostRun runHost(const QString &target, const QStringList &options,
                    const QList<QStringList> &commands) const
    {
        QStringList arguments{target};
        arguments << options << QStringLiteral("--flash-out") << file("flash.bin")
                  << QStringLiteral("--eeprom-out") << file("eeprom.bin");
        for (const QStringList &command : commands)
            arguments << QStringLiteral("--") << command;
        QProcess host;
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(binary("tkmobil-sim-usb-bootloader"), arguments);
        EXPECT_TRUE(host.waitForFinished(120000));
        HostRun run;
        run.exitCode = host.exitCode();
        run.output = QString::fromLocal8Bit(host.readAll());
        QFile flash(file("flash.bin"));
        QFile eeprom(file("eeprom.bin"));
        if (flash.open(QIODevice::ReadOnly) && eeprom.open(QIODevice::ReadOnly)) {
            run.flash = flash.readAll();
            run.eeprom = eeprom.readAll();
        }
        return run;
    }

    static QStringList client(const QString &target, const QStringList &steps)
    {
        return QStringList{binary("tkmobil-bootloader-client"), target} + steps;
    }

private:
    QTemporaryDir m_dir;
};

class UsbLevelTargets : public UsbLevel, public ::testing::WithParamInterface<const char *>
{
};

// dfu-programmer 0.6.1 takes the top 4 KiB (8 KiB) of the application section for the boot
// section, which on the XMEGA lies above it, and leaves data there out unless refused.
constexpr quint32 kDfuProgrammer061Reserve = 0x2000;

const QStringList kDfuFlash{QStringLiteral("flash"), QStringLiteral("--suppress-bootloader-mem")};

TEST_P(UsbLevelTargets, DfuProgrammerAndBuiltInClient_LeaveTheSameApplicationAndStartIt)
{
    const QString target = QString::fromLatin1(GetParam());
    const quint32 size = bootloaderTargetNamed(target)->applicationBytes;
    // Most of the section, across the 64 KiB boundary on the larger controller, and a
    // stray run below the part 0.6.1 leaves out.
    const QByteArray body = randomBytes(qsizetype(size) / 2 + 0x3000, 1);
    const QByteArray tail = randomBytes(0x21, 2);
    const quint32 tailAt = size - kDfuProgrammer061Reserve - 0x100;
    const QString image = writeHex("app.hex", {{0, body}, {tailAt, tail}});
    QByteArray expected(qsizetype(size), '\xFF');
    expected.replace(0, body.size(), body).replace(tailAt, tail.size(), tail);
    const QString dfuTarget = target.toLower();

    const HostRun external = runHost(
        target, {},
        {{QStringLiteral("dfu-programmer"), dfuTarget, QStringLiteral("erase")},
         QStringList{QStringLiteral("dfu-programmer"), dfuTarget} + kDfuFlash + QStringList{image},
         {QStringLiteral("dfu-programmer"), dfuTarget, QStringLiteral("start")}});
    ASSERT_EQ(external.exitCode, 0) << external.output.toStdString();
    const HostRun builtIn = runHost(target, {}, {client(target, {"--flash", image, "--start"})});
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.output.toStdString();

    EXPECT_TRUE(external.flash == expected) << "dfu-programmer's memory differs from the image";
    EXPECT_TRUE(builtIn.flash == external.flash) << "the two clients' memories differ";
    EXPECT_TRUE(external.output.contains(QLatin1String("1 erase(s), application started")))
        << external.output.toStdString();
    EXPECT_TRUE(builtIn.output.contains(QLatin1String("0 erase(s), application started")))
        << builtIn.output.toStdString();
}

TEST_P(UsbLevelTargets, TopOfTheApplicationSection_BuiltInClientWritesWhatDfuProgrammer061LeavesOut)
{
    const QString target = QString::fromLatin1(GetParam());
    const quint32 size = bootloaderTargetNamed(target)->applicationBytes;
    const QByteArray top = randomBytes(0x40, 3);
    const QString image = writeHex("app.hex", {{0, randomBytes(0x100, 4)}, {size - 0x40, top}});

    const HostRun external =
        runHost(target, {},
                {QStringList{QStringLiteral("dfu-programmer"), target.toLower()} + kDfuFlash +
                 QStringList{image}});
    const HostRun builtIn = runHost(target, {}, {client(target, {"--flash", image})});

    EXPECT_EQ(external.exitCode, 0) << "0.6.1 reports success all the same";
    EXPECT_TRUE(external.flash.last(0x40) == QByteArray(0x40, '\xFF'));
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.output.toStdString();
    EXPECT_TRUE(builtIn.flash.last(0x40) == top);
}

INSTANTIATE_TEST_SUITE_P(BothControllers, UsbLevelTargets,
                         ::testing::Values("atxmega64A3U", "atxmega128A3U"));

TEST_F(UsbLevel, BuiltInClient_WritesTheEepromAndLeavesTheApplication)
{
    const QByteArray application = randomBytes(0x800, 3);
    const QByteArray settings = randomBytes(0x123, 4);
    const QString hex = writeHex("app.hex", {{0, application}});
    const QString eep = writeHex("app.eep", {{0x40, settings}});

    const HostRun run =
        runHost(QStringLiteral("atxmega64A3U"), {},
                {client(QStringLiteral("atxmega64A3U"), {"--flash", hex, "--eeprom", eep})});

    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.eeprom.sliced(0x40, settings.size()) == settings);
    EXPECT_TRUE(run.eeprom.first(0x40) == QByteArray(0x40, '\xFF'));
    EXPECT_TRUE(run.flash.first(application.size()) == application);
    EXPECT_TRUE(run.output.contains(QLatin1String("Writing and verifying the EEPROM")))
        << run.output.toStdString();
}

// The 64 KiB part writes its EEPROM byte by byte inside each request: 2 KiB take about 24 s,
// and every request must end well within libusb's time limit (spent here at a tenth).
TEST_F(UsbLevel, SlowEepromOf64KiBPart_WrittenWithinTheTimeouts)
{
    const QString hex = writeHex("app.hex", {{0, randomBytes(0x400, 7)}});
    const QByteArray eeprom = randomBytes(0x800, 8);
    const QString eep = writeHex("app.eep", {{0, eeprom}});

    const HostRun run =
        runHost(QStringLiteral("atxmega64A3U"), {"--time-scale", "0.1", "--host-timeout", "20000"},
                {client(QStringLiteral("atxmega64A3U"), {"--flash", hex, "--eeprom", eep})});

    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.eeprom == eeprom);
}

// A cut half-way through a write request; at power-up the boot loader keeps the device,
// and the next run finishes the update.
TEST_F(UsbLevel, CutHalfWay_NoHalfImageStartsAndTheNextRunFinishes)
{
    const QByteArray application = randomBytes(0x6000, 9);
    const QString hex = writeHex("app.hex", {{0, application}});

    const HostRun run = runHost(QStringLiteral("atxmega128A3U"), {"--cut-at-write", "7"},
                                {client(QStringLiteral("atxmega128A3U"), {"--flash", hex}),
                                 client(QStringLiteral("atxmega128A3U"), {"--flash", hex})});

    EXPECT_TRUE(run.output.contains(QLatin1String("application does not start at power-up")))
        << run.output.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.flash.startsWith(application));
}

// Two boot loaders of one kind: the client writes the one at the USB port it is given, and
// without a port it refuses rather than guess.
TEST_F(UsbLevel, TwoBootloadersOfOneKind_TheOneAtTheGivenUsbPortIsWritten)
{
    const QByteArray application = randomBytes(0x800, 10);
    const QString hex = writeHex("app.hex", {{0, application}});
    const QString second = file("second.bin");

    const HostRun guessed = runHost(QStringLiteral("atxmega64A3U"),
                                    {"--second-at", "1-2", "--second-flash-out", second},
                                    {client(QStringLiteral("atxmega64A3U"), {"--flash", hex})});
    EXPECT_EQ(guessed.exitCode, 1);
    EXPECT_TRUE(guessed.output.contains(QLatin1String("several boot loaders")))
        << guessed.output.toStdString();

    const HostRun run = runHost(
        QStringLiteral("atxmega64A3U"), {"--second-at", "1-2", "--second-flash-out", second},
        {client(QStringLiteral("atxmega64A3U"), {"--usb-path", "1-2", "--flash", hex})});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    QFile written(second);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith(application));
    EXPECT_TRUE(run.flash == QByteArray(0x10000, '\xFF')) << "the boot loader at 1-1 was written";
}

// dfu-programmer 0.6.1 marks an EEPROM block with 0x01 in the write command, which the XMEGA
// boot loader does not take (the memory is chosen by the selection command alone): this is
// why Debian's dfu-programmer cannot write these controllers' EEPROM.
TEST_F(UsbLevel, DfuProgrammer061EepromWrite_RefusedAndTheEepromUntouched)
{
    const QString eep = writeHex("app.eep", {{0, randomBytes(0x40, 5)}});

    const HostRun run = runHost(QStringLiteral("atxmega64A3U"), {},
                                {{QStringLiteral("dfu-programmer"), QStringLiteral("atxmega64a3u"),
                                  QStringLiteral("flash-eeprom"), eep}});

    EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.eeprom == QByteArray(0x800, '\xFF'));
}

struct UsbFault {
    const char *name;
    QStringList options;
    const char *message;
};

class UsbLevelFaults : public UsbLevel, public ::testing::WithParamInterface<UsbFault>
{
};

TEST_P(UsbLevelFaults, BuiltInClient_ReportsTheStepAndTheUsbStatusAndDoesNotStart)
{
    const QString image = writeHex("app.hex", {{0, randomBytes(0x4000, 6)}});

    const HostRun run =
        runHost(QStringLiteral("atxmega128A3U"), GetParam().options,
                {client(QStringLiteral("atxmega128A3U"), {"--flash", image, "--start"})});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QLatin1String(GetParam().message))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("application not started")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbLevelFaults,
    ::testing::Values(
        UsbFault{"Stall",
                 {"--stall-write-at", "2100"},
                 "Writing and verifying the application failed: the block at address 0x02000 "
                 "was not written "
                 "(USB: the device refused the request (stall); DFU status errWRITE)"},
        UsbFault{"DeviceGone", {"--gone-after", "20"}, "(USB: the device has left the USB bus)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsbLevel, OtherControllersBootloader_NotFoundAndNamed)
{
    const HostRun run = runHost(QStringLiteral("atxmega64A3U"), {},
                                {client(QStringLiteral("atxmega128A3U"), {"--start"})});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(
        QLatin1String("no boot loader atxmega128A3U (USB 03eb:2fe6) is connected")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("0 erase(s)")));
}

TEST_F(UsbLevel, NodeWithoutPermission_ErrorNamesTheRulesAndTheirInstallation)
{
    QStringList command = client(QStringLiteral("atxmega64A3U"), {"--start"});
    // Root may open anything: the client runs as nobody, as a user without the rules does.
    if (::getuid() == 0)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                  command;

    const HostRun run = runHost(QStringLiteral("atxmega64A3U"), {"--deny-access"}, {command});

    EXPECT_EQ(run.exitCode, 1);
    for (const char *part : {"no permission", "60-tkmobil.rules", "/etc/udev/rules.d/",
                             "sudo udevadm control --reload"})
        EXPECT_TRUE(run.output.contains(QLatin1String(part))) << part << "\n"
                                                              << run.output.toStdString();
    EXPECT_EQ(run.flash, QByteArray(0x10000, '\xFF'));
}

} // namespace
