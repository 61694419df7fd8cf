// The list editor ReceiverListWindow ("List of Transmitters"): a modal window in which the user
// renames and deletes the entries of the receiver's list, writes the list back to the
// receiver or clones it onto another, and saves or loads it as a list file. It works on
// the main window's ReceiverList and leaves the grid of the receiver page and the count to
// the main window's fillTransmitterGrids.
//
// Renaming (CallerGridCellValidate), before the cell stores the text, every check runs:
//   1. more than 15 characters: refused; 2. empty: refused; 3. the same as another row's
//   name, case aside (the header is no row): refused. Accepted: Changed, the entry's Name,
//   the receiver page rebuilt.
// Writing to the receiver: a list the receiver cannot take (identifier not hexadecimal,
// more than 255 entries) is refused with a message and nothing is sent or backed up;
// otherwise the list the write replaces is backed up (receiver_list.h), then the list is
// sent and read back. A failed backup stops the write with its reason and offers "Write
// without backup". A receiver that holds another list than was written is an error naming
// the entries. A whole write is confirmed with the number of entries in the status line.
// Changed clears only when the list went out whole, so closing still warns after a failed
// write.
#pragma once

#include "lists/receiver_list.h"
#include "ui/list_file_dialogs.h"

#include <QDialog>
#include <functional>
#include <memory>

class DialogService;
class QAction;
class QLabel;
class QTableWidget;
class QToolButton;

// What the editor is given by the main window.
struct ReceiverListWindowSetup {
    ReceiverList *lists = nullptr;    // required
    DialogService *dialogs = nullptr; // required
    // Rebuilds the receiver page's grid (inMainWindow), this window's grid (inListWindow)
    // and the count; unset: this window's grid alone.
    std::function<void(bool inMainWindow, bool inListWindow)> fillTransmitterGrids;
    // Where the file dialogs open; asked afresh each time. Unset: the shared list folder.
    std::function<QString()> transmitterListsFileFolder;
    // The main window's caption, saved as a list file's "Info".
    std::function<QString()> mainCaption;
    // The receiver on the port, recorded in a backup and in its name; required.
    std::function<ListOrigin()> receiverOrigin;
    std::unique_ptr<ListFileDialogs> fileDialogs; // unset: QFileDialog
};

class ReceiverListWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 760;
    static constexpr int kClientHeight = 420;

    explicit ReceiverListWindow(ReceiverListWindowSetup setup, QWidget *parent = nullptr);
    ~ReceiverListWindow() override;

    // Names were changed or entries deleted since the window was shown or the list was
    // last written to the receiver from it.
    bool Changed = false;

    QTableWidget *transmitterGrid = nullptr;
    QLabel *StatusLine = nullptr; // the outcome of the last write
    QAction *saveToReceiverAction = nullptr;
    QAction *cloneListAction = nullptr;
    QAction *deleteTransmitterAction = nullptr;

    // Grid coordinates as the user sees them: row 0 is the header, entry i is row i + 1.
    bool canEditTransmitterCell(int ACol, int ARow) const;
    // True when Value is accepted as the name in row ARow; Value then holds the name as it
    // is stored (characters the code page lacks as "?").
    bool validateTransmitterCell(int ACol, int ARow, QString &Value);

    void writeToReceiver();
    void cloneList();
    void deleteTransmitter();
    void enableDeleteTransmitter();
    void saveToFile();
    void loadFromFile();

    void onShown();
    // True when the window may close; asks when there are unsaved changes.
    bool beforeClose();

    // Esc, the close box and "&Close" all end here.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildGrid();
    void buildButtons();
    QToolButton *button(const char *name, int width, const QString &icon);
    void fillLists(bool inMainWindow, bool inListWindow);
    // Shows what keeps a write from being whole, or confirms the write in the status line;
    // true when the list went out. backup: where the receiver's previous list was saved,
    // for the message after a write that broke off.
    bool reportSendResult(ListSendResult result, const QString &backup = {});
    ListBackupPlan backupPlan();
    // Runs work; a TkError it throws goes to the default error report.
    void reportingErrors(const std::function<void()> &work);
    void centreOnMainWindow();

    ReceiverListWindowSetup m_setup;
    ReceiverList &m_lists;
    DialogService &m_dialogs;
};
