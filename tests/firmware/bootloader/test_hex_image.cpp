// Intel HEX files read into memory for the built-in client: addresses above 64 KiB from
// extended linear and segment records, later records over earlier ones, and invalid files
// refused with the validation's reason.
#include "app/tk_error.h"
#include "firmware/intel_hex.h"
#include "hex_writer.h"

#include <gtest/gtest.h>

namespace
{

// The image's bytes from address 0 to its end, 0xFF where it has none.
QByteArray memoryOf(const MemoryImage &image)
{
    QByteArray memory(qsizetype(image.end() + 15) / 16 * 16, '\xFF');
    for (const MemoryBlock &block : image.pageBlocks(16, 16))
        memory.replace(block.address, block.bytes.size(), block.bytes);
    return memory.first(qsizetype(image.end()));
}

TEST(HexImage, ExtendedLinearAddresses_PlaceTheDataAbove64KiB)
{
    const QByteArray low(40, '\x11');
    const QByteArray across(0x30, '\x22');
    const MemoryImage image = readIntelHex(intelHexText({{0x0000, low}, {0xFFE8, across}}));

    const QByteArray memory = memoryOf(image);
    ASSERT_EQ(image.end(), 0xFFE8u + 0x30);
    EXPECT_EQ(memory.first(40), low);
    EXPECT_EQ(memory.sliced(40, 0xFFE8 - 40), QByteArray(0xFFE8 - 40, '\xFF'));
    EXPECT_EQ(memory.sliced(0xFFE8), across);
}

TEST(HexImage, SegmentAddressAndOverlap_LaterRecordsWin)
{
    // :02000002 1000 -> base 0x10000; then 2 bytes at 0x0004 over 4 bytes written before.
    const QByteArray text = intelHexRecord(2, 0, QByteArrayView("\x10\x00", 2)) +
                            intelHexRecord(0, 0x0002, QByteArrayView("\xAA\xBB\xCC\xDD", 4)) +
                            intelHexRecord(0, 0x0004, QByteArrayView("\x01\x02", 2)) +
                            intelHexRecord(1, 0, {});
    const QByteArray memory = memoryOf(readIntelHex(text));

    ASSERT_EQ(memory.size(), 0x10006);
    EXPECT_EQ(memory.sliced(0x10002), QByteArray("\xAA\xBB\x01\x02", 4));
}

TEST(HexImage, InvalidText_RefusedWithTheReason)
{
    try {
        readIntelHex(":0100000041BE\n"); // no end record
        FAIL() << "read";
    } catch (const TkError &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("end record"))) << error.what();
    }
}

} // namespace
