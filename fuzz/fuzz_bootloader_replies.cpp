// The built-in boot-loader client against a boot loader that answers with the fuzzer's
// bytes: the write plan (flash and EEPROM written and read back), then the start, each on
// its own. Every step ends cleanly or with a BootloaderError.
//
// Input: the first byte picks the controller (bit 0). Then, for every transfer in the
// order the client makes it, one byte for how it ends (0 to 6: that UsbStatus, 0 being Ok;
// anything else Ok); an Ok transfer in then takes a length byte and that many bytes of its
// answer (0xFF: as many as were asked for), never more than were asked for. Past the end
// of the input the device has left the bus.
#include "firmware/bootloader/bootloader_client.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace
{

class FuzzedPipe final : public UsbControlPipe
{
public:
    explicit FuzzedPipe(QByteArrayView input) : m_input(input) {}

    UsbStatus controlOut(quint8, quint16, QByteArrayView) override { return ending(); }

    UsbStatus controlIn(quint8, quint16, int length, QByteArray &received) override
    {
        received.clear();
        const UsbStatus status = ending();
        if (status != UsbStatus::Ok)
            return status;
        if (m_at >= m_input.size())
            return UsbStatus::NoDevice;
        const int wanted = quint8(m_input[m_at++]);
        const qsizetype count = std::min<qsizetype>(
            {wanted == 0xFF ? length : std::min(wanted, length), m_input.size() - m_at});
        received = m_input.sliced(m_at, count).toByteArray();
        m_at += count;
        return UsbStatus::Ok;
    }

private:
    UsbStatus ending()
    {
        if (m_at >= m_input.size())
            return UsbStatus::NoDevice;
        const auto byte = quint8(m_input[m_at++]);
        return byte <= quint8(UsbStatus::Failed) ? UsbStatus(byte) : UsbStatus::Ok;
    }

    QByteArrayView m_input;
    qsizetype m_at = 0;
};

// A few bytes at the start and at the end of the memory, and across the 64 KiB page
// boundary where the controller has one.
MemoryImage imageFor(quint32 memoryBytes)
{
    MemoryImage image;
    image.write(0, QByteArray(40, '\x5A'));
    image.write(memoryBytes - 16, QByteArray(16, '\xC3'));
    if (memoryBytes > 0x10000)
        image.write(0xFFF8, QByteArray(16, '\x3C'));
    return image;
}

void step(const std::function<void()> &run)
{
    try {
        run();
    } catch (const BootloaderError &) {
        // the expected end of a step the device did not answer well
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const BootloaderTarget &target =
        *bootloaderTargetNamed(data[0] & 1 ? u"atxmega128A3U" : u"atxmega64A3U");
    static const MemoryImage flash64 = imageFor(0x10000);
    static const MemoryImage flash128 = imageFor(0x20000);
    static const MemoryImage eeprom = imageFor(0x800);
    const MemoryImage &flash = data[0] & 1 ? flash128 : flash64;

    FuzzedPipe pipe(QByteArrayView(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    BootloaderClient client(pipe, target);
    step([&] { client.writeFirmware(flash, &eeprom); });
    step([&] { client.startApplication(); });
    return 0;
}
