#include "firmware/builtin_writer.h"

#include "app/translate.h"
#include "firmware/bootloader_pipe.h"
#include "firmware/firmware_log.h"
#include "firmware/intel_hex.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <memory>
#include <optional>

namespace
{

// Progress continues the step's line at each quarter, so a long write gives a few numbers,
// not a flood of lines.
constexpr int kProgressMarks = 4;

struct ProgressLine {
    int marks = 0;
};

} // namespace

BuiltinWriter::BuiltinWriter(QString note, PipeOpener opener, QObject *parent)
    : FirmwareWriter(parent), m_note(std::move(note)),
      m_open(opener ? std::move(opener) : PipeOpener(openBootloaderPipe))
{
}

QString BuiltinWriter::description() const
{
    return QStringLiteral("built-in boot-loader client (") + m_note + QLatin1Char(')');
}

bool BuiltinWriter::writeFirmware(Microcontroller controller, const QString &image,
                                  const QString &eeprom)
{
    const MemoryImage flash = readIntelHexFile(image);
    std::optional<MemoryImage> eepromImage;
    if (!eeprom.isEmpty())
        eepromImage = readIntelHexFile(eeprom);
    m_stop = false;
    return run(controller, [&](BootloaderClient &client) {
        client.writeFirmware(flash, eepromImage ? &*eepromImage : nullptr);
    });
}

bool BuiltinWriter::startApplication(Microcontroller controller)
{
    return run(controller, [](BootloaderClient &client) { client.startApplication(); });
}

bool BuiltinWriter::run(Microcontroller controller, const Steps &steps)
{
    m_noDevice = false;
    m_stopped = false;
    m_failure.clear();
    const BootloaderTarget *target = bootloaderTargetNamed(controllerTargetName(controller));
    if (!target) {
        m_noDevice = true;
        m_failure = tk::tr("No boot loader is known for this device's controller.");
        Q_EMIT output(m_failure, true);
        return false;
    }
    std::optional<BootloaderError> failure;
    const QString busPath = this->busPath();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            const std::unique_ptr<UsbControlPipe> pipe = m_open(*target, busPath);
            BootloaderClient client(*pipe, *target, progressReporter(),
                                    [this] { return m_stop.load(); });
            steps(client);
        } catch (const BootloaderError &error) {
            failure = error;
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    // The worker's last pieces are queued; they belong before the outcome.
    QCoreApplication::sendPostedEvents(this);
    if (!failure)
        return true;
    qCWarning(lcFirmware).noquote() << failure->message();
    m_stopped = failure->stopped();
    m_noDevice =
        failure->step() == BootloaderStep::Open || failure->usbStatus() == UsbStatus::NoDevice;
    m_failure = failure->message();
    Q_EMIT output(m_failure, true);
    return false;
}

BootloaderProgress BuiltinWriter::progressReporter()
{
    auto line = std::make_shared<ProgressLine>();
    BootloaderProgress progress;
    progress.stepStarted = [this, line](BootloaderStep step) {
        line->marks = 0;
        const QString text = bootloaderStepText(step);
        post([this, text] {
            Q_EMIT stepStarted(text);
            Q_EMIT output(text, true);
        });
    };
    progress.bytesDone = [this, line](qint64 done, qint64 total) {
        post([this, done, total] { Q_EMIT progressed(done, total); });
        if (total <= 0 || done * kProgressMarks < total * (line->marks + 1))
            return;
        const QString separator = line->marks == 0 ? QStringLiteral(": ") : QStringLiteral(", ");
        line->marks = int(done * kProgressMarks / total);
        const QString text =
            separator +
            (done == total ? tk::tr("%1 of %2 bytes").arg(done).arg(total) : QString::number(done));
        post([this, text] { Q_EMIT output(text, false); });
    };
    return progress;
}

void BuiltinWriter::post(const std::function<void()> &emitter)
{
    // From the worker thread, queued behind its earlier pieces; the step's caller handles
    // them while it waits.
    QMetaObject::invokeMethod(this, emitter, Qt::QueuedConnection);
}
