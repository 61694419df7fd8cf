// The main window's port list portChooser without the widget: its entries and the selected
// position. Discovery replaces the entries and selects; the window mirrors both into its
// combo box and calls connectToChosenPort only when the user picks an entry, never on the
// model's own changes.
#pragma once

#include <QObject>
#include <QStringList>

class PortList : public QObject
{
    Q_OBJECT

public:
    explicit PortList(QObject *parent = nullptr);

    const QStringList &entries() const { return m_entries; }
    int currentIndex() const { return m_currentIndex; }
    // The selected entry; empty when nothing is selected.
    QString currentText() const;

    // Replaces the entries. The selection stays on the entry of the same name when the new
    // list still holds it, else nothing is selected.
    void setEntries(const QStringList &entries);
    // -1 (or any position outside the list) selects nothing.
    void setCurrentIndex(int index);
    // Position of the entry equal to name without regard to case, or -1.
    int indexOf(const QString &name) const;

Q_SIGNALS:
    void entriesChanged(const QStringList &entries);
    void currentIndexChanged(int index);

private:
    QStringList m_entries;
    int m_currentIndex = -1;
};
