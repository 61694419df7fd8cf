// The list editor under the offscreen platform, on an in-memory port: the name rules as
// the user types them, deletion, the close question, the write to the receiver and its
// refusals, the clone, list files, layout and translation.
#include "app/code_page.h"
#include "app/dialog_service.h"
#include "app/translate.h"
#include "lists/list_file.h"
#include "lists/receiver_list.h"
#include "support/memory_com_port.h"
#include "ui/receiver_list_window.h"
#include "ui/transmitter_grids.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace
{

// One shown message. buttons holds the mask of button flags that was offered.
struct Message {
    MessageKind kind;
    QString text;
    int buttons;
};

// Records every message and answers from a script (mbOK when the script is empty).
class ScriptedDialogs : public DialogService
{
public:
    // The placement is ignored. Answers are consumed front to back, one per message, and once the
    // script runs out every message is answered with mbOK.
    int showMessage(MessageKind kind, const QString &text, int buttons, MessagePlacement) override
    {
        shown.push_back({kind, text, buttons});
        if (answers.isEmpty())
            return mbOK;
        return answers.takeFirst();
    }
    // Only the texts, in the order shown, so a test can compare them with a QStringList.
    QStringList texts() const
    {
        QStringList result;
        for (const Message &m : shown)
            result << m.text;
        return result;
    }
    std::vector<Message> shown;
    QList<int> answers;
};

class ScriptedFileDialogs : public ListFileDialogs
{
public:
    // Both calls record the folder they were given and return the same scripted name. An empty
    // fileName plays a cancelled dialog.
    QString saveFileName(QWidget *, const QString &folder) override
    {
        folders << folder;
        return fileName;
    }
    QString openFileName(QWidget *, const QString &folder) override
    {
        folders << folder;
        return fileName;
    }
    QString fileName;
    QStringList folders;
};

// The exact English messages of the name rules and of the close question, as the window shows them
// with no catalogue set.
const QString kTooLong = QStringLiteral("The name can only have up to 15 characters!");
const QString kEmpty = QStringLiteral("The name must have at least one character!");
const QString kExists = QStringLiteral("The name already exists!");
const QString kExitQuestion =
    QStringLiteral("You have made changes to the list? Do you want to exit without saving?");
// Three identifiers that open hands out to the entries in turn.
const QByteArray kId1 = "0123456789:ABCD:EF00:FF";
const QByteArray kId2 = "1111111111:2222:3333:44";
const QByteArray kId3 = "AAAAAAAAAA:BBBB:CCCC:DD";

class CallersFormTest : public ::testing::Test
{
protected:
    // Pointing TKMOBIL_SHARED_DOCUMENTS at the temporary folder sends backups and list files
    // there, which backupFolder and the save test rely on. The in-memory port is opened once for
    // the fixture's life.
    CallersFormTest()
    {
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toUtf8());
        m_port.open();
    }
    // Unsets the variable so that it does not leak into later tests in the same process.
    ~CallersFormTest() override { qunsetenv("TKMOBIL_SHARED_DOCUMENTS"); }

    // The editor over a list of these names, as the main window opens it.
    ReceiverListWindow &open(const QList<QByteArray> &names)
    {
        const QByteArray ids[] = {kId1, kId2, kId3};
        int i = 0;
        // i % 3 cycles through the identifiers, so a fourth name gets kId1 again. The names are
        // appended to whatever the list already holds.
        for (const QByteArray &name : names)
            list().append(makeTransmitter(ids[i++ % 3], name));
        ReceiverListWindowSetup setup;
        setup.lists = &m_lists;
        setup.dialogs = &m_dialogs;
        // The callback reads m_form only when it is called, after the window has been built. It
        // fills the main grid, the editor's grid and the count label in one call.
        setup.fillTransmitterGrids = [this](bool inMainWindow, bool inListWindow) {
            fillTransmitterGrids(list(), {&m_mainGrid, m_form->transmitterGrid, &m_count},
                                 inMainWindow, inListWindow);
        };
        setup.mainCaption = [] { return QStringLiteral("Tarvesk Mobil Rarevavuzuve"); };
        setup.receiverOrigin = [] {
            return ListOrigin{"Tarvesk Mobil RX8", "1.27", "ttyACM0", "A1B2C3", "1-1.2"};
        };
        auto files = std::make_unique<ScriptedFileDialogs>();
        m_files = files.get();
        setup.fileDialogs = std::move(files);
        // The window takes ownership of the file dialogs, and m_files remains a non-owning pointer
        // into it so that tests can script names.
        m_form = std::make_unique<ReceiverListWindow>(std::move(setup));
        m_form->show();
        // The grids start empty, so they are filled once after showing to match the list.
        fillTransmitterGrids(list(), {&m_mainGrid, m_form->transmitterGrid, &m_count}, true, true);
        return *m_form;
    }

    TransmitterList &list() { return m_lists.transmitters; }

    // The receiver answers a read with the list as it is now, as if the list had come from
    // it, so that a write has a copy to back up. It stores what a write brings (through
    // m_storing, which may alter it) and answers the read-back with that.
    void readFromReceiver()
    {
        // held and incoming are shared pointers because the responder is copied into the port and
        // must keep its state between calls.
        auto held = std::make_shared<QByteArray>(receiverListPayload(list()));
        auto incoming = std::make_shared<std::optional<QByteArray>>();
        // "*s" starts collecting a write, and every later write until "*r" is appended to it. On
        // "*r", any collected payload goes through m_storing and becomes the held list, and the
        // reply is "*r" followed by the held bytes. A "*r" with nothing collected, as in the first
        // read, returns the list as it was.
        m_port.setResponder([this, held, incoming](const QByteArray &written) {
            if (written == "*s") {
                *incoming = QByteArray();
            } else if (written == "*r") {
                if (*incoming)
                    *held = m_storing(**incoming);
                incoming->reset();
                return "*r" + *held;
            } else if (*incoming) {
                (*incoming)->append(written);
            }
            return QByteArray();
        });
        // A no-op processEvents keeps the read synchronous. The grids are refilled and the port's
        // record is cleared, so later checks see only the bytes that the test itself triggers.
        ASSERT_EQ(m_lists.readList({.processEvents = [] {}}), ListReadResult::Read);
        fillTransmitterGrids(list(), {&m_mainGrid, m_form->transmitterGrid, &m_count}, true, true);
        m_port.clearWritten();
    }
    QString backupFolder() const
    {
        return m_dir.filePath(QStringLiteral("TKMobil Rarevavuzuve/TransmitterLists/Backups"));
    }
    int backups() const
    {
        // Counts only .json files directly in the backup folder, which gives 0 when the folder
        // does not exist.
        return int(QDir(backupFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }
    // By default the receiver stores exactly what was sent. A test replaces this to make the
    // read-back differ.
    std::function<QByteArray(const QByteArray &)> m_storing = [](const QByteArray &sent) {
        return sent;
    };
    QTableWidget &grid() { return *m_form->transmitterGrid; }
    // Texts of column 0, one per row, from top to bottom.
    QStringList gridNames(QTableWidget &g)
    {
        QStringList names;
        for (int row = 0; row < g.rowCount(); ++row)
            names << g.item(row, 0)->text();
        return names;
    }
    QStringList listNames()
    {
        QStringList names;
        for (const auto &entry : list())
            names << fromAnsi(entry->Name);
        return names;
    }

    // Types text into the name cell of grid row `row` (1 = first entry) and presses Enter.
    void type(int row, const QString &text)
    {
        // Selecting the cell and opening its editor puts a QLineEdit inside the viewport, which is
        // where the typed text is set.
        QTableWidgetItem *item = grid().item(row - 1, 0);
        grid().setCurrentItem(item);
        grid().editItem(item);
        auto *edit = grid().viewport()->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        // The editor commits through a queued call.
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    MemoryComPort m_port;
    // ReceiverList reads the device kind through a lambda, so a test can change m_device after the
    // list has been built.
    DeviceKind m_device = deRX8;
    // m_port is declared before m_lists, so it already exists when the list takes a reference to
    // it.
    ReceiverList m_lists{m_port, [this] { return m_device; }};
    ScriptedDialogs m_dialogs;
    ScriptedFileDialogs *m_files = nullptr;
    QTableWidget m_mainGrid{0, 2};
    QLabel m_count;
    // Declared last and so destroyed first, before the lists, the dialogs and the port that the
    // window refers to.
    std::unique_ptr<ReceiverListWindow> m_form;
};

} // namespace

TEST_F(CallersFormTest, TypedNames_FollowTheNameRules)
{
    struct Case {
        const char *what;
        QList<QByteArray> names;
        int row;
        QString typed;
        QStringList messages; // in the order shown; none: accepted
        QString stored;       // the name the entry holds afterwards
    };
    // Names are compared without case: "KITCHEN" is refused against row 2's "Kitchen" but accepted
    // on row 1 itself. Two rules can fire in turn, too long and then taken. A Greek alpha is
    // stored as "?".
    const Case cases[] = {
        {"16 characters", {"Kitchen", "Hall"}, 2, "ABCDEFGHIJKLMNOP", {kTooLong}, "Hall"},
        {"15 characters", {"Kitchen", "Hall"}, 2, "ABCDEFGHIJKLMNO", {}, "ABCDEFGHIJKLMNO"},
        {"empty", {"Kitchen", "Hall"}, 2, "", {kEmpty}, "Hall"},
        {"another row's name", {"Kitchen", "Hall"}, 2, "KITCHEN", {kExists}, "Hall"},
        {"own name in capitals", {"Kitchen", "Hall"}, 1, "KITCHEN", {}, "KITCHEN"},
        {"the header's texts", {"Kitchen", "Hall"}, 1, "Name", {}, "Name"},
        {"too long and taken",
         {"Kitchen", "ABCDEFGHIJKLMNOP"},
         1,
         "abcdefghijklmnop",
         {kTooLong, kExists},
         "Kitchen"},
        // Duplicates that came from a file: the row's own match does not hide the other.
        {"a later duplicate", {"Kitchen", "kitchen"}, 1, "KITCHEN", {kExists}, "Kitchen"},
        {"outside the code page", {"Kitchen"}, 1, QString::fromUtf8("K\u03b1tze"), {}, "K?tze"},
    };
    // Each case clears the messages and the list and opens a new window, so no state from the
    // previous case carries over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.shown.clear();
        list().clear();
        open(c.names);
        type(c.row, c.typed);

        EXPECT_EQ(m_dialogs.texts(), c.messages);
        // Changed must be set exactly when no message was shown. The stored name is checked in the
        // list, in the editor's grid and in the main grid.
        const bool accepted = c.messages.isEmpty();
        EXPECT_EQ(m_form->Changed, accepted);
        EXPECT_EQ(fromAnsi(list().at(c.row - 1).Name), c.stored);
        EXPECT_EQ(grid().item(c.row - 1, 0)->text(), c.stored);
        EXPECT_EQ(m_mainGrid.item(c.row - 1, 0)->text(), c.stored);
    }
}

// Retyping the name an entry already holds counts as no edit, so even a 16-character name raises
// no message and leaves Changed false.
TEST_F(CallersFormTest, UnchangedName_IsNoChange)
{
    open({"ABCDEFGHIJKLMNOP"}); // 16 characters, as a receiver may send
    type(1, QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_FALSE(m_form->Changed);
}

TEST_F(CallersFormTest, IdentifiersAndHeader_CannotBeEdited)
{
    open({"Kitchen"});
    // The identifier column's items lack the editable flag, so asking the grid to edit one opens
    // no line editor.
    grid().editItem(grid().item(0, 1));
    EXPECT_EQ(grid().viewport()->findChild<QLineEdit *>(), nullptr);
    EXPECT_FALSE(m_form->canEditTransmitterCell(0, 0));
    EXPECT_FALSE(m_form->canEditTransmitterCell(1, 1));
    EXPECT_TRUE(m_form->canEditTransmitterCell(0, 1));
}

TEST_F(CallersFormTest, DeleteSecondOfThree_KeepsOrderAndAsksOnClose)
{
    open({"Kitchen", "Hall", "Garage"});
    grid().setCurrentCell(1, 0);
    // mbYes answers the delete question. The remaining entries keep their order, and the count
    // label follows.
    m_dialogs.answers = {mbYes};
    m_form->deleteTransmitterAction->trigger();

    EXPECT_EQ(m_dialogs.texts(), QStringList{"Delete transmitter?"});
    EXPECT_EQ(m_dialogs.shown.at(0).buttons, mbYes | mbNo);
    EXPECT_EQ(listNames(), (QStringList{"Kitchen", "Garage"}));
    EXPECT_EQ(gridNames(grid()), (QStringList{"Kitchen", "Garage"}));
    EXPECT_EQ(gridNames(m_mainGrid), (QStringList{"Kitchen", "Garage"}));
    EXPECT_EQ(m_count.text(), "Count: 2");
    EXPECT_TRUE(m_form->Changed);

    m_dialogs.shown.clear();
    m_dialogs.answers = {mbNo};
    // mbNo to the close question keeps the window open, and a later mbYes lets it close.
    m_form->close();
    EXPECT_EQ(m_dialogs.texts(), QStringList{kExitQuestion});
    EXPECT_TRUE(m_form->isVisible());
    m_dialogs.answers = {mbYes};
    m_form->close();
    EXPECT_FALSE(m_form->isVisible());
}

TEST_F(CallersFormTest, DeleteDeclined_ChangesNothing)
{
    // Declining the question leaves both the list and Changed untouched.
    open({"Kitchen", "Hall"});
    grid().setCurrentCell(0, 0);
    m_dialogs.answers = {mbNo};
    m_form->deleteTransmitterAction->trigger();
    EXPECT_EQ(listNames(), (QStringList{"Kitchen", "Hall"}));
    EXPECT_FALSE(m_form->Changed);
}

TEST_F(CallersFormTest, Delete_IsEnabledOnlyWithAnEntryChosen)
{
    open({"Kitchen"});
    // With no current cell the action is disabled. A cell in the identifier column is enough to
    // enable it. After the only entry is deleted, it is disabled again.
    grid().setCurrentCell(-1, -1);
    EXPECT_FALSE(m_form->deleteTransmitterAction->isEnabled());
    grid().setCurrentCell(0, 1);
    EXPECT_TRUE(m_form->deleteTransmitterAction->isEnabled());
    m_dialogs.answers = {mbYes};
    m_form->deleteTransmitterAction->trigger();
    EXPECT_TRUE(list().isEmpty());
    EXPECT_FALSE(m_form->deleteTransmitterAction->isEnabled());
}

TEST_F(CallersFormTest, SaveToReceiver_SendsBacksUpAndClosesWithoutQuestion)
{
    open({"Kitchen", "Hall"});
    // A read must come first, so that the write has a copy to back up, which is why one backup
    // exists afterwards.
    readFromReceiver();
    type(2, QStringLiteral("Hallway"));
    m_port.clearWritten();
    m_form->saveToReceiverAction->trigger();

    EXPECT_EQ(backups(), 1);
    EXPECT_EQ(m_form->StatusLine->text(), "Entries written to the receiver: 2");
    const QByteArray written = m_port.written();
    // Four header bytes, two 33-byte entries and the trailing "*r" of the read-back: 4 + 66 + 2 =
    // 70.
    ASSERT_EQ(written.size(), 4 + 2 * 33 + 2);
    EXPECT_EQ(written.left(4), QByteArray("*s\x02\x21", 4));
    // The second entry starts at 4 + 33 = 37, and its name sits 10 bytes into the entry. "Hallway"
    // is 7 characters followed by a zero byte.
    EXPECT_EQ(written.mid(4 + 33 + 10, 8), QByteArray("Hallway\0", 8));
    EXPECT_TRUE(written.endsWith("*r")); // read back
    EXPECT_TRUE(m_dialogs.shown.empty());
    // A write that is read back intact clears Changed, so closing afterwards asks no question.
    EXPECT_FALSE(m_form->Changed);

    m_dialogs.shown.clear();
    m_form->close();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_FALSE(m_form->isVisible());
}

// What the receiver holds after a write is read back: a long name loaded from a file
// matches its cut; a receiver that stores something else is an error naming the entry,
// and the backup stays.
TEST_F(CallersFormTest, ReadBack_LongNameMatchesItsCutAndAWrongStoreIsAnError)
{
    open({"Kitchen", "Hall"});
    readFromReceiver();
    // An 18-character name is set directly on the list, past the editor's rules. The receiver's
    // copy holds it cut short, and the read-back still counts as a match while the list keeps the
    // full name.
    list().at(0).Name = "Kitchen and pantry";
    m_form->saveToReceiverAction->trigger();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(m_form->StatusLine->text(), "Entries written to the receiver: 2");
    EXPECT_EQ(list().at(0).Name, "Kitchen and pantry");

    type(2, QStringLiteral("Cellar"));
    // The payload collected after "*s" has a 2-byte header, so 2 + 33 + 10 = 45 is the first
    // character of the second entry's name. "Cellar" comes back as "Xellar".
    m_storing = [](QByteArray sent) { return sent.replace(2 + 33 + 10, 1, "X"); };
    m_dialogs.shown.clear();
    m_form->saveToReceiverAction->trigger();
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    const Message &shown = m_dialogs.shown.at(0);
    EXPECT_EQ(shown.kind, MessageKind::Error);
    EXPECT_TRUE(shown.text.contains("Transmitter 2: sent \"Cellar\"")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("\"Xellar\"")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QDir::toNativeSeparators(backupFolder())))
        << shown.text.toStdString();
    // Each write makes its own backup, so the second write leaves two. The failed read-back leaves
    // the status line empty and Changed set.
    EXPECT_EQ(backups(), 2);
    EXPECT_TRUE(m_form->StatusLine->text().isEmpty());
    EXPECT_TRUE(m_form->Changed);
    EXPECT_EQ(listNames(), (QStringList{"Kitchen and pantry", "Cellar"}));
}

TEST_F(CallersFormTest, WriteThatCannotBeWhole_SaysSoAndKeepsChanged)
{
    struct Case {
        const char *what;
        QByteArray secondId;
        DeviceKind device;
        MessageKind kind;
        bool backedUp;
    };
    const Case cases[] = {
        // Refused before anything is written: the core's message names the identifier.
        {"identifier not hexadecimal", "not hex", deRX8, MessageKind::Error, false},
        {"no receiver on the port", kId2, deTX8, MessageKind::Warning, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list().clear();
        // The backup folder is removed so that each case starts counting from zero.
        QDir(backupFolder()).removeRecursively();
        open({"Kitchen"});
        readFromReceiver();
        // The second entry is appended after the read, so the copy that was read holds only one
        // entry.
        list().append(makeTransmitter(c.secondId, "Hall"));
        // In the second case the port reports a different device kind, which is refused with a
        // warning instead of an error.
        m_device = c.device;
        type(1, QStringLiteral("Cellar"));
        m_dialogs.shown.clear();
        m_port.clearWritten();

        m_form->saveToReceiverAction->trigger();
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        EXPECT_EQ(m_dialogs.shown.at(0).kind, c.kind);
        EXPECT_FALSE(m_dialogs.shown.at(0).text.isEmpty());
        // Both refusals happen before any byte is sent and before any backup is made.
        EXPECT_TRUE(m_port.written().isEmpty());
        EXPECT_EQ(backups(), c.backedUp ? 1 : 0);
        EXPECT_TRUE(m_form->StatusLine->text().isEmpty());
        EXPECT_TRUE(m_form->Changed);
    }
}

TEST_F(CallersFormTest, TooManyEntries_AreRefusedBeforeWriting)
{
    open({});
    // 256 entries are refused with an error before a backup or any write.
    for (int i = 0; i < 256; ++i)
        list().append(makeTransmitter(kId1, QByteArray::number(i)));
    m_form->saveToReceiverAction->trigger();
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown.at(0).kind, MessageKind::Error);
    EXPECT_TRUE(m_port.written().isEmpty());
    EXPECT_EQ(backups(), 0);
}

// A backup that cannot be written stops the write and says why; the user may still write.
TEST_F(CallersFormTest, FailedBackup_SaysWhyAndOffersWritingWithoutIt)
{
    struct Case {
        int answer;
        bool written;
    };
    // Cancel leaves the list unwritten and Changed set. Writing without a backup sends the one
    // entry and clears Changed.
    for (const Case c : {Case{mbCancel, false}, Case{mbWriteWithoutBackup, true}}) {
        SCOPED_TRACE(c.answer);
        list().clear();
        open({"Kitchen"});
        readFromReceiver();
        type(1, QStringLiteral("Cellar"));
        // A file where the backup folder belongs.
        QDir().mkpath(QFileInfo(backupFolder()).path());
        // A plain file at the folder's path makes creating the backup folder fail.
        QFile blocker(backupFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_dialogs.shown.clear();
        m_dialogs.answers = {c.answer};

        m_form->saveToReceiverAction->trigger();

        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        const Message &shown = m_dialogs.shown.at(0);
        EXPECT_EQ(shown.kind, MessageKind::Warning);
        EXPECT_EQ(shown.buttons, mbWriteWithoutBackup | mbCancel);
        // The path and, after it, the system's reason.
        EXPECT_TRUE(shown.text.contains(QRegularExpression(
            QRegularExpression::escape(backupFolder()) + "\" could not be created: \\w")))
            << shown.text.toStdString();
        EXPECT_EQ(m_port.written().startsWith("*s\x01\x21"), c.written);
        EXPECT_EQ(m_form->Changed, !c.written);
        // Removes the blocking file so that the next case can create the folder.
        QFile::remove(backupFolder());
    }
}

TEST_F(CallersFormTest, Clone_WritesOnOkOnlyAndLeavesChanged)
{
    struct Case {
        int answer;
        bool written;
    };
    // The question offers OK and Cancel, and only OK starts the write. In both cases the Cloning
    // flag is reset afterwards and Changed stays set.
    for (const Case c : {Case{mbOK, true}, Case{mbCancel, false}}) {
        SCOPED_TRACE(c.answer);
        list().clear();
        open({"Kitchen"});
        readFromReceiver();
        type(1, QStringLiteral("Cellar"));
        m_port.clearWritten();
        m_dialogs.shown.clear();
        m_dialogs.answers = {c.answer};

        m_form->cloneListAction->trigger();
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        EXPECT_EQ(m_dialogs.shown.at(0).buttons, mbOK | mbCancel);
        EXPECT_TRUE(m_dialogs.shown.at(0).text.contains("read once more"));
        EXPECT_EQ(m_port.written().contains("*s\x01\x21"), c.written);
        EXPECT_FALSE(m_lists.Cloning);
        EXPECT_TRUE(m_form->Changed);
    }
}

TEST_F(CallersFormTest, SavedFile_LoadsBackTheSameList)
{
    open({"Kitchen", "Hall"});
    // The scripted dialog returns this path, and the save starts in the TransmitterLists folder
    // under the shared documents folder.
    m_files->fileName = m_dir.filePath("lists.json");
    m_form->findChild<QToolButton *>("SaveToFileButton")->click();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(m_files->folders,
              QStringList{m_dir.path() + "/TKMobil Rarevavuzuve/TransmitterLists/"});
    QFile file(m_files->fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's Info field carries the main window's caption.
    EXPECT_TRUE(file.readAll().contains("\"Info\":\"Tarvesk Mobil Rarevavuzuve\""));

    // The list is replaced before loading, so the check shows that the load restores the saved
    // entries rather than keeping the current ones.
    list().clear();
    list().append(makeTransmitter(kId3, "Other"));
    m_form->findChild<QToolButton *>("LoadFromFileButton")->click();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(listNames(), (QStringList{"Kitchen", "Hall"}));
    EXPECT_EQ(gridNames(grid()), (QStringList{"Kitchen", "Hall"}));
    // Row 2 got kId2 from open's cycle, and it survives the round trip through the file.
    EXPECT_EQ(grid().item(1, 1)->text(), QString::fromLatin1(kId2));
    EXPECT_EQ(m_count.text(), "Count: 2");
    EXPECT_FALSE(m_form->Changed);
}

TEST_F(CallersFormTest, FailedLoad_LeavesListAndGridsAndReportsTheError)
{
    open({"Kitchen", "Hall"});
    // Each of these three contents is rejected with one error. The list and both grids keep their
    // previous entries.
    const QByteArray badFiles[] = {"[]", "\xEF\xBB\xBF{\"Transmitters\":[]}", ""};
    for (const QByteArray &bytes : badFiles) {
        SCOPED_TRACE(bytes.toStdString());
        m_dialogs.shown.clear();
        m_files->fileName = m_dir.filePath("bad.json");
        QFile file(m_files->fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        m_form->findChild<QToolButton *>("LoadFromFileButton")->click();
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        EXPECT_EQ(m_dialogs.shown.at(0).kind, MessageKind::Error);
        EXPECT_EQ(listNames(), (QStringList{"Kitchen", "Hall"}));
        EXPECT_EQ(gridNames(grid()), (QStringList{"Kitchen", "Hall"}));
        EXPECT_EQ(gridNames(m_mainGrid), (QStringList{"Kitchen", "Hall"}));
    }
}

TEST_F(CallersFormTest, CancelledFileDialogs_DoNothing)
{
    open({"Kitchen"});
    // An empty name from both dialogs makes save and load do nothing: no message is shown and the
    // list is unchanged.
    m_files->fileName.clear();
    m_form->findChild<QToolButton *>("SaveToFileButton")->click();
    m_form->findChild<QToolButton *>("LoadFromFileButton")->click();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(listNames(), QStringList{"Kitchen"});
}

// Showing the window again clears Changed even after an accepted edit.
TEST_F(CallersFormTest, ShowingAgain_ClearsChanged)
{
    open({"Kitchen"});
    type(1, QStringLiteral("Cellar"));
    m_form->hide();
    m_form->show();
    EXPECT_FALSE(m_form->Changed);
}

TEST_F(CallersFormTest, Window_HasItsLayoutCaptionsAndHints)
{
    open({"Kitchen"});
    EXPECT_EQ(m_form->windowTitle(), "List of Transmitters");
    EXPECT_EQ(m_form->size(), QSize(760, 420));
    EXPECT_EQ(grid().geometry(), QRect(20, 12, 716, 319));
    EXPECT_EQ(grid().columnWidth(0), 426);
    // The identifier column also takes the grid's spare width.
    EXPECT_GE(grid().columnWidth(1), 219);
    EXPECT_EQ(grid().horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(grid().horizontalHeaderItem(1)->text(), "Transmitter ID");
    EXPECT_EQ(grid().item(0, 1)->foreground().color(), QColor(128, 128, 128));
    EXPECT_FALSE(grid().item(0, 1)->flags() & Qt::ItemIsEditable);
    // The main window's grid keeps its identifier column hidden.
    EXPECT_TRUE(m_mainGrid.isColumnHidden(1));

    struct Case {
        const char *name;
        int left, width;
        const char *caption, *hint;
    };
    const Case cases[] = {
        {"SaveToReceiverButton", 20, 135, "&Save to Receiver",
         "Save the list of transmitters back to the receiver"},
        {"CloneButton", 167, 89, "Cl&one", "Clone list of transmitters to another receiver "},
        {"SaveToFileButton", 262, 115, "Save to file", "Save the list of transmitters to file"},
        {"LoadFromFileButton", 387, 115, "Load from file",
         "Load the list of transmitters from file"},
        {"DeleteButton", 529, 99, "&Delete", "Delete selected transmitter from list"},
        {"CloseButton", 647, 89, "&Close", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *b = m_form->findChild<QToolButton *>(c.name);
        ASSERT_NE(b, nullptr);
        // All the buttons share the same top and height and differ only in left edge and width.
        EXPECT_EQ(b->geometry(), QRect(c.left, 346, c.width, 53));
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->toolTip(), c.hint);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(b->icon().isNull());
    }
}

namespace
{
// Knows three msgids and returns an empty string for every other one.
class GermanCatalogue : public tk::Catalogue
{
public:
    QString lookup(const QByteArray &msgid) const override
    {
        if (msgid == "List of Transmitters")
            return QStringLiteral("Liste der Sender");
        if (msgid == "&Delete")
            return QStringLiteral("&Löschen");
        if (msgid == "Transmitter ID")
            return QStringLiteral("Sender-ID");
        return {};
    }
};
} // namespace

TEST_F(CallersFormTest, LanguageChange_IsShownNextTime)
{
    open({"Transmitter ID"});
    m_form->hide();
    // The catalogue is swapped while the window is hidden. The new texts appear on the next show.
    tk::setCatalogue(std::make_shared<GermanCatalogue>());
    m_form->show();
    EXPECT_EQ(m_form->windowTitle(), "Liste der Sender");
    EXPECT_EQ(m_form->findChild<QToolButton *>("DeleteButton")->text(), "&Löschen");
    // A name is never translated.
    EXPECT_EQ(grid().item(0, 0)->text(), "Transmitter ID");
    // Clearing the catalogue brings the English texts back on the next show, and it keeps the
    // German catalogue from reaching later tests.
    tk::setCatalogue(nullptr);
    m_form->hide();
    m_form->show();
    EXPECT_EQ(m_form->windowTitle(), "List of Transmitters");
}
