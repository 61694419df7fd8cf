/*
 * Shows the web update dialog: a grey header with a painted icon, a white panel holding the
 * program line, the status line and a progress bar, and Start and Close buttons below. The
 * WebUpdateCheck created in the constructor does the checking. The window passes start requests to
 * it and stops it on every close, and setProgramLine, setStatusLine and setProgress update the
 * lines and the bar. Start is visible only after showForManualCheck, and each showing made by the
 * program resets the lines and the bar.
 */
#include "ui/self_update_window.h"

#include "ui/fonts.h"
#include "ui/window_translator.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <limits>

namespace
{

// A globe with a download arrow in front of it.
QPixmap updateIcon()
{
    // The icon is painted at run time onto a transparent 32 x 32 pixmap, matching the size of the
    // header's icon label.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF globe(2.5, 2.5, 25, 25);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 1.5));
    p.setBrush(QColor(0x5b, 0x9b, 0xd5));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xde, 0xeb, 0xf7), 1.2));
    p.drawEllipse(QRectF(9.5, 2.5, 11, 25));
    p.drawLine(QPointF(15, 2.5), QPointF(15, 27.5));
    p.drawLine(QPointF(2.5, 15), QPointF(27.5, 15));
    p.drawLine(QPointF(5, 8.5), QPointF(25, 8.5));
    p.drawLine(QPointF(5, 21.5), QPointF(25, 21.5));

    QPainterPath arrow;
    arrow.moveTo(19, 14);
    arrow.lineTo(26, 14);
    arrow.lineTo(26, 22);
    arrow.lineTo(30.5, 22);
    arrow.lineTo(22.5, 30.5);
    arrow.lineTo(14.5, 22);
    arrow.lineTo(19, 22);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0x37, 0xa0, 0x3c));
    p.drawPath(arrow);
    return pixmap;
}

void fillBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // A plain QWidget does not paint its Window colour unless autoFillBackground is on.
    widget->setAutoFillBackground(true);
}

} // namespace

SelfUpdateWindow::SelfUpdateWindow(DialogService &dialogs, WebUpdateSettings settings,
                                   QWidget *mainWindow)
    : QDialog(mainWindow,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SelfUpdateWindow"));
    setWindowTitle(QStringLiteral("Web-Update"));
    // The font is set on the dialog, so children that set no font of their own inherit it.
    setFont(uiFont(QStringLiteral("Segoe UI"), 8));
    QWidget *header = buildHeader();
    QWidget *panel = buildPanel();

    Startbutton = new QPushButton(QStringLiteral("Start"), this);
    Startbutton->setObjectName(QStringLiteral("Startbutton"));
    Startbutton->setMinimumSize(75, 25);
    Startbutton->setDefault(true);
    // The button stays hidden until showForManualCheck, and onClosed hides it again.
    Startbutton->hide();
    connect(Startbutton, &QPushButton::clicked, this, &SelfUpdateWindow::onStartClicked);

    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setMinimumSize(75, 25);
    BtnClose->setToolTip(QStringLiteral("Close window"));
    connect(BtnClose, &QPushButton::clicked, this, &SelfUpdateWindow::closeWindow);

    // Header, the white panel with the lines and the bar, the buttons at the right below;
    // the design's size is the smallest, longer texts widen or wrap.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch();
    buttons->addWidget(Startbutton);
    buttons->addWidget(BtnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(panel, 1);
    column->addLayout(buttons);
    // The minimum equals the starting size, so the window can grow but never shrink below the
    // design.
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);

    // The check is created after every widget exists and is given this window, the dialog service
    // and the settings. As a child of this window, it is deleted with it.
    m_check = new WebUpdateCheck(*this, dialogs, std::move(settings), this);
    translateWindow(this);
}

QWidget *SelfUpdateWindow::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    header->setFixedHeight(41);
    fillBackground(header, QColor(0x80, 0x80, 0x80));

    auto *icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("HeaderIcon"));
    icon->setFixedSize(32, 32);
    icon->setPixmap(updateIcon());

    auto *title = new QLabel(QStringLiteral("Web Update"), header);
    title->setObjectName(QStringLiteral("HeaderTitle"));
    title->setFont(uiFont(QStringLiteral("Arial"), 12, true));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(9);
    row->addWidget(icon);
    row->addWidget(title, 1);
    return header;
}

QWidget *SelfUpdateWindow::buildPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("WhitePanel"));
    fillBackground(panel, Qt::white);

    // "Web-Updater" is the updater's name and stays as it is in every language.
    programLabel = new QLabel(QStringLiteral("Web-Updater: "), panel);
    programLabel->setObjectName(QStringLiteral("programLabel"));
    programLabel->setWordWrap(true);
    excludeFromTranslation(programLabel);

    statusLabel = new QLabel(panel);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);

    downloadProgress = new QProgressBar(panel);
    downloadProgress->setObjectName(QStringLiteral("downloadProgress"));
    downloadProgress->setFixedSize(233, 17);
    downloadProgress->setTextVisible(false);
    downloadProgress->setValue(0);
    downloadProgress->setAccessibleName(QStringLiteral("Download progress"));

    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 16, 8, 6);
    column->setSpacing(0);
    column->addWidget(programLabel);
    column->addWidget(statusLabel);
    column->addSpacing(9);
    column->addWidget(downloadProgress);
    column->addStretch();
    return panel;
}

void SelfUpdateWindow::checkForProgramUpdate()
{
    m_check->checkForProgramUpdate();
}

void SelfUpdateWindow::showForManualCheck()
{
    Startbutton->show();
    // Start can be pressed only when a server is set up.
    Startbutton->setEnabled(m_check->hasServer());
    showAndRaise();
    // Without a server the check only says so: say it at once.
    if (!m_check->hasServer())
        m_check->checkForProgramUpdate();
}

void SelfUpdateWindow::showEvent(QShowEvent *event)
{
    // The window is centred on its first showing only; later showings keep the position it was
    // left at.
    if (!m_placed)
        centreOverMainWindow();
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only shows made by the program reset the lines and the bar.
    if (!event->spontaneous())
        onShown();
}

void SelfUpdateWindow::reject()
{
    // Every way of closing ends here: Close, the title bar, Escape. A hidden window must
    // not go on downloading behind the user's back.
    m_check->stop();
    // Start is hidden, so any later showing other than showForManualCheck appears without it.
    onClosed();
    QDialog::reject();
}

void SelfUpdateWindow::onShown()
{
    setProgress(0, 0);
    statusLabel->clear();
    // The ": " from construction is dropped until the check sets its own text.
    programLabel->setText(QStringLiteral("Web-Updater"));
}

void SelfUpdateWindow::onClosed()
{
    Startbutton->hide();
}

void SelfUpdateWindow::closeWindow()
{
    close();
}

void SelfUpdateWindow::onStartClicked()
{
    setProgress(0, 0);
    // Start stays disabled while checkOnRequest runs, and the scope guard enables it again when
    // the call returns or throws.
    Startbutton->setEnabled(false);
    const auto enable = qScopeGuard([this] { Startbutton->setEnabled(true); });
    m_check->checkOnRequest();
}

void SelfUpdateWindow::setProgramLine(const QString &text)
{
    programLabel->setText(text);
}

void SelfUpdateWindow::setStatusLine(const QString &text)
{
    statusLabel->setText(text);
    // repaint draws the text at once instead of on the next event loop pass, so it appears even
    // while the caller keeps the loop busy.
    statusLabel->repaint();
}

void SelfUpdateWindow::setProgress(qint64 received, qint64 total)
{
    if (total < 0) {
        // A negative total means the size is unknown, and a 0..0 range shows the bar as busy.
        downloadProgress->setRange(0, 0); // size unknown while the transfer runs: busy
        return;
    }
    // The bar counts in int; very large files are shown in coarser units.
    int shift = 0;
    // Example: a total of 8589934592 (2^33) needs shift 3, which gives a maximum of 1073741824 and
    // divides received by 8.
    while ((total >> shift) > std::numeric_limits<int>::max())
        ++shift;
    // A bar whose maximum is 0 turns into an endless busy animation, which an ended
    // transfer must not leave behind: an empty one stays empty instead.
    downloadProgress->setMaximum(qMax(1, int(total >> shift)));
    // received is clamped to 0..total before the shift, so the value never exceeds the maximum.
    downloadProgress->setValue(int(qBound<qint64>(0, received, total) >> shift));
}

void SelfUpdateWindow::showAndRaise()
{
    show();
    raise();
    activateWindow();
}

void SelfUpdateWindow::centreOverMainWindow()
{
    const QWidget *mainWindow = parentWidget();
    if (!mainWindow)
        return;
    QRect frame = frameGeometry();
    // moveCenter keeps the frame's size and puts its centre on the centre of the main window's
    // frame.
    frame.moveCenter(mainWindow->frameGeometry().center());
    move(frame.topLeft());
    m_placed = true;
}
