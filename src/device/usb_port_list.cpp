/*
 * Holds port names and the selected position (-1 for none) without any widget, and signals every
 * change so a view can mirror it. Replacing the entries keeps the selection by exact name, while
 * choosing a position signals only when the position actually changes.
 */
#include "device/usb_port_list.h"

PortList::PortList(QObject *parent) : QObject(parent) {}

QString PortList::currentText() const
{
    return m_currentIndex >= 0 ? m_entries.at(m_currentIndex) : QString();
}

void PortList::setEntries(const QStringList &entries)
{
    const QString selected = currentText();
    m_entries = entries;
    // QStringList's own indexOf matches case-sensitively. A name that the new list lacks yields
    // -1, and an empty selection stays -1.
    m_currentIndex = selected.isEmpty() ? -1 : int(m_entries.indexOf(selected));
    Q_EMIT entriesChanged(m_entries);
    // Both signals fire on every replacement, even when the list or the position is unchanged.
    Q_EMIT currentIndexChanged(m_currentIndex);
}

void PortList::setCurrentIndex(int index)
{
    const int valid = index >= 0 && index < m_entries.size() ? index : -1;
    if (valid == m_currentIndex)
        return;
    m_currentIndex = valid;
    Q_EMIT currentIndexChanged(m_currentIndex);
}

int PortList::indexOf(const QString &name) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (QString::compare(m_entries.at(i), name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
