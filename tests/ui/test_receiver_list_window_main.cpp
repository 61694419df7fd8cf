// The receiver's list in the main window, against the simulated receiver: read when the
// receiver page is shown, shown in both grids, and written back from the list editor with
// a backup of what the receiver held.
#include "app/code_page.h"
#include "app/dialog_service.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "recording_dialogs.h"
#include "ui/list_coordinator.h"
#include "ui/main_window.h"
#include "ui/receiver_list_window.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

QByteArray id(int first)
{
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes.append(char(first + i));
    return bytes;
}

class ReceiverListWindowTest : public ::testing::Test
{
protected:
    ReceiverListWindowTest()
    {
        // The variable is set before the window is built, so the backup folder the test reads at
        // the end lies inside the temporary folder.
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toUtf8());
        // The three records are given in this order, and both grids are expected to list them in
        // the same order: Kitchen, Hall, Garage.
        m_sim.setRecords({tksim::DeviceSimulator::makeRecord(id(0x01), "Kitchen"),
                          tksim::DeviceSimulator::makeRecord(id(0x20), "Hall"),
                          tksim::DeviceSimulator::makeRecord(id(0xF0), "Garage")});
        auto port = std::make_unique<QtComPort>();
        // start() returns the name of the simulator's port, so the port is already aimed at the
        // simulator when the window takes ownership of it.
        port->setPortName(m_sim.start());
        m_form = std::make_unique<MainWindow>(MainWindowSetup{
            m_dir.filePath("Config.ini"), m_dir.path(), &m_dialogs, std::move(port)});
    }
    ~ReceiverListWindowTest() override { qunsetenv("TKMOBIL_SHARED_DOCUMENTS"); }

    // Opening the port identifies the receiver, which shows its page, which reads the list.
    void connectReceiver()
    {
        // ASSERT_EQ inside a void helper ends only the helper, not the calling test, so a test
        // that goes on after a failed connect reports its own failures too.
        m_form->port().open();
        ASSERT_EQ(m_form->findChild<QStackedWidget *>("devicePages")->currentWidget()->objectName(),
                  "receiverPage");
    }

    // Every cell in the column must hold an item; an empty cell would be dereferenced as null.
    static QStringList column(const QTableWidget &grid, int col)
    {
        QStringList texts;
        for (int row = 0; row < grid.rowCount(); ++row)
            texts << grid.item(row, col)->text();
        return texts;
    }

    // Members are destroyed in reverse order, so the window goes first, before the dialogs and the
    // simulator it uses, and the folder goes last.
    QTemporaryDir m_dir;
    tksim::DeviceSimulator m_sim{deRX8};
    RecordingDialogs m_dialogs{mbYes};
    std::unique_ptr<MainWindow> m_form;
};

} // namespace

TEST_F(ReceiverListWindowTest, ReceiverPage_ShowsTheListReadInBothGrids)
{
    connectReceiver();
    const auto *page = m_form->findChild<QTableWidget *>("transmitterGrid");
    EXPECT_EQ(column(*page, 0), (QStringList{"Kitchen", "Hall", "Garage"}));
    EXPECT_TRUE(page->isColumnHidden(1));
    EXPECT_EQ(page->horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(m_form->findChild<QLabel *>("transmitterCountLabel")->text(), "Count: 3");

    const QTableWidget &editor = *m_form->lists().receiverListWindow().transmitterGrid;
    EXPECT_EQ(column(editor, 0), (QStringList{"Kitchen", "Hall", "Garage"}));
    // The ten bytes are written as hex in groups of 5, 2, 2 and 1. For id(0x01) that gives 01..05,
    // 06 07, 08 09 and 0A.
    EXPECT_EQ(column(editor, 1), (QStringList{"0102030405:0607:0809:0A", "2021222324:2526:2728:29",
                                              "F0F1F2F3F4:F5F6:F7F8:F9"}));
    for (int row = 0; row < editor.rowCount(); ++row)
        EXPECT_EQ(editor.item(row, 1)->foreground().color(), QColor(128, 128, 128));
}

TEST_F(ReceiverListWindowTest, ManageList_EditsAndWritesBackWithABackup)
{
    connectReceiver();
    ReceiverListWindow &editor = m_form->lists().receiverListWindow();
    // Clearing here means the byte count awaited further down counts only what the write sends.
    m_sim.clearReceived();
    // The enable rules run while the program waits.
    QEventLoop idle;
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    bool shown = false;
    bool closed = false;
    // This is queued before the trigger. Triggering the action opens the editor modally, and this
    // callback then runs inside the editor's own loop while it is showing.
    QTimer::singleShot(0, &editor, [&] {
        shown = editor.isVisible() && editor.isModal();
        QString name = QStringLiteral("Cellar");
        // The checks below expect the third entry, Garage, to be renamed Cellar.
        editor.validateTransmitterCell(0, 3, name);
        editor.saveToReceiverAction->trigger();
        editor.close();
        closed = !editor.isVisible();
        editor.done(QDialog::Rejected); // never leave the test waiting
    });
    m_form->findChild<QAction *>("manageListAction")->trigger();

    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.shown.join('\n').toStdString();
    // This waits up to 3000 ms for 103 bytes written to the simulator.
    ASSERT_TRUE(m_sim.waitForReceived(4 + 3 * 33, 3000));
    QThread::msleep(100);
    const QList<QByteArray> records = m_sim.records();
    ASSERT_EQ(records.size(), 3);
    // The name follows the ten id bytes. Comparing seven bytes also checks the zero byte right
    // after "Cellar".
    EXPECT_EQ(records.at(2).mid(10, 7), QByteArray("Cellar\0", 7));
    EXPECT_EQ(column(*m_form->findChild<QTableWidget *>("transmitterGrid"), 0),
              (QStringList{"Kitchen", "Hall", "Cellar"}));

    // The backup holds the list as the receiver had it.
    const QDir backups(m_dir.path() + "/TKMobil Rarevavuzuve/TransmitterLists/Backups");
    const QStringList files = backups.entryList({"*.json"}, QDir::Files);
    // A single write makes exactly one backup.
    ASSERT_EQ(files.size(), 1);
    QFile backup(backups.filePath(files.at(0)));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray text = backup.readAll();
    // The backup is taken before the write, so it holds Garage and not Cellar.
    EXPECT_TRUE(text.contains("\"Garage\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("Cellar"));
}
