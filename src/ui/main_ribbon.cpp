#include "ui/main_ribbon.h"

#include "ui/connection_group.h"
#include "ui/svg_icon.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

using widget_kit::named;

MainRibbon::MainRibbon(QWidget &window, QObject &shortcutGate, PortList &ports, ComPort &port,
                       DeviceConnection &connection, QWidget *parent)
    : Ribbon(parent)
{
    createActions(window, shortcutGate);
    buildGroups(ports, port, connection);
}

void MainRibbon::createActions(QWidget &window, QObject &shortcutGate)
{
    auto make = [&window, &shortcutGate](const char *name, const char *caption, const char *icon) {
        auto *a = named(new QAction(QString::fromUtf8(caption), &window), name);
        a->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        // The window's shortcuts count only while it is active (the gate swallows the rest).
        a->setShortcutContext(Qt::WindowShortcut);
        a->installEventFilter(&shortcutGate);
        window.addAction(a);
        return a;
    };
    updateDeviceAction = make("updateDeviceAction", "Update Device", "firmware_update");
    manualAction = make("manualAction", "Manual", "manual");
    checkUpdateAction = make("checkUpdateAction", "Check Update", "check_update");
    websiteAction = make("websiteAction", "Orvell Website", "website");
    setClockAction = make("setClockAction", "Set Date+Time", "set_time");
    manageListAction = make("manageListAction", "Transmitter", "transmitter_list");
    manageListAction->setToolTip(QStringLiteral("Manage list of paired transmitters"));
    resetSettingsAction = make("resetSettingsAction", "Reset Settings", "reset_settings");
    firmwareNewsAction = make("firmwareNewsAction", "", "firmware_info");
    connectionCheckAction = make("connectionCheckAction", "Check Connection", "connection_check");
    protocolTraceAction = make("protocolTraceAction", "Protocol Trace", "protocol_trace");
    supportInformationAction =
        make("supportInformationAction", "Save support information\u2026", "support_information");
    updateDeviceAction->setEnabled(false);
    // Keys for every command; they are the same in every language.
    const std::pair<QAction *, QKeySequence> keys[] = {
        {manualAction, QKeySequence(Qt::Key_F1)},
        {updateDeviceAction, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {checkUpdateAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
        {websiteAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {setClockAction, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {manageListAction, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {resetSettingsAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {firmwareNewsAction, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {connectionCheckAction, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {protocolTraceAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {supportInformationAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (const auto &[action, key] : keys)
        action->setShortcut(key);
}

void MainRibbon::buildGroups(PortList &ports, ComPort &port, DeviceConnection &connection)
{

    connectionGroup = new ConnectionGroup(addGroup(QStringLiteral("ConnectionGroup"), 161), ports,
                                          port, connection);

    QWidget *commands = addButtonGroup(QStringLiteral("CommandGroup"), 281);
    largeButton(commands, manualAction, 56);
    largeButton(commands, checkUpdateAction, 76);
    languageMenu = named(new QMenu(this), "languageMenu");
    germanAction = named(languageMenu->addAction(QStringLiteral("German")), "germanAction");
    englishAction = named(languageMenu->addAction(QStringLiteral("English")), "englishAction");
    germanAction->setCheckable(true);
    englishAction->setCheckable(true);
    auto *language = named(new QToolButton(commands), "LanguageButton");
    language->setText(QStringLiteral("Language"));
    language->setIcon(svgIcon(QStringLiteral(":/icons/language.svg")));
    language->setMenu(languageMenu);
    language->setPopupMode(QToolButton::InstantPopup);
    makeLarge(language, commands, 62);
    largeButton(commands, websiteAction, 82);

    // Long captions take two lines (the catalogue breaks them), so the ribbon keeps to
    // the window's design width in both languages.
    QWidget *support = addButtonGroup(QStringLiteral("SupportGroup"), 0);
    largeButton(support, connectionCheckAction, 100);
    largeButton(support, protocolTraceAction, 100);
    largeButton(support, supportInformationAction, 100);
}
