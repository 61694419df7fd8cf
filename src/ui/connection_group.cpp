/*
 * Fills the ribbon's connection group with the port chooser and its label, the open-port lamp, and
 * two labels for the device's identification and version. It keeps those labels in step with the
 * connection's signals. The constructor builds first and binds second, so the labels exist before
 * any signal can reach them. Being parented to the group widget, it lives as long as the group.
 */
#include "ui/connection_group.h"

#include "device/connection.h"
#include "ui/led_lamp.h"
#include "ui/port_chooser.h"
#include "ui/widget_kit.h"
#include "ui/window_translator.h"

#include <QGridLayout>
#include <QLabel>

using widget_kit::named;

ConnectionGroup::ConnectionGroup(QWidget *group, PortList &ports, ComPort &port,
                                 DeviceConnection &connection)
    : QObject(group)
{
    build(group, ports, port);
    bind(connection);
}

void ConnectionGroup::build(QWidget *group, PortList &ports, ComPort &port)
{
    portChooser = named(new PortChooser(ports, port, group), "portChooser");
    // Port names are no texts to translate.
    excludeFromTranslation(portChooser);
    // The & makes Alt+P move focus to the chooser through the buddy set below.
    auto *portLabel = named(new QLabel(QStringLiteral("&Port:"), group), "PortLabel");
    portLabel->setBuddy(portChooser);
    lamp = named(new LedLamp(group), "connectionLamp");
    lamp->setFixedSize(25, 25);
    const QFont bold = widget_kit::designFont(8, true);
    // The device's identification text can be longer than the group is wide.
    identificationLabel = named(new widget_kit::ElidedLabel(group), "identificationLabel");
    identificationLabel->setFont(bold);
    versionLabel = widget_kit::label(group, "connectionVersionLabel", {}, bold);
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(8, 8, 4, 6);
    grid->setHorizontalSpacing(9);
    grid->setVerticalSpacing(2);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(portChooser, 0, 1);
    grid->addWidget(lamp, 0, 2, Qt::AlignLeft);
    // Column 2 takes the spare width, which keeps the lamp just to the right of the chooser.
    grid->setColumnStretch(2, 1);
    // An empty row 1 at least 4 px high separates the port row from the labels.
    grid->setRowMinimumHeight(1, 4);
    // Each label spans all three columns, so the elided label can use the group's full width.
    grid->addWidget(identificationLabel, 2, 0, 1, 3);
    grid->addWidget(versionLabel, 3, 0, 1, 3);
    // The spare height goes to the empty row 4, which keeps the labels at the top.
    grid->setRowStretch(4, 1);
}

void ConnectionGroup::showPortOpen(bool open)
{
    lamp->setLit(open);
}

void ConnectionGroup::bind(DeviceConnection &connection)
{
    // Repaint at once: the identification blocks the event loop while the text grows.
    connect(&connection, &DeviceConnection::deviceLabelChanged, this, [this](const QString &text) {
        identificationLabel->setText(text);
        // The tooltip is refreshed together with the text, so it always matches the label it
        // belongs to.
        identificationLabel->setToolTip(text); // the whole text where the label cuts it
        identificationLabel->repaint();
    });
    connect(&connection, &DeviceConnection::versionLabelChanged, this, [this](const QString &text) {
        versionLabel->setText(text);
        versionLabel->repaint();
    });
}

void ConnectionGroup::retranslate()
{
    // Listing the ports again redraws the chooser's placeholder in the current language; port
    // names stay untranslated, as set in build().
    portChooser->showPorts();
    lamp->retranslate();
}
