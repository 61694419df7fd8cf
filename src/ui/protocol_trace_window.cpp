/*
 * A dialog that shows a ProtocolTrace as monospace plain text. A timer checks the trace's change
 * counter every kRefreshMs and replaces the whole text only when the counter has moved, then
 * scrolls to the end. Copy and Save call refresh first, so they take the latest lines. Saving
 * writes UTF-8 through QSaveFile and throws TkError on failure.
 */
#include "ui/protocol_trace_window.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "diag/protocol_trace.h"
#include "ui/window_translator.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

ProtocolTraceWindow::ProtocolTraceWindow(const ProtocolTrace &trace, QWidget *parent)
    : QDialog(parent), m_trace(trace), m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("ProtocolTraceWindow"));
    // The title and button texts are set in English, before translateWindow runs at the end of the
    // constructor.
    setWindowTitle(QStringLiteral("Protocol Trace"));
    resize(760, 360);
    m_text->setObjectName(QStringLiteral("TraceText"));
    m_text->setReadOnly(true);
    // No wrapping, so each trace line stays on one row.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *buttons = new QDialogButtonBox(this);
    auto *copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    auto *save = buttons->addButton(QStringLiteral("Save..."), QDialogButtonBox::ActionRole);
    auto *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    copy->setObjectName(QStringLiteral("CopyButton"));
    save->setObjectName(QStringLiteral("SaveButton"));
    connect(copy, &QPushButton::clicked, this, &ProtocolTraceWindow::copyToClipboard);
    connect(save, &QPushButton::clicked, this, &ProtocolTraceWindow::saveTrace);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);

    // Polled rather than signalled: recording a frame must cost the exchange nothing.
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &ProtocolTraceWindow::refresh);
    m_refresh.start();
    // Fills the text before the first tick. m_shownChanges starts with all bits set, so unless the
    // counter holds that value, this first call redraws.
    refresh();
    translateWindow(this);
}

void ProtocolTraceWindow::refresh()
{
    // An unchanged counter redraws nothing, so the scroll position stays where the user left it.
    if (m_trace.changeCount() == m_shownChanges)
        return;
    m_shownChanges = m_trace.changeCount();
    m_text->setPlainText(m_trace.lines().join(QLatin1Char('\n')));
    // After each change the view jumps to the newest line.
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

void ProtocolTraceWindow::copyToClipboard()
{
    refresh();
    QGuiApplication::clipboard()->setText(m_text->toPlainText());
}

void ProtocolTraceWindow::saveTo(const QString &path)
{
    refresh();
    QSaveFile file(path);
    // A newline follows the last line.
    const QByteArray bytes = m_text->toPlainText().toUtf8() + '\n';
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TkError(
            tk::tr("The protocol trace cannot be saved to %1: %2").arg(path, file.errorString()));
}

void ProtocolTraceWindow::saveTrace()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tk::tr("Save protocol trace"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
            QStringLiteral("/tkmobil-trace.txt"),
        tk::tr("Text files (*.txt)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        saveTo(path);
}
