#include "cli/firmware_run.h"

#include "app/folders.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_output.h"
#include "cli/device_session.h"
#include "cli/stop_signals.h"
#include "device/com_port.h"
#include "device/usb_hotplug.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace
{

// A word as a POSIX shell reads it back.
QString shellWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    return u'\'' + QString(word).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

} // namespace

FirmwareRun::FirmwareRun(CliContext &cx, DeviceSession &session, UsbHotplug &usb)
    : m_cx(cx), m_session(session), m_catalogue(m_config, firmwareUpdatesFolder()),
      m_sequence(m_catalogue, *this),
      m_discovery(session.connection(), m_ports, *this, PortSources::of(&usb))
{
    m_before = device();
    m_ports.setEntries(PortSources::of(&usb).systemPorts());
    m_discovery.attach(usb);
    session.onIdentified([this](const DeviceVersion &back) {
        m_back = back;
        m_sequence.applicationIdentified(back);
    });
}

FirmwareRun::~FirmwareRun()
{
    m_session.onIdentified({});
}

Microcontroller FirmwareRun::controller() const
{
    return m_session.connection().controller;
}

DeviceVersion FirmwareRun::device() const
{
    const DeviceConnection &c = m_session.connection();
    return {c.deviceKind, c.versionMajor, c.versionMinor};
}

void FirmwareRun::sendUpdateCommand()
{
    writeLastCommandToPort(m_session.port(), "*U");
}

void FirmwareRun::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    if (!busPath.isEmpty())
        m_cx.out().trace(tk::tr("Boot loader %1 at USB port %2.")
                             .arg(controllerTargetName(controller), busPath));
    m_sequence.bootloaderArrived(controller, busPath);
}

void FirmwareRun::bootloaderLeft()
{
    m_sequence.bootloaderLeft();
}

bool FirmwareRun::updateAwaitsBootloader() const
{
    return m_sequence.expectsBootloader();
}

void FirmwareRun::update(const QString &image)
{
    m_image = image;
    run([this] { m_sequence.startUpdate(); });
}

void FirmwareRun::recover(DeviceKind kind, const QString &image, Microcontroller controller,
                          const DeviceVersion &lastKnown, const QString &busPath)
{
    m_image = image;
    m_before = lastKnown;
    run([&] { m_sequence.recover(kind, image, controller, lastKnown, busPath); });
}

void FirmwareRun::run(const std::function<void()> &part)
{
    // From here on: the preparation's labels are no progress.
    Output &out = m_cx.out();
    const auto showProgress = [this, &out] {
        out.progress(m_sequence.report().processLabel(),
                     m_sequence.report().progress() * 100 / FlashingReport::kProgressMax);
    };
    QObject::connect(&m_sequence.report(), &FlashingReport::processLabelChanged, &m_sequence,
                     showProgress);
    QObject::connect(&m_sequence.report(), &FlashingReport::progressChanged, &m_sequence,
                     showProgress);
    QObject::connect(&m_sequence.report(), &FlashingReport::monitorTextChanged, &m_sequence,
                     [&out](const QString &text) { out.trace(text.section(u'\n', -1)); });
    // A device that never shows its boot loader would keep a script waiting for ever.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &m_sequence, [this] {
        if (m_sequence.phase() == FlashingSequence::Phase::WaitingForBootloader)
            m_sequence.abortUpdate();
    });
    giveUp.start(kBootloaderWithinMs);
    // A stop asked for by signal takes effect at the next safe point of the update.
    const StopSignals stop([this](int signal) {
        if (!m_signal)
            m_cx.out().note(tk::tr("%1 received: the update stops at the next safe point.")
                                .arg(StopSignals::name(signal)));
        m_signal = signal;
        m_sequence.abortUpdate();
    });
    try {
        part();
    } catch (const TkError &) {
        // The sequence's phase and outcome say what happened.
    }
    giveUp.stop();
    if (m_sequence.succeeded() && !m_signal)
        waitUntilBack();
    m_cx.out().endProgress();
    report();
}

void FirmwareRun::waitUntilBack()
{
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_back || m_signal)
            loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(20);
    deadline.start(kBackWithinMs);
    if (!m_back)
        loop.exec();
}

Json FirmwareRun::document(const char *outcome) const
{
    const QString port = m_session.portName();
    return {{"outcome", outcome},
            {"port", port.isEmpty() ? Json(nullptr) : Json(jsonText(port))},
            {"kind", jsonText(kindKey(m_before.deviceKind))},
            {"previousVersion", m_before.versionMajor || m_before.versionMinor
                                    ? Json(jsonText(versionText(m_before)))
                                    : Json(nullptr)},
            {"image", jsonText(QFileInfo(m_image).fileName())},
            {"version", m_back ? Json(jsonText(versionText(*m_back))) : Json(nullptr)},
            {"message", jsonText(m_sequence.report().outcome())},
            {"usbPath", m_sequence.bootloader().busPath().isEmpty()
                            ? Json(nullptr)
                            : Json(jsonText(m_sequence.bootloader().busPath()))},
            {"log", jsonText(m_sequence.report().logFilePath())}};
}

QString FirmwareRun::finishCommand() const
{
    QStringList words{
        QStringLiteral("tkmobil-cli"),
        QStringLiteral("firmware"),
        QStringLiteral("recover"),
        QStringLiteral("--kind"),
        kindKey(m_before.deviceKind),
        QStringLiteral("--image"),
        shellWord(m_sequence.imagePath().isEmpty() ? m_image : m_sequence.imagePath())};
    if (!m_sequence.bootloader().busPath().isEmpty())
        words << QStringLiteral("--usb-path") << shellWord(m_sequence.bootloader().busPath());
    words << QStringLiteral("--yes");
    return words.join(u' ');
}

void FirmwareRun::reportStop(int signal) const
{
    using Phase = FlashingSequence::Phase;
    const auto code = ExitCode(StopSignals::exitCodeFor(signal));
    const QString logLine = tk::tr("Update log: %1").arg(m_sequence.report().logFilePath());
    const QString stopped = tk::tr("Stopped by %1.").arg(StopSignals::name(signal));
    Json doc = document("stopped");
    switch (m_sequence.phase()) {
    case Phase::Succeeded:
        throw CliFailure(code,
                         stopped + u' ' +
                             tk::tr("The firmware had been written and started; the device "
                                    "restarts with it.") +
                             u'\n' + logLine,
                         document("done"));
    case Phase::Stranded:
        doc["finishCommand"] = jsonText(finishCommand());
        throw CliFailure(code,
                         stopped + u' ' +
                             tk::tr("The device stays in its boot loader: its first flash page "
                                    "is blank, so it does not start a half-written firmware. To "
                                    "finish the update, keep it connected and run:") +
                             u'\n' + finishCommand() + u'\n' + logLine,
                         doc);
    default:
        throw CliFailure(code, stopped + u' ' + m_sequence.report().outcome() + u'\n' + logLine,
                         doc);
    }
}

void FirmwareRun::report() const
{
    using Phase = FlashingSequence::Phase;
    if (m_signal)
        reportStop(m_signal);
    const QString outcome = m_sequence.report().outcome();
    const QString logLine = tk::tr("Update log: %1").arg(m_sequence.report().logFilePath());
    switch (m_sequence.phase()) {
    case Phase::Succeeded:
        break;
    case Phase::Refused:
        throw CliFailure(ExitCode::Refused, outcome, document("refused"));
    case Phase::Aborted:
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The device did not enter its boot loader within %1 seconds; "
                                "nothing was written. If it does later, run \"tkmobil-cli "
                                "firmware recover\"; otherwise unplug it and plug it in again.")
                                 .arg(kBootloaderWithinMs / 1000) +
                             u'\n' + logLine,
                         document("no-bootloader"));
    case Phase::Stranded: {
        Json doc = document("in-bootloader");
        doc["finishCommand"] = jsonText(finishCommand());
        throw CliFailure(ExitCode::DeviceError,
                         outcome + u'\n' +
                             tk::tr("To finish the update, keep the device connected and run:") +
                             u'\n' + finishCommand() + u'\n' + logLine,
                         doc);
    }
    default:
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The update did not start: the device's controller is unknown."),
                         document("refused"));
    }
    if (m_sequence.startedWithOtherVersion()) {
        throw CliFailure(ExitCode::BadAnswer, outcome + u'\n' + logLine, document("other-version"));
    }
    if (!m_back) {
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The firmware was written and started, but the device was not "
                                "identified again within %1 seconds. Check it with \"tkmobil-cli "
                                "info\".")
                                 .arg(kBackWithinMs / 1000) +
                             u'\n' + logLine,
                         document("not-back"));
    }
    if (m_cx.out().json()) {
        m_cx.out().document(document("done"));
        return;
    }
    m_cx.out().note(outcome);
    m_cx.out().note(logLine);
}
