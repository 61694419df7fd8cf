/*
 * Builds the firmware update dialog, ties FlashingSequence's report to its labels, progress bar
 * and start action, and drives the sequence from the buttons and the close box. Each showing
 * queues onShown. That either runs a pending boot-loader recovery, or asks the sequence to prepare
 * and then arms startDelayTimer or opens the file chooser. Starting, retrying and recovering go
 * through runReported, which turns a TkError into an error report and carries out a close that
 * closeEvent had put off. showPhase swaps Close, Abort, Retry and the progress bar by phase, and
 * showBanner sets the banner's text and colour.
 */
#include "ui/flashing_window.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "ui/firmware_chooser.h"
#include "ui/flash_log_view.h"
#include "ui/message_boxes.h"
#include "ui/window_translator.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

// m_sequence is built from m_catalogue, which works because m_catalogue is declared before it in
// the class and so is initialised first.
FlashingWindow::FlashingWindow(FlashingHooks &hooks, ConfigStore &config,
                               const QString &firmwareFolder, DialogService &dialogs,
                               QWidget *mainWindow)
    : QDialog(mainWindow), m_hooks(hooks), m_catalogue(config, firmwareFolder),
      m_sequence(m_catalogue, hooks), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FlashingWindow"));
    setWindowTitle(QStringLiteral("Update Firmware"));
    buildControls();
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
    // Must follow buildControls: the connections target the labels, progress bar and action that
    // it creates.
    bindSequence();
    startDelayTimer.setInterval(kBeforeFlashMs);
    connect(&startDelayTimer, &QTimer::timeout, this, &FlashingWindow::startAfterDelay);
    // Called last, once every control and its text exists.
    translateWindow(this);
}

FlashingWindow::~FlashingWindow() = default;

void FlashingWindow::buildControls()
{
    bannerLabel = new QLabel(this);
    bannerLabel->setObjectName(QStringLiteral("bannerLabel"));
    bannerLabel->setWordWrap(true);
    bannerLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Filelabel = new QLabel(QStringLiteral("      "), this);
    Filelabel->setObjectName(QStringLiteral("Filelabel"));

    ProcessLabel = new QLabel(QStringLiteral("Waiting"), this);
    ProcessLabel->setObjectName(QStringLiteral("ProcessLabel"));

    // The outcome and its advice: the part of the window that takes any extra room.
    OutcomeLabel = new QLabel(this);
    OutcomeLabel->setObjectName(QStringLiteral("OutcomeLabel"));
    OutcomeLabel->setWordWrap(true);
    OutcomeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OutcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OutcomeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    flashProgress = new QProgressBar(this);
    flashProgress->setObjectName(QStringLiteral("flashProgress"));
    // Uses the same scale as the values that the report's progressChanged sends straight to
    // setValue.
    flashProgress->setRange(0, FlashingReport::kProgressMax);
    flashProgress->setValue(0);
    flashProgress->setTextVisible(false);

    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // In a QDialog an auto-default button becomes the default when it has focus, so Enter would
    // press it; with this off, Enter closes, aborts or retries nothing.
    CloseButton->setAutoDefault(false);
    connect(CloseButton, &QPushButton::clicked, this, &FlashingWindow::closeWindow);

    // In the place of "&Close" while the update runs.
    AbortButton = new QPushButton(QStringLiteral("&Abort"), this);
    AbortButton->setObjectName(QStringLiteral("AbortButton"));
    AbortButton->setAutoDefault(false);
    AbortButton->hide();
    connect(AbortButton, &QPushButton::clicked, this, &FlashingWindow::abortUpdate);

    // In the place of the progress bar once a device was left in its boot loader.
    RetryButton = new QPushButton(QStringLiteral("&Retry"), this);
    RetryButton->setObjectName(QStringLiteral("RetryButton"));
    RetryButton->setAutoDefault(false);
    RetryButton->hide();
    connect(RetryButton, &QPushButton::clicked, this, &FlashingWindow::retry);
    // One common width, so the buttons that take each other's place keep the row steady.
    for (QPushButton *button : {CloseButton, AbortButton, RetryButton})
        button->setMinimumWidth(kButtonMinimumWidth);

    startUpdateAction = new QAction(QStringLiteral("Start update"), this);
    startUpdateAction->setObjectName(QStringLiteral("startUpdateAction"));
    // Stays disabled until the report's startEnabledChanged enables it; triggering it starts the
    // update without waiting for the timer.
    startUpdateAction->setEnabled(false);
    addAction(startUpdateAction);
    connect(startUpdateAction, &QAction::triggered, this, &FlashingWindow::startUpdate);
    arrangeControls();
}

void FlashingWindow::arrangeControls()
{
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    // Stretch 1: the bar takes whatever width the buttons leave.
    bottom->addWidget(flashProgress, 1);
    bottom->addStretch(); // keeps the buttons right when the progress bar gives way to Retry
    bottom->addWidget(RetryButton);
    bottom->addWidget(AbortButton);
    bottom->addWidget(CloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(14);
    layout->addWidget(bannerLabel);
    layout->addWidget(Filelabel);
    layout->addWidget(ProcessLabel);
    // Stretch 1 puts any extra height into the outcome text.
    layout->addWidget(OutcomeLabel, 1);
    layout->addLayout(bottom);
}

void FlashingWindow::bindSequence()
{
    // The report's texts and progress go straight to the widget setters; the banner and the log go
    // through lambdas because they need more than the sent value.
    connect(&m_sequence.report(), &FlashingReport::processLabelChanged, ProcessLabel,
            &QLabel::setText);
    connect(&m_sequence.report(), &FlashingReport::filelabelChanged, Filelabel, &QLabel::setText);
    connect(&m_sequence.report(), &FlashingReport::progressChanged, flashProgress,
            &QProgressBar::setValue);
    connect(&m_sequence.report(), &FlashingReport::startEnabledChanged, startUpdateAction,
            &QAction::setEnabled);
    connect(&m_sequence.report(), &FlashingReport::outcomeChanged, OutcomeLabel, &QLabel::setText);
    connect(&m_sequence, &FlashingSequence::phaseChanged, this, &FlashingWindow::showPhase);
    // The banner depends on both the warning and the phase, so a new warning redraws it for the
    // current phase.
    connect(&m_sequence.report(), &FlashingReport::warningChanged, this,
            [this] { showBanner(m_sequence.phase()); });
    connect(&m_sequence.report(), &FlashingReport::monitorTextChanged, this,
            [this](const QString &text) {
                // builtFlashLogView is a QPointer: while no monitor is set, or after it was
                // deleted, the text is dropped.
                if (builtFlashLogView)
                    builtFlashLogView->setLog(text);
            });
}

void FlashingWindow::showEvent(QShowEvent *event)
{
    // Centres the dialog on its owner's frame, the main window it was built with.
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
    // After the window is on screen, so the file chooser opens over it.
    QMetaObject::invokeMethod(this, &FlashingWindow::onShown, Qt::QueuedConnection);
}

void FlashingWindow::hideEvent(QHideEvent *event)
{
    // An armed start belongs to this showing only: no update behind a closed window.
    startDelayTimer.stop();
    QDialog::hideEvent(event);
}

void FlashingWindow::onShown()
{
    // The queued call may arrive after the window was hidden again; then nothing is prepared or
    // armed.
    if (!isVisible())
        return;
    if (builtFlashLogView)
        builtFlashLogView->logText->show();
    // The message keeps its Windows line break "\n\r"; a label would show the "\r".
    showBanner(m_sequence.phase());
    // std::exchange takes the stored recovery and clears m_recovery, so it runs for this showing
    // only; the next showing prepares normally. A recovery takes the place of prepare, hence the
    // return.
    if (const auto recovery = std::exchange(m_recovery, std::nullopt)) {
        runReported([&] {
            m_sequence.recover(recovery->kind, recovery->image, recovery->controller,
                               recovery->lastKnown, recovery->busPath);
        });
        return;
    }
    // Idle leaves the window waiting; Armed starts the timer, so startAfterDelay runs after
    // kBeforeFlashMs (1000 ms); ChooseImage asks for a file first.
    switch (m_sequence.prepare()) {
    case FlashingSequence::Preparation::Idle:
        break;
    case FlashingSequence::Preparation::Armed:
        startDelayTimer.start();
        break;
    case FlashingSequence::Preparation::ChooseImage:
        chooseImage();
        break;
    }
}

void FlashingWindow::chooseImage()
{
    QString chosen;
    // The chooser is built only once from chooserSource; if the QPointer has gone null because it
    // was deleted, the next call asks again. With neither available, chosen stays empty and
    // setChosenImage decides about it.
    if (!builtFirmwareChooser && chooserSource)
        builtFirmwareChooser = chooserSource();
    if (builtFirmwareChooser) {
        // Set before every exec, so the chooser lists the catalogue's folder for the device kind
        // at that moment.
        builtFirmwareChooser->setSource(m_catalogue.folder(), m_hooks.device().deviceKind);
        // exec runs a nested event loop until the chooser closes, and this window can be closed in
        // the meantime.
        builtFirmwareChooser->exec();
        chosen = builtFirmwareChooser->chosenImage();
    }
    // Closed meanwhile (the device was removed): nothing to arm.
    if (!isVisible())
        return;
    // The timer is armed only when the sequence accepts the choice.
    if (m_sequence.setChosenImage(chosen))
        startDelayTimer.start();
}

void FlashingWindow::startAfterDelay()
{
    // startDelayTimer is not single-shot, so without this stop it would call startUpdate again
    // every second.
    startDelayTimer.stop();
    startUpdate();
}

void FlashingWindow::startUpdate()
{
    runReported([this] { m_sequence.startUpdate(); });
}

void FlashingWindow::retry()
{
    runReported([this] { m_sequence.retry(); });
}

void FlashingWindow::finishInBootloader(DeviceKind kind, const QString &image,
                                        Microcontroller controller, const DeviceVersion &lastKnown,
                                        const QString &busPath)
{
    // exec shows the window modally; its showEvent queues onShown, which consumes m_recovery. exec
    // returns when the window closes.
    m_recovery = Recovery{kind, image, controller, lastKnown, busPath};
    exec();
}

// Only TkError is caught here; any other exception passes on to the caller.
void FlashingWindow::runReported(const std::function<void()> &part)
{
    try {
        part();
    } catch (const TkError &error) {
        showErrorReport(m_dialogs, error.message());
    }
    // A close put off by closeEvent while the part ran is done now; close() goes through
    // closeEvent again, which checks once more whether the sequence still runs.
    if (std::exchange(m_closePending, false))
        close();
}

void FlashingWindow::showPhase(FlashingSequence::Phase phase)
{
    using Phase = FlashingSequence::Phase;
    const bool running = m_sequence.running();
    // Close is disabled as well as hidden, so nothing can reach closeWindow while the update runs.
    CloseButton->setEnabled(!running);
    CloseButton->setVisible(!running);
    AbortButton->setVisible(running);
    AbortButton->setEnabled(m_sequence.abortAvailable());
    // In Stranded, Retry takes the progress bar's place; the stretch in the bottom row keeps the
    // buttons at the right.
    RetryButton->setVisible(phase == Phase::Stranded);
    flashProgress->setVisible(phase != Phase::Stranded);
    showBanner(phase);
}

void FlashingWindow::showBanner(FlashingSequence::Phase phase)
{
    using Phase = FlashingSequence::Phase;
    // The default is the report's warning in red. For example, Succeeded replaces it with dark
    // green text, Refused and Aborted use the palette's normal text colour, and a Writing phase
    // that can still be aborted keeps the warning.
    QString text = m_sequence.report().warning();
    QColor colour = Qt::red;
    switch (phase) {
    case Phase::Writing:
        if (!m_sequence.abortAvailable())
            text = tk::tr("Writing the firmware. This cannot be interrupted: do not "
                          "disconnect the device.");
        break;
    case Phase::Succeeded:
        text = tk::tr("The update has ended. The device may be disconnected.");
        colour = Qt::darkGreen;
        break;
    case Phase::Refused:
    case Phase::Aborted:
        text = tk::tr("Nothing was written.");
        colour = palette().color(QPalette::WindowText);
        break;
    case Phase::Stranded:
        text = tk::tr("The device waits in its boot loader: keep it connected and finish the "
                      "update.");
        break;
    default:
        break;
    }
    // The message keeps its Windows line break "\n\r"; a label would show the "\r".
    bannerLabel->setText(text.remove(QLatin1Char('\r')));
    // The colour is set on the label's own palette copy, so only the banner changes.
    QPalette banner = bannerLabel->palette();
    banner.setColor(QPalette::WindowText, colour);
    bannerLabel->setPalette(banner);
}

bool FlashingWindow::stopWriteAfterAsking()
{
    const int answer = m_dialogs.showMessage(
        MessageKind::Confirmation,
        tk::tr("Stop the update? The transfer under way is finished first. The device then "
               "stays in its boot loader, without a firmware it could start, until the update "
               "is finished (Retry)."),
        mbYes | mbNo, MessagePlacement::CentredOnActiveWindow);
    // The write may have ended while the question was open.
    if (answer != mbYes || m_sequence.phase() != FlashingSequence::Phase::Writing)
        return false;
    m_sequence.abortUpdate();
    return true;
}

void FlashingWindow::closeWindow()
{
    // The monitor has no parent, so closing this dialog does not close it as well.
    if (builtFlashLogView)
        builtFlashLogView->close();
    close();
}

void FlashingWindow::abortUpdate()
{
    // During a write the user is asked first and the answer is not used here; in any other phase
    // the abort is immediate.
    if (m_sequence.phase() == FlashingSequence::Phase::Writing)
        stopWriteAfterAsking();
    else
        m_sequence.abortUpdate();
}

void FlashingWindow::closeWhenIdle()
{
    // The device leaves for its boot loader, and comes back, in the course of an update.
    if (m_sequence.phase() == FlashingSequence::Phase::Idle)
        close();
}

void FlashingWindow::closeEvent(QCloseEvent *event)
{
    // Outside a write, closing marks the close as pending and aborts. During a write that cannot
    // be interrupted, it only marks it pending and lets the write end. During an interruptible
    // write, the close is pending only if the user agrees to stop it. A second close while one is
    // pending does nothing. runReported performs the pending close.
    if (m_sequence.running()) {
        // The close box while the update runs: abort where that is still possible (a write
        // only when the user agrees), and close once it has ended.
        event->ignore();
        if (m_closePending)
            return;
        if (m_sequence.phase() != FlashingSequence::Phase::Writing) {
            m_closePending = true;
            m_sequence.abortUpdate();
        } else if (!m_sequence.writeInterruptible() || stopWriteAfterAsking()) {
            m_closePending = true;
        }
        return;
    }
    // Not running: an ordinary close.
    QDialog::closeEvent(event);
}

void FlashingWindow::reject()
{
    // Escape calls reject; while the update runs it is ignored, and otherwise the dialog is
    // rejected as usual.
    if (!m_sequence.running())
        QDialog::reject();
}
