// The built-in boot-loader client against the simulated boot loader at the control-pipe
// seam: what lands in the controller's memories, the shape of the requests, and each fault
// reported with its step and statuses.
#include "firmware/bootloader/bootloader_client.h"
#include "simulated_bootloader.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>

namespace
{

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// The image as the memory holds it after a write: the image's bytes, 0xFF elsewhere.
QByteArray expectedMemory(const MemoryImage &image, qsizetype size)
{
    QByteArray memory(size, '\xFF');
    for (const MemoryBlock &block : image.pageBlocks(32, 32))
        memory.replace(block.address, block.bytes.size(), block.bytes);
    return memory;
}

// Passes the requests on and keeps the write requests' data ranges.
class RecordingPipe final : public UsbControlPipe
{
public:
    explicit RecordingPipe(UsbControlPipe &inner) : m_inner(inner) {}
    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override
    {
        if (request == dfu::kRequestDownload && data.size() > 6 && data[0] == 0x01)
            writes.append({quint32(quint8(data[2]) << 8 | quint8(data[3])),
                           quint32(quint8(data[4]) << 8 | quint8(data[5]))});
        return m_inner.controlOut(request, value, data);
    }
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override
    {
        return m_inner.controlIn(request, value, length, received);
    }
    QList<std::pair<quint32, quint32>> writes; // first and last offset within the 64 KiB page

private:
    UsbControlPipe &m_inner;
};

struct Recorded {
    QList<BootloaderStep> steps;
    QList<std::pair<qint64, qint64>> progress;
};

BootloaderProgress recordInto(Recorded &run)
{
    return {[&run](BootloaderStep step) { run.steps.append(step); },
            [&run](qint64 done, qint64 total) {
                run.progress.append({done, total});
            }};
}

class BootloaderClientTargets : public ::testing::TestWithParam<const char *>
{
protected:
    const BootloaderTarget &target() const
    {
        return *bootloaderTargetNamed(QString::fromLatin1(GetParam()));
    }
};

TEST_P(BootloaderClientTargets, EraseWriteVerifyStart_LeaveTheImageAndStartTheApplication)
{
    SimulatedBootloader device(target());
    // Scattered data, one run across the middle of the application section (the 64 KiB
    // boundary of the larger controller), and the section's last byte.
    MemoryImage image;
    image.write(0x0000, randomBytes(0x1234, 1));
    image.write(0x3001, randomBytes(7, 2));
    image.write(target().applicationBytes / 2 - 0x80, randomBytes(0x300, 3));
    image.write(target().applicationBytes - 1, "\x5A");
    Recorded run;
    RecordingPipe pipe(device);
    BootloaderClient client(pipe, target(), recordInto(run));

    client.eraseApplication();
    client.writeFlash(image);
    client.verifyFlash(image);
    client.startApplication();

    EXPECT_EQ(device.flash(), expectedMemory(image, target().applicationBytes));
    EXPECT_EQ(device.erases(), 1);
    EXPECT_TRUE(device.applicationStarted());
    EXPECT_EQ(run.steps,
              (QList<BootloaderStep>{BootloaderStep::Erase, BootloaderStep::WriteFlash,
                                     BootloaderStep::VerifyFlash, BootloaderStep::Start}));
    // Whole pages, at most one transfer's worth, never across a 64 KiB page.
    for (const auto &[first, last] : pipe.writes) {
        EXPECT_EQ(first % target().flashPageBytes, 0u);
        EXPECT_EQ((last + 1) % target().flashPageBytes, 0u);
        EXPECT_LE(last - first + 1, BootloaderClient::kMaxTransferBytes);
        EXPECT_GT(last, first);
    }
}

TEST_P(BootloaderClientTargets, Eeprom_WrittenAndVerifiedWithoutTouchingTheApplication)
{
    SimulatedBootloader device(target());
    MemoryImage application;
    application.write(0, randomBytes(600, 4));
    MemoryImage eeprom;
    eeprom.write(0x011, randomBytes(70, 5)); // across EEPROM pages, not aligned
    eeprom.write(target().eepromBytes - 2, "\x01\x02");
    BootloaderClient client(device, target());

    client.writeFlash(application);
    client.writeEeprom(eeprom);
    client.verifyEeprom(eeprom);
    client.verifyFlash(application);

    EXPECT_EQ(device.eeprom(), expectedMemory(eeprom, target().eepromBytes));
    EXPECT_EQ(device.flash(), expectedMemory(application, target().applicationBytes));
}

INSTANTIATE_TEST_SUITE_P(BothControllers, BootloaderClientTargets,
                         ::testing::Values("atxmega64A3U", "atxmega128A3U"));

TEST(BootloaderClient, Progress_CountsTheBytesOfEachStepUpToItsTotal)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega64A3U");
    SimulatedBootloader device(target);
    MemoryImage image;
    image.write(0x180, randomBytes(0x1000, 6)); // partly used first and last pages: 17 pages
    Recorded run;
    BootloaderClient client(device, target, recordInto(run));

    client.writeFlash(image);

    ASSERT_FALSE(run.progress.isEmpty());
    EXPECT_EQ(run.progress.first(), std::make_pair(qint64(0), qint64(0x1100)));
    EXPECT_EQ(run.progress.last(), std::make_pair(qint64(0x1100), qint64(0x1100)));
    for (qsizetype i = 1; i < run.progress.size(); ++i)
        EXPECT_GT(run.progress[i].first, run.progress[i - 1].first);
}

TEST(BootloaderClient, ImageBeyondTheApplicationSection_RefusedBeforeAnyTransfer)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega64A3U");
    SimulatedBootloader device(target);
    RecordingPipe pipe(device);
    MemoryImage image;
    image.write(target.applicationBytes - 1, "\x01\x02"); // one byte into the boot section
    BootloaderClient client(pipe, target);

    try {
        client.writeFlash(image);
        FAIL() << "written";
    } catch (const BootloaderError &error) {
        EXPECT_EQ(error.step(), BootloaderStep::WriteFlash);
        EXPECT_TRUE(error.message().contains(QLatin1String("0x10000"))) << error.what();
    }
    EXPECT_TRUE(pipe.writes.isEmpty());
    EXPECT_EQ(device.flash(), QByteArray(target.applicationBytes, '\xFF'));
}

TEST(BootloaderClient, EraseAnsweredBusy_WaitsUntilTheBootloaderIsDone)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega64A3U");
    SimulatedBootloader device(target);
    device.faults().eraseBusyPolls = 3;
    BootloaderClient client(device, target);

    client.eraseApplication();

    QByteArray status;
    ASSERT_EQ(device.controlIn(dfu::kRequestGetStatus, 0, dfu::kStatusReplyBytes, status),
              UsbStatus::Ok);
    EXPECT_EQ(status.at(0), char(dfu::kStatusOk)) << "the client went on while the erase ran";
    EXPECT_EQ(device.erases(), 1);
}

TEST(BootloaderClient, EraseBusyForEver_EndsAtItsDeadlineOnTheClientsClock)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega64A3U");
    SimulatedBootloader device(target);
    device.faults().eraseBusyPolls = std::numeric_limits<int>::max();
    VirtualClock clock;
    BootloaderClient client(device, target, {}, clock.clock());

    try {
        client.eraseApplication();
        FAIL() << "erased";
    } catch (const BootloaderError &error) {
        EXPECT_EQ(error.step(), BootloaderStep::Erase);
        EXPECT_TRUE(error.message().contains(QLatin1String("20 s"))) << error.what();
    }
    EXPECT_GT(clock.now(), std::uint32_t(BootloaderClient::kEraseTimeoutMs));
    EXPECT_LT(clock.now(), std::uint32_t(BootloaderClient::kEraseTimeoutMs + 200));
}

TEST(BootloaderClient, DeviceLeavingWhileItTakesTheStart_CountsAsStarted)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega128A3U");
    SimulatedBootloader device(target);
    device.faults().goneAfterTransfers = 2; // the status query and the jump command
    BootloaderClient client(device, target);

    EXPECT_NO_THROW(client.startApplication());
}

struct FaultCase {
    const char *name;
    std::function<void(SimulatedBootloader::Faults &)> arrange;
    BootloaderStep step;
    UsbStatus usb;
    int dfuStatus;
    const char *detail; // a part of the message
};

class BootloaderClientFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(BootloaderClientFaults, ReportTheStepTheUsbStatusAndTheBootloaderStatus)
{
    const FaultCase &c = GetParam();
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega128A3U");
    SimulatedBootloader device(target);
    c.arrange(device.faults());
    MemoryImage image;
    image.write(0, randomBytes(0x12000, 7));
    BootloaderClient client(device, target);

    try {
        client.eraseApplication();
        client.writeFlash(image);
        client.verifyFlash(image);
        FAIL() << "no error";
    } catch (const BootloaderError &error) {
        EXPECT_EQ(error.step(), c.step) << error.what();
        EXPECT_EQ(error.usbStatus(), c.usb) << error.what();
        EXPECT_EQ(error.dfuStatus(), c.dfuStatus) << error.what();
        EXPECT_TRUE(error.message().contains(QLatin1String(c.detail))) << error.what();
    }
    EXPECT_FALSE(device.applicationStarted());
}

const FaultCase kFaults[] = {
    {"StallOnABlock", [](auto &f) { f.stallWriteAt = 0x10500; }, BootloaderStep::WriteFlash,
     UsbStatus::Stall, dfu::kStatusErrWrite, "0x10400"},
    {"WriteStatusError", [](auto &f) { f.badStatusWriteAt = 0x0800; }, BootloaderStep::WriteFlash,
     UsbStatus::Ok, dfu::kStatusErrWrite, "errWRITE"},
    {"DeviceGoneMidWrite", [](auto &f) { f.goneAfterTransfers = 40; }, BootloaderStep::WriteFlash,
     UsbStatus::NoDevice, BootloaderError::kNoDfuStatus, "left the USB bus"},
    {"ShortStatusAnswer", [](auto &f) { f.shortStatus = true; }, BootloaderStep::Erase,
     UsbStatus::Ok, BootloaderError::kNoDfuStatus, "3 bytes instead of 6"},
    {"MemoryDiffersOnReadBack", [](auto &f) { f.corruptAt = 0x11003; }, BootloaderStep::VerifyFlash,
     UsbStatus::Ok, dfu::kStatusErrVerify, "0x11003"},
};

INSTANTIATE_TEST_SUITE_P(Faults, BootloaderClientFaults, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BootloaderClient, AfterAStalledBlock_TheBootloaderIsReadyForTheNextRun)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(u"atxmega64A3U");
    SimulatedBootloader device(target);
    device.faults().stallWriteAt = 0x0200;
    MemoryImage image;
    image.write(0, randomBytes(0x800, 8));
    BootloaderClient client(device, target);
    EXPECT_THROW(client.writeFlash(image), BootloaderError);

    device.faults().stallWriteAt.reset();
    client.writeFlash(image);
    client.verifyFlash(image);

    EXPECT_EQ(device.flash(), expectedMemory(image, target.applicationBytes));
}

} // namespace
