// The live protocol trace: the trace's lines in a read-only text that follows new frames,
// with Copy (to the clipboard) and Save. Like the flash monitor it is a technical log and
// keeps its lines untranslated; only its title and buttons are translated.
#pragma once

#include <QDialog>
#include <QTimer>

class ProtocolTrace;
class QPlainTextEdit;

class ProtocolTraceWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 250;

    ProtocolTraceWindow(const ProtocolTrace &trace, QWidget *parent = nullptr);

    QPlainTextEdit *text() const { return m_text; }
    // Shows what the trace holds now.
    void refresh();
    void copyToClipboard();
    // Throws TkError when the file cannot be written.
    void saveTo(const QString &path);

private:
    void saveTrace();

    const ProtocolTrace &m_trace;
    QPlainTextEdit *m_text;
    QTimer m_refresh;
    quint64 m_shownChanges = ~quint64(0);
};
