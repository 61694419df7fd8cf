#include "ui/window_translator.h"

#include "app/translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

namespace
{

constexpr const char *kExcluded = "tkNoTranslation";
constexpr const char *kSources = "tkEnglishSources";

// One text slot of an object: how to read it and how to write it.
struct TextSlot {
    QString key;
    QString (*get)(QObject *, int);
    void (*set)(QObject *, int, const QString &);
    int index;
};

template <typename T> T *as(QObject *o)
{
    return qobject_cast<T *>(o);
}

QList<TextSlot> slotsOf(QObject *o)
{
    QList<TextSlot> result;
    if (auto *w = as<QWidget>(o)) {
        if (w->isWindow())
            result.append(
                {"windowTitle", [](QObject *x, int) { return as<QWidget>(x)->windowTitle(); },
                 [](QObject *x, int, const QString &t) { as<QWidget>(x)->setWindowTitle(t); }, 0});
        result.append({"toolTip", [](QObject *x, int) { return as<QWidget>(x)->toolTip(); },
                       [](QObject *x, int, const QString &t) { as<QWidget>(x)->setToolTip(t); },
                       0});
        result.append({"statusTip", [](QObject *x, int) { return as<QWidget>(x)->statusTip(); },
                       [](QObject *x, int, const QString &t) { as<QWidget>(x)->setStatusTip(t); },
                       0});
        // What a screen reader says for a control that shows no text of its own.
        result.append(
            {"accessibleName", [](QObject *x, int) { return as<QWidget>(x)->accessibleName(); },
             [](QObject *x, int, const QString &t) { as<QWidget>(x)->setAccessibleName(t); }, 0});
        result.append(
            {"accessibleDescription",
             [](QObject *x, int) { return as<QWidget>(x)->accessibleDescription(); },
             [](QObject *x, int, const QString &t) { as<QWidget>(x)->setAccessibleDescription(t); },
             0});
    }
    if (as<QLabel>(o))
        result.append({"text", [](QObject *x, int) { return as<QLabel>(x)->text(); },
                       [](QObject *x, int, const QString &t) { as<QLabel>(x)->setText(t); }, 0});
    if (as<QAbstractButton>(o))
        result.append(
            {"text", [](QObject *x, int) { return as<QAbstractButton>(x)->text(); },
             [](QObject *x, int, const QString &t) { as<QAbstractButton>(x)->setText(t); }, 0});
    if (as<QGroupBox>(o))
        result.append({"title", [](QObject *x, int) { return as<QGroupBox>(x)->title(); },
                       [](QObject *x, int, const QString &t) { as<QGroupBox>(x)->setTitle(t); },
                       0});
    if (as<QLineEdit>(o))
        result.append(
            {"placeholder", [](QObject *x, int) { return as<QLineEdit>(x)->placeholderText(); },
             [](QObject *x, int, const QString &t) { as<QLineEdit>(x)->setPlaceholderText(t); },
             0});
    if (auto *a = as<QAction>(o)) {
        result.append({"text", [](QObject *x, int) { return as<QAction>(x)->text(); },
                       [](QObject *x, int, const QString &t) { as<QAction>(x)->setText(t); }, 0});
        if (a->toolTip() != a->text())
            result.append(
                {"actionToolTip", [](QObject *x, int) { return as<QAction>(x)->toolTip(); },
                 [](QObject *x, int, const QString &t) { as<QAction>(x)->setToolTip(t); }, 0});
    }
    if (auto *c = as<QComboBox>(o))
        for (int i = 0; i < c->count(); ++i)
            result.append(
                {QStringLiteral("item%1").arg(i),
                 [](QObject *x, int n) { return as<QComboBox>(x)->itemText(n); },
                 [](QObject *x, int n, const QString &t) { as<QComboBox>(x)->setItemText(n, t); },
                 i});
    if (auto *tabs = as<QTabWidget>(o))
        for (int i = 0; i < tabs->count(); ++i)
            result.append(
                {QStringLiteral("tab%1").arg(i),
                 [](QObject *x, int n) { return as<QTabWidget>(x)->tabText(n); },
                 [](QObject *x, int n, const QString &t) { as<QTabWidget>(x)->setTabText(n, t); },
                 i});
    // A tab widget's own bar is handled through the tab widget.
    if (auto *bar = as<QTabBar>(o); bar && !as<QTabWidget>(bar->parent()))
        for (int i = 0; i < bar->count(); ++i)
            result.append(
                {QStringLiteral("bartab%1").arg(i),
                 [](QObject *x, int n) { return as<QTabBar>(x)->tabText(n); },
                 [](QObject *x, int n, const QString &t) { as<QTabBar>(x)->setTabText(n, t); }, i});
    if (auto *table = as<QTableWidget>(o))
        for (int i = 0; i < table->columnCount(); ++i)
            if (table->horizontalHeaderItem(i))
                result.append({QStringLiteral("header%1").arg(i),
                               [](QObject *x, int n) {
                                   return as<QTableWidget>(x)->horizontalHeaderItem(n)->text();
                               },
                               [](QObject *x, int n, const QString &t) {
                                   if (auto *item = as<QTableWidget>(x)->horizontalHeaderItem(n))
                                       item->setText(t);
                               },
                               i});
    return result;
}

template <typename Visit> void forEachTranslatable(QObject *o, const Visit &visit)
{
    if (o->property(kExcluded).toBool())
        return;
    visit(o);
    for (QObject *child : o->children())
        forEachTranslatable(child, visit);
}

} // namespace

void excludeFromTranslation(QObject *object)
{
    object->setProperty(kExcluded, true);
}

void translateWindow(QWidget *window)
{
    forEachTranslatable(window, [](QObject *o) {
        QVariantHash sources = o->property(kSources).toHash();
        for (const TextSlot &slot : slotsOf(o)) {
            const QString text = slot.get(o, slot.index);
            if (text.isEmpty() || sources.contains(slot.key))
                continue;
            sources.insert(slot.key, text);
            slot.set(o, slot.index, tk::tr(text));
        }
        if (!sources.isEmpty())
            o->setProperty(kSources, sources);
    });
}

QStringList translatedSources(QWidget *window)
{
    QStringList texts;
    forEachTranslatable(window, [&texts](QObject *o) {
        for (const QVariant &source : o->property(kSources).toHash())
            texts << source.toString();
    });
    return texts;
}

void retranslateWindow(QWidget *window)
{
    forEachTranslatable(window, [](QObject *o) {
        const QVariantHash sources = o->property(kSources).toHash();
        if (sources.isEmpty())
            return;
        for (const TextSlot &slot : slotsOf(o)) {
            const auto it = sources.find(slot.key);
            if (it != sources.end())
                slot.set(o, slot.index, tk::tr(it->toString()));
        }
    });
}
