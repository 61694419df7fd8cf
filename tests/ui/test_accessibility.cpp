// What a screen reader hears: walked through QAccessible as the accessibility bus walks it,
// every showing interactive control of every window and page has a name in the language of
// the window, the lamp names the port's state, and the tables expose their column headers.
#include "every_window.h"
#include "ui/led_lamp.h"

#include <QAccessible>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace
{

bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// The name a screen reader reads: the control's own, or on Linux that of the label it is
// labelled by (a combo box's own name there is its current entry).
QString nameOf(QAccessibleInterface *iface)
{
    QString name = iface->text(QAccessible::Name).trimmed();
    if (name.isEmpty())
        for (const auto &[label, relation] : iface->relations(QAccessible::Label))
            if (label)
                name = label->text(QAccessible::Name).trimmed();
    return name;
}

// Every showing interactive control below iface without a name. Cells of tables and
// lists are their content, not controls of their own.
void collectUnnamed(QAccessibleInterface *iface, const QString &path, QStringList &unnamed)
{
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    QString here = path;
    if (QObject *object = iface->object(); object && !object->objectName().isEmpty())
        here += QLatin1Char('/') + object->objectName();
    if (interactive(role) && nameOf(iface).isEmpty())
        unnamed << QStringLiteral("%1 (role %2)").arg(here).arg(int(role), 0, 16);
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree ||
        role == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), here, unnamed);
}

class Accessibility : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(Accessibility, EveryShowingControl_HasAName)
{
    EveryWindow program(QString::fromLatin1(GetParam()));
    program.visit([](const QString &what, QWidget *window) {
        QStringList unnamed;
        collectUnnamed(QAccessible::queryAccessibleInterface(window), QString(), unnamed);
        EXPECT_TRUE(unnamed.isEmpty()) << what.toStdString() << ":\n"
                                       << unnamed.join(QLatin1Char('\n')).toStdString();
    });
}

// Names set for controls without a text of their own follow the language, the lamp's too.
TEST(AccessibleNames, LanguageSwitch_RenamesControlsAndTheLampSaysItsState)
{
    EveryWindow program(QStringLiteral("de"));
    MainWindow &main = *program.main;
    main.show();
    const auto name = [&main](const char *object) {
        return QAccessible::queryAccessibleInterface(main.findChild<QWidget *>(object))
            ->text(QAccessible::Name);
    };
    EXPECT_EQ(name("connectionLamp"), "Serieller Anschluss geschlossen");
    EXPECT_EQ(name("RibbonInfoButton"), "Info");
    main.chooseEnglish();
    EXPECT_EQ(name("connectionLamp"), "Serial port closed");
    main.findChild<LedLamp *>("connectionLamp")->setLit(true);
    EXPECT_EQ(name("connectionLamp"), "Serial port open");
}

// A screen reader announces the column of each cell.
TEST_P(Accessibility, Tables_ExposeTheirColumnHeaders)
{
    EveryWindow program(QString::fromLatin1(GetParam()));
    program.visit([](const QString &, QWidget *) {});
    ReceiverListWindow &editor = program.main->lists().receiverListWindow();
    editor.show();
    QApplication::processEvents();
    for (QTableWidget *table :
         {editor.transmitterGrid, program.main->findChild<QTableWidget *>("transmitterGrid")}) {
        ASSERT_NE(table, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(table);
        QStringList headers;
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface *child = iface->child(i);
                child && child->role() == QAccessible::ColumnHeader)
                headers << child->text(QAccessible::Name);
        EXPECT_EQ(headers, (QStringList{table->horizontalHeaderItem(0)->text(),
                                        table->horizontalHeaderItem(1)->text()}))
            << table->objectName().toStdString();
        EXPECT_FALSE(headers.value(0).isEmpty());
    }
    editor.hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, Accessibility, ::testing::Values("de", "en"));
