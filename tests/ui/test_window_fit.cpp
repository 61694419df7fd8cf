// Nothing cut: in every window and page, in German and in English, with the faces the
// package depends on, the text of each showing label, button, check box, radio button, tab,
// frame title and combo box fits in the room the widget has for it.
#include "every_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// The text as drawn: a mnemonic's "&" takes no room, "&&" is one "&".
QString shown(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Width and height the text needs on one line per line break.
QSize needed(const QFontMetrics &metrics, const QString &text)
{
    return metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text)
        .size();
}

// Where a widget's text would not fit: "what: text (needs W x H, has W x H)", or empty.
QString cutOf(QWidget *w)
{
    const QFontMetrics metrics = w->fontMetrics();
    QString text;
    QRect room;
    QSize extra; // beside the text: an icon
    QStyle *style = w->style();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->property("tkElidesOnPurpose").toBool() || label->text().isEmpty() ||
            Qt::mightBeRichText(label->text()))
            return {};
        text = label->buddy() ? shown(label->text()) : label->text();
        room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                              -label->margin());
        if (label->wordWrap()) {
            const QRect wrapped =
                metrics.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
            const bool wordTooWide = [&] {
                for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
                    if (metrics.horizontalAdvance(word) > room.width())
                        return true;
                return false;
            }();
            if (wrapped.height() <= room.height() && !wordTooWide)
                return {};
            return QStringLiteral("wrapped label \"%1\" (needs %2 high, has %3)")
                .arg(text)
                .arg(wrapped.height())
                .arg(room.height());
        }
    } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->text().isEmpty())
            return {};
        QStyleOptionToolButton option;
        option.initFrom(tool);
        // The style's padding around what the button shows.
        const QSize padding =
            style->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(0, 0), tool);
        text = shown(tool->text());
        room = QRect(QPoint(), tool->size() - padding);
        if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            room.setHeight(room.height() - tool->iconSize().height() - 4);
        else if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            extra = {tool->iconSize().width() + 4, 0};
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        text = shown(button->text());
        room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (!button->icon().isNull())
            extra = {button->iconSize().width() + 4, 0};
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        text = shown(check->text());
        room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        text = shown(radio->text());
        room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // Our own buttons (the firmware badge) draw their text over the whole widget.
        text = button->text();
        room = button->contentsRect();
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        // The title sits on the frame's top line, inside its corners.
        text = group->title();
        room = QRect(0, 0, group->width() - 16, group->height());
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        text = combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
        room = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                     combo);
    } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QStyleOptionTab option;
            option.initFrom(tabs);
            option.rect = tabs->tabRect(i);
            option.text = tabs->tabText(i);
            const QRect tabRoom = style->subElementRect(QStyle::SE_TabBarTabText, &option, tabs);
            const QSize need = needed(metrics, shown(tabs->tabText(i)));
            if (need.width() > tabRoom.width())
                return QStringLiteral("tab \"%1\" (needs %2, has %3)")
                    .arg(tabs->tabText(i))
                    .arg(need.width())
                    .arg(tabRoom.width());
        }
        return {};
    } else {
        return {};
    }
    if (text.isEmpty())
        return {};
    const QSize need = needed(metrics, text) + extra;
    if (need.width() <= room.width() && need.height() <= room.height())
        return {};
    return QStringLiteral("%1 \"%2\" (needs %3 x %4, has %5 x %6)")
        .arg(QString::fromLatin1(w->metaObject()->className()), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

QStringList cutTexts(QWidget *window)
{
    QStringList cut;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        if (!w->isVisible() || w->window() != window)
            continue;
        const QString problem = cutOf(w);
        if (!problem.isEmpty())
            cut << w->objectName() + QLatin1String(": ") + problem;
    }
    return cut;
}

class WindowFit : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(WindowFit, EveryWindowAndPage_ShowsItsTextsWhole)
{
    EveryWindow program(QString::fromLatin1(GetParam()));
    // The faces the package depends on stand in for the design's: without them the sizes
    // measured here say nothing about the user's screen.
    EXPECT_EQ(QFontInfo(uiFont(QStringLiteral("Segoe UI"), 9)).family(), "Liberation Sans")
        << "install fonts-liberation2 (scripts/deps.sh)";
    int windows = 0;
    program.visit([&windows](const QString &what, QWidget *window) {
        ++windows;
        const QStringList cut = cutTexts(window);
        EXPECT_TRUE(cut.isEmpty()) << what.toStdString() << ":\n"
                                   << cut.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_GE(windows, 10);
}

// Larger than its design, the main window gives its room to the page area and the
// receiver's grid, the list editor to its grid, the flashing window to its outcome; buttons
// keep their size.
TEST_P(WindowFit, EnlargedWindows_GiveTheirRoomToTablesNotButtons)
{
    EveryWindow program(QString::fromLatin1(GetParam()));
    program.visit([](const QString &, QWidget *) {});
    MainWindow &main = *program.main;
    main.show();
    program.showPage(deRX8);

    auto *grid = main.findChild<QWidget *>("transmitterGrid");
    auto *button = main.findChild<QWidget *>("ManageListButton");
    ASSERT_TRUE(grid && button);
    const QSize gridBefore = grid->size();
    const QSize buttonBefore = button->size();
    main.resize(main.size() + QSize(300, 200));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GE(grid->width(), gridBefore.width() + 250);
    EXPECT_GE(grid->height(), gridBefore.height() + 180);
    EXPECT_EQ(button->size(), buttonBefore);

    ReceiverListWindow &editor = main.lists().receiverListWindow();
    editor.show();
    QApplication::processEvents();
    const QSize editorGrid = editor.transmitterGrid->size();
    auto *close = editor.findChild<QWidget *>("CloseButton");
    const QSize closeBefore = close->size();
    editor.resize(editor.size() + QSize(200, 150));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(editor.transmitterGrid->size(), editorGrid + QSize(200, 150));
    EXPECT_EQ(close->size(), closeBefore);
    editor.hide();

    FlashingWindow &flashing = program.windows->flashingWindow();
    flashing.show();
    QApplication::processEvents();
    const QSize outcome = flashing.OutcomeLabel->size();
    const QSize progress = flashing.flashProgress->size();
    const QSize flashingClose = flashing.CloseButton->size();
    flashing.resize(flashing.size() + QSize(200, 150));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // At least: a wider banner may need a line less.
    EXPECT_EQ(flashing.OutcomeLabel->width(), outcome.width() + 200);
    EXPECT_GE(flashing.OutcomeLabel->height(), outcome.height() + 150);
    EXPECT_EQ(flashing.flashProgress->size(), progress + QSize(200, 0));
    EXPECT_EQ(flashing.CloseButton->size(), flashingClose);
    // A push button of the style's height, not a block beside the progress bar.
    EXPECT_EQ(flashingClose.height(), flashing.CloseButton->sizeHint().height());
    flashing.hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowFit, ::testing::Values("de", "en"));
