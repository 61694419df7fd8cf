/*
 * Plays a serial device on a pseudo-terminal. start opens the pty master, keeps the slave open in
 * raw mode and runs a thread that polls the master and an eventfd. Bytes that arrive are paced at
 * wire speed, logged in m_received and gathered into frames that begin with '*'. A complete frame
 * updates the state in applyCommand, replyTo builds the answer, and sendReply applies the
 * command's fault before sendPaced writes it. Other threads reach the state only under m_mutex.
 * stop joins the thread before the descriptors are closed, while "*U" and the hang-up faults close
 * the line from the thread itself and end it.
 */
#include "device_simulator.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace tksim
{
namespace
{

using Clock = std::chrono::steady_clock;

// A frame that stops arriving halfway is dropped after this pause, as the firmware does.
constexpr auto kFrameIdleLimit = std::chrono::milliseconds(1000);

// Kinds other than the three named get the generic text.
QByteArray defaultIdentification(DeviceKind kind)
{
    switch (kind) {
    case deTX8:
        return "Tarvesk Mobil TX8 Transmitter";
    case deRX8:
        return "Tarvesk Mobil RX8 Receiver";
    case deRepeater8:
        return "Tarvesk Mobil Repeater RP8";
    default:
        return "Tarvesk Mobil";
    }
}

// Payload bytes that follow a command's two bytes, known once `frame` holds them.
int payloadSize(const QByteArray &frame)
{
    // Called only once the frame holds its command letter. For "*s" the first two payload bytes
    // are the record count and the record size, so only two are known until both have arrived.
    // Count 3 and size 33 give 2 + 99 = 101 payload bytes, a 103-byte frame. The uint8_t casts
    // keep bytes of 128 and above from turning negative.
    switch (frame.at(1)) {
    case '{':
        return 2;
    case 'u':
        return 4;
    case 's':
        if (frame.size() < 4)
            return 2;
        return 2 + std::uint8_t(frame.at(2)) * std::uint8_t(frame.at(3));
    default:
        return 0;
    }
}

// Setting the descriptor to -1 lets closeLine and a later stop both call this without closing a
// reused descriptor number again.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

DeviceSimulator::DeviceSimulator(DeviceKind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_identification(defaultIdentification(kind))
{
}

DeviceSimulator::~DeviceSimulator()
{
    // The thread uses this object, so it must be joined before the members are destroyed.
    stop();
}

QString DeviceSimulator::start()
{
    // A restart drops the previous pty and thread first, and each start hands out a new slave
    // path.
    stop();
    // Close-on-exec: a program the tests start must not inherit the line and keep it
    // alive after the device hung up.
    m_masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_masterFd < 0 || ::grantpt(m_masterFd) != 0 || ::unlockpt(m_masterFd) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    QString path = QString::fromLocal8Bit(::ptsname(m_masterFd));
    // Holding the slave open keeps the master from seeing a hang-up each time the program
    // closes its port; raw mode keeps the line discipline from echoing the replies.
    m_slaveFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (m_slaveFd < 0 || ::tcgetattr(m_slaveFd, &raw) != 0)
        throw std::runtime_error("cannot open the pseudo-terminal's slave");
    ::cfmakeraw(&raw);
    raw.c_cflag |= HUPCL; // as a serial port's line starts, unlike a pty's
    ::tcsetattr(m_slaveFd, TCSANOW, &raw);
    // The eventfd wakes the poll for stop and injectBytes at once, without waiting out the 100 ms
    // timeout.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        std::lock_guard lock(m_mutex);
        m_portPath = path;
        m_pendingInjection.clear();
    }
    // m_frame is touched without the mutex because only the thread uses it, and no thread runs
    // here.
    m_frame.clear();
    m_running = true;
    m_thread = std::thread([this] { run(m_masterFd, m_wakeFd); });
    return path;
}

void DeviceSimulator::stop()
{
    if (m_thread.joinable()) {
        // The flag is cleared before the eventfd is written, so the woken loop sees it at its next
        // check.
        m_running = false;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    closeFd(m_masterFd);
    closeFd(m_slaveFd);
    closeFd(m_wakeFd);
    // Also covers a thread that already ended through closeLine, where joinable was still true.
    m_running = false;
}

bool DeviceSimulator::running() const
{
    return m_running;
}

bool DeviceSimulator::hangsUpOnClose() const
{
    // On a pty master the line settings read are those of the slave, the program's side.
    termios tio{};
    // Throws once the pty is closed, after stop or after "*U" or a hang-up fault.
    if (m_masterFd < 0 || ::tcgetattr(m_masterFd, &tio) != 0)
        throw std::runtime_error("the line settings cannot be read");
    return (tio.c_cflag & HUPCL) != 0;
}

QString DeviceSimulator::portPath() const
{
    std::lock_guard lock(m_mutex);
    return m_portPath;
}

QString DeviceSimulator::restartApplication(const QByteArray &versionLine)
{
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_versionLine = versionLine;
        // Forced "0000" replies are reset, so the restarted application reports its new version on
        // its first "*V".
        m_versionZeroTimes = 0;
    }
    return start();
}

void DeviceSimulator::setIdentification(const QByteArray &text)
{
    std::lock_guard lock(m_mutex);
    m_identification = text;
}

QByteArray DeviceSimulator::identification() const
{
    std::lock_guard lock(m_mutex);
    return m_identification;
}

void DeviceSimulator::setVersionLine(const QByteArray &line)
{
    std::lock_guard lock(m_mutex);
    m_versionLine = line;
}

QByteArray DeviceSimulator::versionLine() const
{
    std::lock_guard lock(m_mutex);
    return m_versionLine;
}

void DeviceSimulator::setVersionZeroTimes(int times)
{
    std::lock_guard lock(m_mutex);
    m_versionZeroTimes = times;
}

void DeviceSimulator::setInfrared(std::uint8_t code, std::uint8_t enable)
{
    std::lock_guard lock(m_mutex);
    m_irCode = code;
    m_irEnable = enable;
}

std::uint8_t DeviceSimulator::infraredCode() const
{
    std::lock_guard lock(m_mutex);
    return m_irCode;
}

std::uint8_t DeviceSimulator::infraredEnable() const
{
    std::lock_guard lock(m_mutex);
    return m_irEnable;
}

std::uint32_t DeviceSimulator::clockValue() const
{
    std::lock_guard lock(m_mutex);
    return m_clock;
}

void DeviceSimulator::setRecords(const QList<QByteArray> &records)
{
    std::lock_guard lock(m_mutex);
    m_records = records;
}

QList<QByteArray> DeviceSimulator::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

void DeviceSimulator::setTransmitterCount(int count)
{
    QList<QByteArray> records;
    for (int i = 1; i <= count; ++i) {
        QByteArray identifier(10, '\0');
        for (int b = 0; b < 10; ++b)
            identifier[b] = char((i * 37 + b * 11) & 0xFF);
        records << makeRecord(identifier, "Transmitter " + QByteArray::number(i));
    }
    setRecords(records);
}

QByteArray DeviceSimulator::makeRecord(const QByteArray &identifier10, const QByteArray &name)
{
    // The identifier and name are cut or zero-padded to 10 and 16 bytes; bytes 26 to 32 stay zero.
    QByteArray record(kRecordSize, '\0');
    record.replace(0, 10, identifier10.left(10).leftJustified(10, '\0'));
    record.replace(10, 16, name.left(16).leftJustified(16, '\0'));
    return record;
}

int DeviceSimulator::resetCount() const
{
    std::lock_guard lock(m_mutex);
    return m_resetCount;
}

void DeviceSimulator::setFault(char command, FaultSpec fault)
{
    std::lock_guard lock(m_mutex);
    // Only one fault is kept per letter, so a later call replaces the earlier one.
    m_faults[command] = fault;
}

void DeviceSimulator::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void DeviceSimulator::injectBytes(const QByteArray &bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // Bytes queued before start are discarded, because start clears this buffer.
        m_pendingInjection += bytes;
    }
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(m_wakeFd, &one, sizeof one);
    }
}

QByteArray DeviceSimulator::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void DeviceSimulator::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

bool DeviceSimulator::waitForReceived(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the mutex, and run notifies after each append. A count
    // already reached returns at once.
    return m_receivedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return m_received.size() >= count; });
}

void DeviceSimulator::run(int masterFd, int wakeFd)
{
    auto lastByteAt = Clock::now();
    while (m_running) {
        // While the device is not reading, the master is not polled for input, so the program's
        // bytes wait in the pty. The loop still wakes for injections and every 100 ms.
        const short masterEvents = m_reading ? POLLIN : 0;
        pollfd fds[2] = {{masterFd, masterEvents, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto ignored = ::read(wakeFd, &count, sizeof count);
            QByteArray injection;
            {
                std::lock_guard lock(m_mutex);
                injection.swap(m_pendingInjection);
            }
            // Injected bytes go out before any reading; if the line is gone or stop was called,
            // the thread ends.
            if (!injection.isEmpty() && !sendPaced(injection))
                return;
        }
        // Checked once per turn of the loop, so a stalled half frame is dropped somewhat after one
        // second.
        if (!m_frame.isEmpty() && Clock::now() - lastByteAt > kFrameIdleLimit)
            m_frame.clear();
        if (!(fds[0].revents & POLLIN))
            continue;
        // A small buffer and the wire's time per read: what the program sends stays in
        // its output queue as long as it would on a real line.
        char buffer[32];
        const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        lastByteAt = Clock::now();
        // Each read costs the wire's time: a full 32-byte read sleeps 32 * 1 000 000 / 11520 =
        // 2777 µs.
        std::this_thread::sleep_for(std::chrono::microseconds(n * 1'000'000 / kWireBytesPerSecond));
        {
            std::lock_guard lock(m_mutex);
            m_received.append(buffer, n);
        }
        m_receivedChanged.notify_all();
        // When a byte closes the line, the rest of the buffer is dropped with it.
        for (ssize_t i = 0; i < n; ++i) {
            if (!handleByte(buffer[i]))
                return; // the line is gone
        }
    }
}

bool DeviceSimulator::handleByte(char byte)
{
    // Bytes before a '*' are ignored, so the reader resynchronises on the next frame head.
    if (m_frame.isEmpty()) {
        if (byte == '*')
            m_frame.append(byte);
        return true;
    }
    m_frame.append(byte);
    // The count includes the '*' and the letter. The check starts from the second byte, so any
    // bytes value up to 2 closes the line as soon as the letter arrives.
    if (const FaultSpec fault = faultFor(m_frame.at(1));
        fault.kind == Fault::Unplugged && m_frame.size() >= fault.bytes) {
        closeLine();
        return false;
    }
    // For "*s" the required size grows once the count and record size are in, so the frame
    // completes only with all records.
    if (m_frame.size() < 2 + payloadSize(m_frame))
        return true;
    const char command = m_frame.at(1);
    const QByteArray payload = m_frame.mid(2);
    m_frame.clear();
    if (command == 'U') {
        const FaultSpec fault = faultFor('U');
        if (fault.kind == Fault::Silent)
            return true; // the device does not take the command and runs on
        // The device restarts into its boot loader: its serial port disappears (late with
        // a gap).
        for (const auto end = Clock::now() + std::chrono::milliseconds(fault.gapMs);
             fault.kind == Fault::Gap && m_running && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        closeLine();
        Q_EMIT firmwareUpdateRequested();
        return false;
    }
    // Only "*D", "*V", "*|" and "*r" have replies; the other commands change state and answer with
    // nothing.
    applyCommand(command, payload);
    return sendReply(command, replyTo(command));
}

void DeviceSimulator::applyCommand(char command, const QByteArray &payload)
{
    // The fault is read before the lock is taken, because faultFor locks the same non-recursive
    // mutex.
    const FaultSpec fault = faultFor(command);
    std::lock_guard lock(m_mutex);
    switch (command) {
    case '{':
        if (m_kind == deTX8) {
            m_irCode = std::uint8_t(payload.at(0));
            m_irEnable = std::uint8_t(payload.at(1));
        }
        break;
    case '}':
        // Every kind counts resets, and a transmitter's infrared settings return to the field
        // defaults.
        ++m_resetCount;
        if (m_kind == deTX8) {
            m_irCode = 0x0C;
            m_irEnable = 0x01;
        }
        break;
    case 'u':
        if (m_kind == deRX8) {
            m_clock = 0;
            // The clock arrives least significant byte first: payload 01 02 03 04 gives
            // 0x04030201.
            for (int i = 3; i >= 0; --i)
                m_clock = (m_clock << 8) | std::uint8_t(payload.at(i));
        }
        break;
    case 's':
        if (m_kind == deRX8) {
            // The count byte is not used; records are cut at the record size from what follows,
            // and a size of 0 stores none. With StoresWrongly and bytes 0, a first identifier byte
            // 0x25 is stored as 0x24.
            const int size = std::uint8_t(payload.at(1));
            m_records.clear();
            QByteArray stored = payload.mid(2);
            if (fault.kind == Fault::StoresWrongly && fault.bytes < stored.size())
                stored[fault.bytes] = char(stored.at(fault.bytes) ^ 0x01);
            for (qsizetype at = 0; size > 0 && at + size <= stored.size(); at += size)
                m_records << stored.mid(at, size);
        }
        break;
    default:
        break;
    }
}

DeviceSimulator::Reply DeviceSimulator::replyTo(char command)
{
    std::lock_guard lock(m_mutex);
    const QByteArray head = QByteArray("*") + command;
    switch (command) {
    case 'D':
        return {head + m_identification + '\n', true};
    case 'V':
        if (m_versionZeroTimes > 0) {
            --m_versionZeroTimes;
            return {head + "0000\n", true};
        }
        return {head + m_versionLine + '\n', true};
    case '|':
        // Other kinds give an empty reply, which sendReply treats as silence. Binary replies are
        // not lines, so NoLineFeed leaves them whole.
        if (m_kind != deTX8)
            return {};
        return {head + char(m_irCode) + char(m_irEnable), false};
    case 'r': {
        if (m_kind != deRX8)
            return {};
        QByteArray reply = head + char(m_records.size()) + char(kRecordSize);
        for (const QByteArray &record : m_records)
            reply += record;
        return {reply, false};
    }
    default:
        return {};
    }
}

FaultSpec DeviceSimulator::faultFor(char command) const
{
    std::lock_guard lock(m_mutex);
    // A fault set on the letter itself wins over one set for every command.
    if (auto it = m_faults.find(command); it != m_faults.end())
        return it->second;
    if (auto it = m_faults.find(kAnyCommand); it != m_faults.end())
        return it->second;
    return {};
}

bool DeviceSimulator::sendReply(char command, Reply reply)
{
    // An empty reply returns before any fault is looked up, so reply faults do nothing for
    // commands without a reply.
    if (reply.bytes.isEmpty())
        return true;
    const FaultSpec fault = faultFor(command);
    switch (fault.kind) {
    case Fault::None:
        return sendPaced(reply.bytes);
    case Fault::Silent:
        return true;
    case Fault::WrongHead:
        reply.bytes[1] = '?';
        return sendPaced(reply.bytes);
    case Fault::CutShort:
        // If bytes exceeds the reply's length, left returns the whole reply.
        return sendPaced(reply.bytes.left(fault.bytes));
    case Fault::NoLineFeed:
        if (reply.isLine)
            reply.bytes.chop(1);
        return sendPaced(reply.bytes);
    case Fault::Gap:
        if (!sendPaced(reply.bytes.left(fault.bytes)))
            return false;
        for (const auto end = Clock::now() + std::chrono::milliseconds(fault.gapMs);
             m_running && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sendPaced(reply.bytes.mid(fault.bytes));
    case Fault::HangUp:
        // The send result does not matter, since the line is closed anyway and false ends the
        // thread.
        sendPaced(reply.bytes.left(fault.bytes));
        closeLine();
        return false;
    case Fault::Unplugged:     // the whole frame arrived before the line went
    case Fault::StoresWrongly: // a fault of what is stored, not of the reply
        return sendPaced(reply.bytes);
    }
    return true;
}

// Byte i may leave i / 11520 s after the first. After 1000 µs, 1 + 11 = 12 bytes are due. Once all
// due bytes are written, the thread sleeps until the next byte's time: for sent = 12, that is 1041
// µs after start.
bool DeviceSimulator::sendPaced(const QByteArray &bytes)
{
    // Byte i leaves no earlier than i / 11520 s after the first: the wire's own pace.
    const auto start = Clock::now();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // A stop that clears m_running cuts the reply short and ends the thread.
        if (!m_running)
            return false;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        const qsizetype due = std::min<qsizetype>(
            bytes.size(), 1 + qsizetype(elapsed * kWireBytesPerSecond / 1'000'000));
        if (due > sent) {
            const ssize_t n = ::write(m_masterFd, bytes.constData() + sent, size_t(due - sent));
            if (n > 0) {
                sent += n;
                continue;
            }
            // The master is non-blocking, so EAGAIN only means the pty is full; waiting up to 10
            // ms for room keeps the loop from spinning.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd out{m_masterFd, POLLOUT, 0};
            ::poll(&out, 1, 10); // the program is not reading: wait for room
            continue;
        }
        const auto next = start + std::chrono::microseconds(sent * 1'000'000 / kWireBytesPerSecond);
        std::this_thread::sleep_until(next);
    }
    return true;
}

// Closing both ends makes the program's side see a hang-up. The eventfd stays open for stop to
// close.
void DeviceSimulator::closeLine()
{
    closeFd(m_masterFd);
    closeFd(m_slaveFd);
    m_running = false;
}

} // namespace tksim
