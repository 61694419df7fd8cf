// The windows by keyboard alone: Tab walks the controls in reading order and leaves the
// grids, Ctrl+S in the list editor saves to a file (never to the receiver), Esc closes it.
#include "every_window.h"

#include <QFileDialog>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// The object names Tab reaches from the first control, once round the window.
QStringList tabChain(QWidget *window, QWidget *first)
{
    QApplication::setActiveWindow(window);
    first->setFocus(Qt::TabFocusReason);
    QStringList chain;
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || (i > 0 && focus == first))
            break;
        chain << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return chain;
}

} // namespace

TEST(Keyboard, ReceiverPage_TabFollowsReadingOrderAndLeavesTheGrid)
{
    EveryWindow program(QStringLiteral("en"));
    MainWindow &main = *program.main;
    main.show();
    program.showPage(deRX8);
    const QStringList chain = tabChain(&main, main.findChild<QWidget *>("portChooser"));
    // The port, the ribbon's commands, then the page from top left to bottom right; a
    // disabled button (no newer firmware, say) takes no focus.
    QStringList expected;
    for (const char *name : {"portChooser", "UpdateDeviceButton", "SetDateTimeButton",
                             "receiverResetButton", "transmitterGrid", "ManageListButton"})
        if (main.findChild<QWidget *>(name)->isEnabled())
            expected << QString::fromLatin1(name);
    ASSERT_TRUE(expected.contains("transmitterGrid") && expected.contains("receiverResetButton"));
    QStringList reached;
    for (const QString &name : chain)
        if (expected.contains(name))
            reached << name;
    EXPECT_EQ(reached, expected) << chain.join(' ').toStdString();
    // Tab left the grid: the chain went on round the window.
    EXPECT_NE(chain.last(), "transmitterGrid");
    // Shift+Tab goes back out of the grid too.
    auto *grid = main.findChild<QTableWidget *>("transmitterGrid");
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "receiverResetButton");
}

TEST(Keyboard, ListEditor_TabLeavesTheGridCtrlSSavesToAFileEscCloses)
{
    EveryWindow program(QStringLiteral("en"));
    MainWindow &main = *program.main;
    ReceiverListWindow &editor = main.lists().receiverListWindow();
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.transmitterGrid->setFocus(Qt::TabFocusReason);
    editor.transmitterGrid->setCurrentCell(0, 0);
    QTest::keyClick(editor.transmitterGrid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "SaveToReceiverButton");

    // The save dialog opens (and is cancelled); nothing goes to the receiver.
    QString asked;
    QTimer::singleShot(0, [&asked] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            asked = dialog->acceptMode() == QFileDialog::AcceptSave ? "save" : "open";
            dialog->reject();
        }
    });
    QTest::keyClick(&editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, "save");
    EXPECT_TRUE(static_cast<MemoryComPort &>(main.port()).written().isEmpty());

    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
}
