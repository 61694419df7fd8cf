/*
 * A combo box that mirrors PortList. showPorts refills the items only when their texts differ from
 * the list and selects the list's current index. It also sets the placeholder to the port's name
 * or "no port" and widens the box for the longest text. A user's choice goes to choose, which
 * moves the list's index, renames the ComPort and emits portChosen.
 */
#include "ui/port_chooser.h"

#include "app/translate.h"
#include "device/com_port.h"
#include "device/usb_port_list.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOption>

PortChooser::PortChooser(PortList &ports, ComPort &port, QWidget *parent)
    : QComboBox(parent), m_ports(ports), m_port(port)
{
    setMinimumWidth(kMinimumWidth);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The popup list gets its own minimum width, separate from the box's.
    view()->setMinimumWidth(160);
    connect(&m_ports, &PortList::entriesChanged, this, &PortChooser::showPorts);
    connect(&m_ports, &PortList::currentIndexChanged, this, &PortChooser::showPorts);
    // activated fires for user choices only, not for the setCurrentIndex calls in showPorts.
    connect(this, &QComboBox::activated, this, &PortChooser::choose);
}

bool PortChooser::differsFromList() const
{
    // An item-by-item comparison, so a list whose texts are unchanged is not cleared and refilled.
    if (count() != m_ports.entries().size())
        return true;
    for (int i = 0; i < count(); ++i)
        if (itemText(i) != m_ports.entries().at(i))
            return true;
    return false;
}

void PortChooser::showPorts()
{
    // The box's own signals stay quiet while clear, addItems and setCurrentIndex mirror the list.
    const QSignalBlocker quiet(this);
    if (differsFromList()) {
        clear();
        addItems(m_ports.entries());
    }
    // With index -1 nothing is selected, and the placeholder text shows.
    setCurrentIndex(m_ports.currentIndex());
    const QString name = m_port.portName();
    // "no port" appears only when there is neither a port name nor any entry; otherwise the name
    // is used, even when it is empty.
    const QString placeholder =
        name.isEmpty() && m_ports.entries().isEmpty() ? tk::tr("no port") : name;
    setPlaceholderText(placeholder);
    fitWidth(placeholder);
}

void PortChooser::fitWidth(const QString &placeholder)
{
    // Wide enough for the longest name it may show, the placeholder's included.
    const QFontMetrics metrics(font());
    int widest = metrics.horizontalAdvance(placeholder);
    for (const QString &entry : m_ports.entries())
        widest = std::max(widest, metrics.horizontalAdvance(entry));
    QStyleOptionComboBox option;
    option.initFrom(this);
    // The style adds the frame, arrow and margins to the text's size.
    const QSize needed = style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                   QSize(widest, metrics.height()), this);
    setMinimumWidth(std::max(kMinimumWidth, needed.width()));
}

void PortChooser::choose(int index)
{
    // The index moves first, so currentText is the chosen entry when it reaches the port.
    m_ports.setCurrentIndex(index);
    m_port.setPortName(m_ports.currentText());
    Q_EMIT portChosen();
}
