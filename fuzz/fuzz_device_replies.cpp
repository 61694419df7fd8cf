// The device side: identification, then the list read, against a device that answers
// with the fuzzer's bytes, on the in-memory port and its virtual clock.
//
// Input: the replies to the commands in the order they are sent, each as one length
// byte and that many bytes; a command past the end of the input gets no reply.
#include "device/connection.h"
#include "lists/receiver_list.h"
#include "support/memory_com_port.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The connection's reconnection timer needs a thread with an event dispatcher.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype at = 0;
    MemoryComPort port;
    port.setResponder([&](const QByteArray &) {
        if (at >= input.size())
            return QByteArray();
        const qsizetype length = std::uint8_t(input.at(at));
        const QByteArray reply = input.mid(at + 1, length);
        at += 1 + length;
        return reply;
    });
    ConnectionHooks hooks;
    DeviceConnection connection(port, hooks);
    port.open();
    if (!port.connected())
        return 0;
    ReceiverList list(port, [&connection] { return connection.deviceKind; });
    ListReadOptions options;
    options.processEvents = [] {}; // no events to serve; the wait costs only virtual time
    const ListReadResult result = list.readList(options);
    if (list.transmitters.count() > 255 ||
        (result != ListReadResult::Read && list.lastRead().has_value()))
        __builtin_trap();
    return 0;
}
