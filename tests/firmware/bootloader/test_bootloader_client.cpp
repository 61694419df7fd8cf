// The built-in boot-loader client against the simulated boot loader at the control-pipe
// seam: what lands in the controller's memories, the order of the writes, cuts at every
// point of the write plan, and each fault reported with its step and statuses. The
// simulated boot loader itself is held to the reference boot loader's behaviour first.
#include "firmware/bootloader/bootloader_client.h"
#include "firmware/bootloader/libusb_control_pipe.h"
#include "simulated_bootloader.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace
{

// Seeded, so the same seed always yields the same bytes; tests rebuild an expected run by calling
// again with its seed instead of keeping a copy.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// The image as the memory holds it after a write over blank memory: the image's bytes,
// 0xFF elsewhere.
QByteArray expectedMemory(const MemoryImage &image, qsizetype size)
{
    // Starts from an all-0xFF memory of the given size and copies each of the image's page blocks
    // to its address, so parts the image leaves out stay 0xFF.
    QByteArray memory(size, '\xFF');
    for (const MemoryBlock &block : image.pageBlocks(32, 32))
        memory.replace(block.address, block.bytes.size(), block.bytes);
    return memory;
}

// Settings a device keeps in its EEPROM; no plain update may touch them.
QByteArray settings(qsizetype size)
{
    // A fixed seed, so the kept EEPROM is the same in every test and can be compared byte for byte
    // after the update.
    return randomBytes(size, 99);
}

// One write request as the pipe saw it; blank is true when every data byte of the request is 0xFF,
// which is how the blanked first page is told from its real write.
struct WriteRequest {
    int unit; // 0 flash, 1 EEPROM
    quint32 first;
    quint32 last; // offsets within the 64 KiB page
    bool blank;
};

// Passes the requests on and keeps the write requests with the memory they went to.
class RecordingPipe final : public UsbControlPipe
{
public:
    // Wraps the simulated device and forwards every request unchanged, so the memories end as they
    // would without recording.
    explicit RecordingPipe(UsbControlPipe &inner) : m_inner(inner) {}
    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override
    {
        // A download of 06 xx 00 uu selects the memory unit uu; it is remembered so later write
        // requests are tagged with it, and it stays -1 until a selection is seen.
        if (request == dfu::kRequestDownload && data.size() >= 4 && data[0] == 0x06 &&
            data[2] == 0x00)
            m_unit = quint8(data[3]);
        // A write command carries its first and last offset big-endian in bytes 2 to 5, and its
        // data after a 64-byte prefix, shifted by the first offset modulo 64. For first 0x0011 and
        // last 0x0056 the data are the 70 bytes from index 64 + 17.
        if (request == dfu::kRequestDownload && data.size() > 6 && data[0] == 0x01) {
            const quint32 first = quint32(quint8(data[2]) << 8 | quint8(data[3]));
            const quint32 last = quint32(quint8(data[4]) << 8 | quint8(data[5]));
            const QByteArrayView bytes = data.sliced(64 + first % 64, last - first + 1);
            writes.append({m_unit, first, last, std::all_of(bytes.begin(), bytes.end(), [](char c) {
                               return c == '\xFF';
                           })});
        }
        // 04 00 is the chip erase; a plain update must never send it.
        if (request == dfu::kRequestDownload && data.size() >= 3 && data[0] == 0x04 &&
            data[1] == 0x00)
            ++chipErases;
        return m_inner.controlOut(request, value, data);
    }
    // Reads pass through unrecorded.
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override
    {
        return m_inner.controlIn(request, value, length, received);
    }
    QList<WriteRequest> writes;
    int chipErases = 0;

private:
    UsbControlPipe &m_inner;
    int m_unit = -1;
};

const BootloaderTarget &targetNamed(const char *name)
{
    // Converts the Latin-1 name and dereferences what the target table returns for it.
    return *bootloaderTargetNamed(QString::fromLatin1(name));
}

// Most of the application section: across the 64 KiB boundary on the larger controller,
// a partly used page, and the section's last byte.
MemoryImage largeImage(const BootloaderTarget &target)
{
    // For a section of 0x10000 bytes: 0xF000 random bytes from 0, then 0x5A at 0xFFFF, leaving a
    // gap of untouched pages between them.
    MemoryImage image;
    image.write(0x0000, randomBytes(qsizetype(target.applicationBytes) * 15 / 16, 1));
    image.write(target.applicationBytes - 1, "\x5A");
    return image;
}

MemoryImage eepromImage(const BootloaderTarget &target)
{
    MemoryImage image;
    image.write(0, randomBytes(target.eepromBytes, 5));
    return image;
}

// ---- the simulated boot loader, held to the reference boot loader -------------------

TEST(ReferenceBootloaderModel, BehavesAsTheReferenceNotAsTheClientWouldLikeIt)
{
    const BootloaderTarget &target = targetNamed("atxmega128A3U");
    SimulatedBootloader device(target);
    device.eeprom() = settings(target.eepromBytes);
    device.flash().replace(0, 2, "\x0C\x94");
    QByteArray status;
    // Byte 4 of the six-byte GETSTATUS answer is the DFU state.
    const auto state = [&] {
        EXPECT_EQ(device.controlIn(dfu::kRequestGetStatus, 0, 6, status), UsbStatus::Ok);
        return int(quint8(status.at(4)));
    };

    // True here because of the nonblank first word written above.
    EXPECT_TRUE(device.applicationStartsAtReset());
    // ABORT (6) and GETSTATE (5) are not implemented: they stall.
    EXPECT_EQ(device.controlOut(6, 0, {}), UsbStatus::Stall);
    EXPECT_EQ(device.controlOut(dfu::kRequestClearStatus, 0, {}), UsbStatus::Ok);
    EXPECT_EQ(device.controlIn(5, 0, 1, status), UsbStatus::Stall);
    EXPECT_EQ(device.controlOut(dfu::kRequestClearStatus, 0, {}), UsbStatus::Ok);
    // Every command ends in dfuIDLE, a write too.
    const char selectFlash[] = {0x06, 0x03, 0x00, 0x00};
    EXPECT_EQ(device.controlOut(dfu::kRequestDownload, 0, QByteArrayView(selectFlash, 4)),
              UsbStatus::Ok);
    EXPECT_EQ(state(), dfu::kStateIdle);
    // Write header for offsets 0 to 1, padded to the 64-byte prefix, followed by the two data
    // bytes.
    QByteArray write("\x01\x00\x00\x00\x00\x01", 6);
    write.resize(64, '\0');
    write.append("\x12\x34", 2);
    // The second argument counts up by one from download to download.
    EXPECT_EQ(device.controlOut(dfu::kRequestDownload, 1, write), UsbStatus::Ok);
    EXPECT_EQ(state(), dfu::kStateIdle);
    // The chip erase takes the EEPROM with it; the blank first word keeps the boot loader.
    const char chipErase[] = {0x04, 0x00, char(0xFF)};
    // The first word is now blank, so at reset the device stays in its boot loader.
    EXPECT_EQ(device.controlOut(dfu::kRequestDownload, 2, QByteArrayView(chipErase, 3)),
              UsbStatus::Ok);
    EXPECT_EQ(device.eeprom(), QByteArray(target.eepromBytes, '\xFF'));
    EXPECT_FALSE(device.applicationStartsAtReset());
    // The start command resets after the empty request's status stage.
    const char start[] = {0x04, 0x03, 0x01, 0x00, 0x00};
    EXPECT_EQ(device.controlOut(dfu::kRequestDownload, 3, QByteArrayView(start, 5)), UsbStatus::Ok);
    EXPECT_FALSE(device.applicationStarted());
    // The zero-length download after the start command is what makes the device reset; afterwards
    // it has left the bus, so the status query finds no device.
    EXPECT_EQ(device.controlOut(dfu::kRequestDownload, 4, {}), UsbStatus::Ok);
    EXPECT_TRUE(device.applicationStarted());
    EXPECT_EQ(device.controlIn(dfu::kRequestGetStatus, 0, 6, status), UsbStatus::NoDevice);
}

// ---- the write plan --------------------------------------------------------------------

class WritePlanTargets : public ::testing::TestWithParam<const char *>
{
protected:
    // The controller name comes from the test parameter.
    const BootloaderTarget &target() const { return targetNamed(GetParam()); }
};

TEST_P(WritePlanTargets, PlainUpdate_ExactImageEveryEepromByteKeptFirstPageBlankFirstWrittenLast)
{
    SimulatedBootloader device(target());
    const QByteArray kept = settings(target().eepromBytes);
    device.eeprom() = kept;
    // An old application fills the whole section, so pages the update should not touch are told
    // apart from blank ones.
    device.flash() = randomBytes(target().applicationBytes, 3); // the old application
    const MemoryImage image = largeImage(target());
    // Each page the image touches is written whole; the others keep the old bytes.
    QByteArray expected = device.flash();
    for (const MemoryBlock &page :
         image.pageBlocks(target().flashPageBytes, target().flashPageBytes))
        expected.replace(page.address, page.bytes.size(), page.bytes);
    RecordingPipe pipe(device);
    BootloaderClient client(pipe, target());

    client.writeFirmware(image, nullptr);
    // No EEPROM image is passed, so the plan must not write the EEPROM at all.
    client.startApplication();

    EXPECT_TRUE(device.flash() == expected) << "the flash differs from the image";
    EXPECT_TRUE(device.eeprom() == kept) << "a plain update changed the EEPROM";
    EXPECT_EQ(pipe.chipErases, 0);
    EXPECT_TRUE(device.applicationStarted());
    // At least the blank first page, one block and the real first page.
    ASSERT_GE(pipe.writes.size(), 3);
    const WriteRequest &first = pipe.writes.first();
    const WriteRequest &last = pipe.writes.last();
    // Page 0 holds the start vector: blanked first and written last, it keeps the device in its
    // boot loader until the final request.
    EXPECT_TRUE(first.unit == 0 && first.first == 0 && first.blank) << "page 0 not cleared first";
    EXPECT_EQ(first.last + 1, target().flashPageBytes);
    EXPECT_TRUE(last.unit == 0 && last.first == 0 && !last.blank) << "page 0 not written last";
    for (const WriteRequest &write : pipe.writes) {
        EXPECT_EQ(write.unit, 0) << "the EEPROM was written";
        // Every request covers whole flash pages and stays within the transfer limit.
        EXPECT_EQ(write.first % target().flashPageBytes, 0u);
        EXPECT_EQ((write.last + 1) % target().flashPageBytes, 0u);
        EXPECT_LE(write.last - write.first + 1, BootloaderClient::kMaxTransferBytes);
    }
}

TEST_P(WritePlanTargets, DueEeprom_WrittenAndReadBackBeforeTheFirstPage)
{
    SimulatedBootloader device(target());
    device.eeprom() = settings(target().eepromBytes);
    MemoryImage application;
    application.write(0, randomBytes(600, 4));
    MemoryImage eeprom;
    // Starts at 0x011 so the run is not page-aligned and spans EEPROM pages.
    eeprom.write(0x011, randomBytes(70, 5)); // across EEPROM pages, not aligned
    eeprom.write(target().eepromBytes - 2, "\x01\x02");
    RecordingPipe pipe(device);
    BootloaderClient client(pipe, target());

    client.writeFirmware(application, &eeprom);

    // Taken after the write: this checks that the bytes of each page block are present, while
    // bytes outside the blocks match trivially.
    QByteArray expected = device.eeprom();
    for (const MemoryBlock &block : eeprom.pageBlocks(target().eepromPageBytes, 256))
        expected.replace(block.address, block.bytes.size(), block.bytes);
    EXPECT_TRUE(device.eeprom() == expected);
    EXPECT_EQ(device.eeprom().mid(0x11, 70), randomBytes(70, 5));
    EXPECT_EQ(device.flash().first(600), randomBytes(600, 4));
    ASSERT_GE(pipe.writes.size(), 3);
    // The last request is page 0, so the one before it must be EEPROM: the EEPROM goes in before
    // the application can start.
    EXPECT_EQ(pipe.writes.at(pipe.writes.size() - 2).unit, 1) << "EEPROM not just before page 0";
    for (const WriteRequest &write : pipe.writes) {
        if (write.unit == 1) {
            // EEPROM requests keep to their own smaller limit.
            EXPECT_LE(write.last - write.first + 1, BootloaderClient::kMaxEepromTransferBytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothControllers, WritePlanTargets,
                         ::testing::Values("atxmega64A3U", "atxmega128A3U"));

// A cut (power, cable) at a write request of the plan: none leaves an image that starts,
// and the update can be finished afterwards.
struct CutCase {
    const char *name;
    const char *target;
    // The write request the power is lost at, from the number of flash blocks the plan
    // writes after the blank first page.
    std::function<int(int flashBlocks)> write;
    bool halfWay;
};

class CutTable : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(CutTable, NoStartableHalfImage_AndTheUpdateCanBeFinished)
{
    const CutCase &c = GetParam();
    const BootloaderTarget &target = targetNamed(c.target);
    SimulatedBootloader device(target);
    const QByteArray old = randomBytes(target.applicationBytes, 11);
    device.flash() = old;
    device.eeprom() = settings(target.eepromBytes);
    MemoryImage image;
    // Half the section plus 0x1000, so the image crosses the midpoint on both controllers.
    image.write(0, randomBytes(qsizetype(target.applicationBytes) / 2 + 0x1000, 12));
    const MemoryImage eeprom = eepromImage(target);
    // The block count feeds the table's lambdas, so each cut lands at the same place in the plan
    // whatever the controller.
    const int flashBlocks = int(image.pageBlocks(target.flashPageBytes, 1024).size());
    device.faults().cutAtWrite = c.write(flashBlocks);
    device.faults().cutHalfWay = c.halfWay;

    {
        // The first client lives only in this scope and is gone before the second run, as after a
        // real cut.
        BootloaderClient client(device, target);
        try {
            client.writeFirmware(image, &eeprom);
            FAIL() << "no cut";
        } catch (const BootloaderError &error) {
            EXPECT_EQ(error.usbStatus(), UsbStatus::NoDevice) << error.what();
        }
    }
    ASSERT_TRUE(device.powerLost());
    // A false from powerUp means the application does not start and the boot loader keeps the
    // device.
    EXPECT_FALSE(device.powerUp()) << "a half image would start at power-up";

    BootloaderClient again(device, target);
    again.writeFirmware(image, &eeprom);
    EXPECT_TRUE(device.applicationStartsAtReset());
    // Compared only up to the image's end: beyond it the flash may still hold the old bytes.
    EXPECT_EQ(device.flash().first(image.end()),
              expectedMemory(image, target.applicationBytes).first(image.end()));
    EXPECT_EQ(device.eeprom(), expectedMemory(eeprom, target.eepromBytes));
}

// Write 1 is the blank first page; the flash blocks follow (the first block, less its first
// page, counts as one); then the EEPROM's blocks of 256 bytes, then the first page.
const CutCase kCuts[] = {
    {"AfterTheBlankFirstPage64", "atxmega64A3U", [](int) { return 1; }, false},
    {"DuringTheBlankFirstPage128", "atxmega128A3U", [](int) { return 1; }, true},
    {"AfterTheFirstBlock128", "atxmega128A3U", [](int) { return 2; }, false},
    {"DuringTheFirstBlock64", "atxmega64A3U", [](int) { return 2; }, true},
    {"DuringAMiddleBlock128", "atxmega128A3U", [](int n) { return 1 + n / 2; }, true},
    {"AfterAMiddleBlock64", "atxmega64A3U", [](int n) { return 1 + n / 2; }, false},
    {"AfterTheLastBlock128", "atxmega128A3U", [](int n) { return 1 + n; }, false},
    {"DuringTheLastBlock64", "atxmega64A3U", [](int n) { return 1 + n; }, true},
    {"DuringTheEeprom64", "atxmega64A3U", [](int n) { return 1 + n + 3; }, true},
    {"AfterTheEeprom128", "atxmega128A3U", [](int n) { return 1 + n + 8; }, false},
};

INSTANTIATE_TEST_SUITE_P(Cuts, CutTable, ::testing::ValuesIn(kCuts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WritePlan, StopAsked_EndsBetweenTransfersWithTheFirstPageBlank)
{
    const BootloaderTarget &target = targetNamed("atxmega64A3U");
    SimulatedBootloader device(target);
    // A nonblank first word, so a false from applicationStartsAtReset afterwards shows the plan
    // blanked it before stopping.
    device.flash().replace(0, 2, "\x0C\x94");
    MemoryImage image;
    image.write(0, randomBytes(0x3000, 13));
    int blocks = 0;
    // The step callback is empty; progress counts the calls with bytes done, and the stop
    // predicate turns true after three of them.
    BootloaderClient client(device, target,
                            {{}, [&blocks](qint64 done, qint64) { blocks += done > 0; }},
                            [&blocks] { return blocks >= 3; });

    try {
        client.writeFirmware(image, nullptr);
        FAIL() << "not stopped";
    } catch (const BootloaderError &error) {
        EXPECT_TRUE(error.stopped()) << error.what();
        EXPECT_EQ(error.step(), BootloaderStep::WriteFlash);
    }
    EXPECT_FALSE(device.applicationStartsAtReset());
    // More than one write shows the stop came between transfers, not before the first.
    EXPECT_GT(device.writes(), 1);
}

TEST(WritePlan, SlowEepromOfThe64KiBPart_EveryRequestWellWithinTheTimeout)
{
    const BootloaderTarget &target = targetNamed("atxmega64A3U");
    SimulatedBootloader device(target);
    const std::chrono::milliseconds timeout(LibusbControlPipe::kTransferTimeoutMs);
    // The simulated device measures each request against the host's libusb timeout.
    device.setHostTimeout(timeout);
    MemoryImage application;
    application.write(0, randomBytes(0x400, 14));
    const MemoryImage eeprom = eepromImage(target); // 2 KiB, about 24 s in all
    BootloaderClient client(device, target);

    client.writeFirmware(application, &eeprom);

    EXPECT_EQ(device.eeprom(), expectedMemory(eeprom, target.eepromBytes));
    EXPECT_GT(device.deviceTime(), std::chrono::seconds(20));
    // A quarter of the timeout leaves room for a slower device or host.
    EXPECT_LT(device.longestRequest(), timeout / 4) << "an EEPROM request near its time limit";
    // Holds the timeout constant itself above the EEPROM's total time.
    EXPECT_GE(timeout, std::chrono::seconds(20));
}

TEST(WritePlan, Progress_CountsTheBytesOfEachStepUpToItsTotal)
{
    const BootloaderTarget &target = targetNamed("atxmega64A3U");
    SimulatedBootloader device(target);
    MemoryImage image;
    // 0x1180 bytes fill 17.5 pages of 0x100, so 18 pages; the last is written whole.
    image.write(0x000, randomBytes(0x1180, 6)); // 18 pages, the first of them alone at the end
    QList<BootloaderStep> steps;
    QList<std::pair<qint64, qint64>> progress;
    BootloaderClient client(device, target,
                            {[&](BootloaderStep step) { steps.append(step); },
                             [&](qint64 done, qint64 total) {
                                 progress.append({done, total});
                             }});

    client.writeFirmware(image, nullptr);

    EXPECT_EQ(steps,
              (QList<BootloaderStep>{BootloaderStep::ClearFirstPage, BootloaderStep::WriteFlash,
                                     BootloaderStep::WriteFirstPage}));
    // The flash step counts pages 1 to 17, whole: 17 × 0x100 = 0x1100, from 0 up to that total.
    EXPECT_TRUE(progress.contains(std::make_pair(qint64(0), qint64(0x1100))));
    EXPECT_TRUE(progress.contains(std::make_pair(qint64(0x1100), qint64(0x1100))));
    // The first page is its own step with a total of one page.
    EXPECT_EQ(progress.last(), std::make_pair(qint64(0x100), qint64(0x100)));
}

// Images the boot loader cannot take are refused before any transfer.
struct RefusedImage {
    const char *name;
    std::function<void(MemoryImage &flash, MemoryImage &eeprom)> arrange;
    const char *detail;
};

class RefusedImages : public ::testing::TestWithParam<RefusedImage>
{
};

TEST_P(RefusedImages, RefusedBeforeAnyTransfer)
{
    const BootloaderTarget &target = targetNamed("atxmega64A3U");
    SimulatedBootloader device(target);
    MemoryImage flash;
    flash.write(0, randomBytes(0x100, 15));
    MemoryImage eeprom;
    eeprom.write(0, "\x01");
    GetParam().arrange(flash, eeprom);
    BootloaderClient client(device, target);

    try {
        client.writeFirmware(flash, &eeprom);
        FAIL() << "written";
    } catch (const BootloaderError &error) {
        EXPECT_EQ(error.step(), BootloaderStep::Check);
        EXPECT_TRUE(error.message().contains(QLatin1String(GetParam().detail))) << error.what();
    }
    // No transfer at all: the check runs before the device is touched.
    EXPECT_EQ(device.transfers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImages,
    ::testing::Values(
        RefusedImage{"BeyondTheApplicationSection",
                     [](MemoryImage &f, MemoryImage &) { f.write(0xFFFF, "\x01\x02"); }, "0x10001"},
        RefusedImage{"BeyondTheEeprom",
                     [](MemoryImage &, MemoryImage &e) { e.write(0x7FF, "\x01\x02"); }, "0x00801"},
        RefusedImage{"NoStartVector", [](MemoryImage &f, MemoryImage &) { f.write(0, "\xFF\xFF"); },
                     "no start vector"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BootloaderClient, DeviceLeavingWhileItTakesTheStart_CountsAsStarted)
{
    const BootloaderTarget &target = targetNamed("atxmega128A3U");
    SimulatedBootloader device(target);
    device.faults().goneAfterTransfers = 2; // the status query and the jump command
    BootloaderClient client(device, target);

    // The device leaving the bus is the expected outcome of a start, so it must not be reported as
    // an error.
    EXPECT_NO_THROW(client.startApplication());
}

struct FaultCase {
    const char *name;
    std::function<void(SimulatedBootloader::Faults &)> arrange;
    BootloaderStep step;
    UsbStatus usb;
    int dfuStatus;
    // Matched as a substring of the error message.
    const char *detail; // a part of the message
};

class BootloaderClientFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(BootloaderClientFaults, ReportTheStepTheUsbStatusAndTheBootloaderStatus)
{
    const FaultCase &c = GetParam();
    const BootloaderTarget &target = targetNamed("atxmega128A3U");
    SimulatedBootloader device(target);
    c.arrange(device.faults());
    MemoryImage image;
    // 0x12000 bytes, so the plan crosses the 64 KiB boundary of this controller.
    image.write(0, randomBytes(0x12000, 7));
    BootloaderClient client(device, target);

    try {
        client.writeFirmware(image, nullptr);
        FAIL() << "no error";
    } catch (const BootloaderError &error) {
        EXPECT_EQ(error.step(), c.step) << error.what();
        EXPECT_EQ(error.usbStatus(), c.usb) << error.what();
        EXPECT_EQ(error.dfuStatus(), c.dfuStatus) << error.what();
        EXPECT_TRUE(error.message().contains(QLatin1String(c.detail))) << error.what();
    }
    // None of the faults may leave an application that starts.
    EXPECT_FALSE(device.applicationStartsAtReset());
}

const FaultCase kFaults[] = {
    {"StallOnABlock", [](auto &f) { f.stallWriteAt = 0x10500; }, BootloaderStep::WriteFlash,
     UsbStatus::Stall, dfu::kStatusErrWrite, "0x10400"},
    {"WriteStatusError", [](auto &f) { f.badStatusWriteAt = 0x0800; }, BootloaderStep::WriteFlash,
     UsbStatus::Ok, dfu::kStatusErrWrite, "errWRITE"},
    {"DeviceGoneMidWrite", [](auto &f) { f.goneAfterTransfers = 40; }, BootloaderStep::WriteFlash,
     UsbStatus::NoDevice, BootloaderError::kNoDfuStatus, "left the USB bus"},
    {"ShortStatusAnswer", [](auto &f) { f.shortStatus = true; }, BootloaderStep::ClearFirstPage,
     UsbStatus::Ok, BootloaderError::kNoDfuStatus, "3 bytes instead of 6"},
    {"MemoryDiffersOnReadBack", [](auto &f) { f.corruptAt = 0x11003; }, BootloaderStep::WriteFlash,
     UsbStatus::Ok, dfu::kStatusErrVerify, "0x11003"},
};

INSTANTIATE_TEST_SUITE_P(Faults, BootloaderClientFaults, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BootloaderClient, AfterAStalledBlock_TheBootloaderIsReadyForTheNextRun)
{
    const BootloaderTarget &target = targetNamed("atxmega64A3U");
    SimulatedBootloader device(target);
    device.faults().stallWriteAt = 0x0200;
    MemoryImage image;
    image.write(0, randomBytes(0x800, 8));
    {
        // The failed client is destroyed before the fault is cleared and a new client runs against
        // the same device.
        BootloaderClient client(device, target);
        EXPECT_THROW(client.writeFirmware(image, nullptr), BootloaderError);
    }

    device.faults().stallWriteAt.reset();
    BootloaderClient client(device, target);
    client.writeFirmware(image, nullptr);

    // A complete image shows the stall left the boot loader able to take a full new run.
    EXPECT_EQ(device.flash(), expectedMemory(image, target.applicationBytes));
}

} // namespace
