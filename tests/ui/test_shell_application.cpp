// The application shell under the offscreen platform: the default error report, the "@"
// line breaks in hints and message boxes centred on the active window. Runs with the
// program's own application object, so it has its own main().
#include "app/tk_error.h"
#include "ui/application.h"
#include "ui/message_boxes.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QHelpEvent>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

// The cast relies on main() having created a TkApplication before any test runs.
TkApplication &app()
{
    return *static_cast<TkApplication *>(QCoreApplication::instance());
}

// This runs a nested event loop for ms milliseconds, so timers queued before the call fire inside
// it.
void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(ShellApplication, UncaughtErrors_ReachTheReportAndTheLoopGoesOn)
{
    QStringList reported;
    // The lambda captures the local list by reference, so the report is reset to null at the end
    // of the test, before that list goes out of scope.
    app().setErrorReport([&](const QString &message) { reported << message; });
    QTimer::singleShot(0, [] { throw TkError(QStringLiteral("The port COM7 cannot be opened.")); });
    QTimer::singleShot(0, [] { throw std::runtime_error("disk full"); });
    bool ranAfter = false;
    // This timer firing after both throws shows that the event loop kept running after the
    // exceptions.
    QTimer::singleShot(5, [&] { ranAfter = true; });
    runEventsFor(50);
    EXPECT_EQ(reported, (QStringList{"The port COM7 cannot be opened.", "disk full"}));
    EXPECT_TRUE(ranAfter);
    app().setErrorReport(nullptr);
}

TEST(ShellApplication, HintWithAt_ShowsOnTwoLines)
{
    QWidget window;
    window.setToolTip(QStringLiteral("Manage list@of paired transmitters"));
    window.resize(200, 100);
    window.show();
    // Sending the help event directly makes the widget show its hint before the check that
    // follows.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), window.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(&window, &help);
    EXPECT_EQ(QToolTip::text(), "Manage list\nof paired transmitters");
    // The hint is hidden so its text doesn't carry over into later tests.
    QToolTip::hideText();
}

TEST(ShellApplication, CentredPosition_HalvesTowardZero)
{
    struct Case {
        QRect outer;
        QSize box;
        QPoint expected;
    };
    // Each half is truncated on its own: x = outer.x + outer.width / 2 - box.width / 2. In the
    // third case that is -300 + 50 - 150 = -400, and for y it is -20 + 25 - 100 = -95.
    const Case cases[] = {
        {{100, 50, 400, 300}, {200, 100}, {200, 150}},
        {{0, 0, 401, 301}, {201, 101}, {100, 100}},      // 200 - 100, 150 - 50
        {{-300, -20, 101, 51}, {300, 200}, {-400, -95}}, // box larger than the window
    };
    for (const Case &c : cases)
        EXPECT_EQ(centredPosition(c.outer, c.box), c.expected) << c.outer.x() << "," << c.outer.y();
}

TEST(ShellApplication, MessageBox_CentresOnTheActiveSecondaryWindow)
{
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 875, 595);
    mainWindow.show();
    QWidget secondary;
    secondary.setGeometry(500, 300, 320, 240);
    secondary.show();
    // The secondary window is made active explicitly, so the box has it as the window to centre
    // on.
    QApplication::setActiveWindow(&secondary);
    ASSERT_EQ(QApplication::activeWindow(), &secondary);

    QPoint boxPosition;
    QSize boxSize;
    // This fires inside the message box's modal loop. Clicking Yes there lets showCenteredMessage
    // return.
    QTimer::singleShot(50, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        boxPosition = box->frameGeometry().topLeft();
        boxSize = box->frameGeometry().size();
        box->button(QMessageBox::Yes)->click();
    });
    const int pressed = showCenteredMessage(QStringLiteral("Install the new version?"),
                                            MessageKind::Confirmation, mbYes | mbNo);
    EXPECT_EQ(pressed, mbYes);
    EXPECT_EQ(boxPosition, centredPosition(secondary.frameGeometry(), boxSize));
    // The two windows are sized and placed so that their centres differ, which makes this check
    // meaningful.
    EXPECT_NE(boxPosition, centredPosition(mainWindow.frameGeometry(), boxSize));
}

// The button for a write whose backup failed is a button of its own, answered as such.
TEST(ShellApplication, MessageBox_WriteWithoutBackupIsItsOwnChoice)
{
    for (const bool withoutBackup : {true, false}) {
        SCOPED_TRACE(withoutBackup);
        QStringList captions;
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton *button : box->buttons())
                captions << button->text();
            // The own button is looked up by its caption, while Cancel is looked up through its
            // standard value.
            QAbstractButton *own =
                box->buttons().value(captions.indexOf(QStringLiteral("Write without backup")));
            ASSERT_NE(own, nullptr);
            (withoutBackup ? own : box->button(QMessageBox::Cancel))->click();
        });
        MessageBoxDialogService dialogs;
        const int pressed = dialogs.showMessage(MessageKind::Warning, QStringLiteral("No backup"),
                                                mbWriteWithoutBackup | mbCancel);
        EXPECT_EQ(pressed, withoutBackup ? mbWriteWithoutBackup : mbCancel);
        // Two buttons mean the two flags add no further buttons.
        EXPECT_EQ(captions.size(), 2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is set before the application is constructed, because Qt picks the platform
    // when the application object is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TkApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
