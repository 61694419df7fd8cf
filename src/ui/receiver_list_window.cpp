/*
 * Builds and runs the list editor dialog: a grid of transmitter names and identifiers, a row of
 * buttons below it and a status line under them. Edits in the grid go through NameDelegate to
 * validateTransmitterCell, which checks the name, writes it into the shared ReceiverList entry and
 * has the main window's grid rebuilt. The button slots work on the same ReceiverList. They delete
 * entries, write or clone the list with a backup plan, and save or load list files, and each
 * reports failures through the DialogService. Changed records unsaved edits from the moment the
 * window is shown until a whole write, and beforeClose asks before those edits are discarded.
 */
#include "ui/receiver_list_window.h"

#include "app/code_page.h"
#include "app/dialog_service.h"
#include "app/folders.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "lists/list_check.h"
#include "lists/list_file.h"
#include "lists/receiver_list.h"
#include "ui/fonts.h"
#include "ui/message_boxes.h"
#include "ui/svg_icon.h"
#include "ui/transmitter_grids.h"
#include "ui/window_translator.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

namespace
{

// Sizes are in pixels. The two column widths add up to 645, which is less than the grid's minimum
// width of 716, and the stretched last column takes up the difference.
constexpr int kButtonHeight = 53;
constexpr int kHeaderHeight = 22;
constexpr int kRowHeight = 24;
constexpr int kNameColumnWidth = 426;
constexpr int kIdColumnWidth = 219;

// Runs the name checks before the grid stores a typed name; a refused name leaves the
// cell as it was.
class NameDelegate : public QStyledItemDelegate
{
public:
    // The form is also the delegate's QObject parent, so the delegate is destroyed with the form
    // and m_form is valid for as long as the delegate exists.
    explicit NameDelegate(ReceiverListWindow *form) : QStyledItemDelegate(form), m_form(form) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Grid rows are 0-based here, but the form counts the header as row 0, hence the + 1.
        // Returning nullptr gives no editor, which is how the identifier column (1) stays
        // read-only.
        if (!m_form->canEditTransmitterCell(index.column(), index.row() + 1))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        // A message box takes the focus from the editor, which commits it once more.
        if (!edit || m_validating)
            return;
        QString name = edit->text();
        // An unchanged text skips the checks and their message boxes entirely, so opening a cell
        // and leaving it never warns.
        if (name == index.data().toString())
            return;
        // m_validating stays true until this function returns, even if validation throws, so the
        // second commit caused by the message box's focus change is ignored.
        QScopedValueRollback guard(m_validating, true);
        // Only an accepted name reaches the model, and it is the name as validateTransmitterCell
        // rewrote it, so the cell shows exactly what the entry stores.
        if (m_form->validateTransmitterCell(index.column(), index.row() + 1, name))
            model->setData(index, name);
    }

private:
    ReceiverListWindow *m_form;
    // It is mutable because setModelData is a const override.
    mutable bool m_validating = false;
};

} // namespace

// The icons of the buttons live in the window library's own resource file.
static void initEditorResources()
{
    // Q_INIT_RESOURCE cannot be expanded inside a namespace, so this call stays in a free function
    // at file scope. It must run before the first svgIcon lookup under ":/editor/".
    Q_INIT_RESOURCE(editor);
}

// m_lists and m_dialogs bind to the pointers inside the moved m_setup. This works only because
// m_setup is declared before them, and it requires both pointers to be non-null.
ReceiverListWindow::ReceiverListWindow(ReceiverListWindowSetup setup, QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_setup(std::move(setup)), m_lists(*m_setup.lists), m_dialogs(*m_setup.dialogs)
{
    initEditorResources();
    // Unset hooks get defaults here, so later code calls fileDialogs, transmitterListsFileFolder
    // and mainCaption without checking them. fillTransmitterGrids is not defaulted and is checked
    // in fillLists.
    if (!m_setup.fileDialogs)
        m_setup.fileDialogs = std::make_unique<QtListFileDialogs>();
    if (!m_setup.transmitterListsFileFolder)
        m_setup.transmitterListsFileFolder = [] { return ::transmitterListsFileFolder(); };
    if (!m_setup.mainCaption)
        m_setup.mainCaption = [] { return tk::tr("Tarvesk Mobil Rarevavuzuve"); };

    setObjectName(QStringLiteral("ReceiverListWindow"));
    setWindowTitle(QStringLiteral("List of Transmitters"));
    setModal(true);
    // The grid must exist before buildButtons, which attaches the Delete action to it and places
    // it in the layout.
    buildGrid();
    buildButtons();
    resize(kClientWidth, kClientHeight);
    // The main window cannot reach this grid before the constructor has returned.
    ::fillTransmitterGrids(m_lists.transmitters, {nullptr, transmitterGrid, nullptr}, false, true);
    translateWindow(this);

    // Whenever the program is about to wait, as the main window's actions do.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &ReceiverListWindow::enableDeleteTransmitter);
    connect(transmitterGrid, &QTableWidget::currentCellChanged, this,
            &ReceiverListWindow::enableDeleteTransmitter);
    // Sets the Delete state once now, because neither connected signal has fired yet.
    enableDeleteTransmitter();
}

ReceiverListWindow::~ReceiverListWindow() = default;

void ReceiverListWindow::buildGrid()
{
    // The grid starts with no rows and two columns: names in column 0 and identifiers in column 1.
    transmitterGrid = new QTableWidget(0, 2, this);
    transmitterGrid->setObjectName(QStringLiteral("transmitterGrid"));
    // The design's size at least; the grid takes whatever room the window gains.
    transmitterGrid->setMinimumSize(716, 319);
    transmitterGrid->setAccessibleName(QStringLiteral("Paired transmitters"));
    // Tab leaves the grid for the buttons; the arrows move inside it.
    transmitterGrid->setTabKeyNavigation(false);
    // 12 points at 96 dpi
    transmitterGrid->setFont(uiFontPixels(QStringLiteral("Arial"), 16));
    QHeaderView *header = transmitterGrid->horizontalHeader();
    header->setFont(uiFontPixels(QStringLiteral("Arial"), 16, true));
    header->setFixedHeight(kHeaderHeight);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    transmitterGrid->setColumnWidth(0, kNameColumnWidth);
    transmitterGrid->setColumnWidth(1, kIdColumnWidth);
    // The identifier column takes the grid's spare width, so that a 23-character identifier
    // is shown whole rather than cut short with an ellipsis.
    header->setStretchLastSection(true);
    transmitterGrid->verticalHeader()->hide();
    transmitterGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    transmitterGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transmitterGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only one cell is selected at a time, so currentRow names the single entry that Delete acts
    // on.
    transmitterGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any typed key starts editing, so a name can be overwritten without a double-click. The
    // delegate still refuses column 1.
    transmitterGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                     QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    transmitterGrid->setItemDelegate(new NameDelegate(this));
    // Names are the user's own, never texts of the program.
    excludeFromTranslation(transmitterGrid);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFixedHeight(17);
    // Written in the language of the moment whenever it changes.
    excludeFromTranslation(StatusLine);
}

// Each button is owned by the dialog. Its caption and tooltip are set afterwards, either by mirror
// or directly by the caller.
QToolButton *ReceiverListWindow::button(const char *name, int width, const QString &icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    // The design's size at least; a longer caption widens the button.
    b->setMinimumSize(width, kButtonHeight);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // For example, icon "clone" loads ":/editor/clone.svg" from the resources registered by
    // initEditorResources.
    b->setIcon(svgIcon(QStringLiteral(":/editor/%1.svg").arg(icon)));
    b->setIconSize({24, 24});
    return b;
}
namespace
{

// Captions carry & mnemonics. The action is a child of owner and is deleted with it.
QAction *makeAction(QObject *owner, const char *name, const char *caption, const char *hint)
{
    auto *a = new QAction(QString::fromUtf8(caption), owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    return a;
}

// The button shows the action's caption (with its accelerator), hint and enabled state,
// and runs the action.
void mirror(QToolButton *b, QAction *action)
{
    // sync copies the action's text, tooltip and enabled state. It runs once now and again on
    // every changed signal, so when enableDeleteTransmitter disables the action, the button is
    // disabled too.
    auto sync = [b, action] {
        b->setText(action->text());
        b->setToolTip(action->toolTip());
        b->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, b, sync);
    QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
}

} // namespace

void ReceiverListWindow::buildButtons()
{
    saveToReceiverAction = makeAction(this, "saveToReceiverAction", "&Save to Receiver",
                                      "Save the list of transmitters back to the receiver");
    cloneListAction = makeAction(this, "cloneListAction", "Cl&one",
                                 "Clone list of transmitters to another receiver ");
    deleteTransmitterAction = makeAction(this, "deleteTransmitterAction", "&Delete",
                                         "Delete selected transmitter from list");
    // The slots are connected to the actions rather than the buttons, so a button click (through
    // trigger) and the Delete shortcut run the same code.
    connect(saveToReceiverAction, &QAction::triggered, this, &ReceiverListWindow::writeToReceiver);
    connect(cloneListAction, &QAction::triggered, this, &ReceiverListWindow::cloneList);
    connect(deleteTransmitterAction, &QAction::triggered, this,
            &ReceiverListWindow::deleteTransmitter);

    QToolButton *saveToReceiver =
        button("SaveToReceiverButton", 135, QStringLiteral("save_to_receiver"));
    mirror(saveToReceiver, saveToReceiverAction);
    QToolButton *clone = button("CloneButton", 89, QStringLiteral("clone"));
    mirror(clone, cloneListAction);

    // Save and Load have no action of their own, so their captions and tooltips are set on the
    // buttons directly.
    QToolButton *save = button("SaveToFileButton", 115, QStringLiteral("save_file"));
    save->setText(QStringLiteral("Save to file"));
    save->setToolTip(QStringLiteral("Save the list of transmitters to file"));
    connect(save, &QToolButton::clicked, this, &ReceiverListWindow::saveToFile);
    // Ctrl+S keeps the list in a file; writing to the receiver has a key of its own.
    auto *saveKey = new QAction(this);
    saveKey->setShortcut(QKeySequence::Save);
    addAction(saveKey);
    connect(saveKey, &QAction::triggered, this, &ReceiverListWindow::saveToFile);

    QToolButton *load = button("LoadFromFileButton", 115, QStringLiteral("load_file"));
    load->setText(QStringLiteral("Load from file"));
    load->setToolTip(QStringLiteral("Load the list of transmitters from file"));
    connect(load, &QToolButton::clicked, this, &ReceiverListWindow::loadFromFile);

    QToolButton *remove = button("DeleteButton", 99, QStringLiteral("delete"));
    mirror(remove, deleteTransmitterAction);
    // The Delete key on a selected transmitter, as the button.
    deleteTransmitterAction->setShortcut(QKeySequence::Delete);
    // With this context and the action added to the grid, the Delete key works only while the
    // focus is inside the grid.
    deleteTransmitterAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    transmitterGrid->addAction(deleteTransmitterAction);

    QToolButton *close = button("CloseButton", 89, QStringLiteral("close"));
    close->setText(QStringLiteral("&Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::close);

    // Receiver, files, then this list's own Delete and Close at the right, with the
    // design's gaps; in reading order for Tab.
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(saveToReceiver);
    row->addSpacing(12);
    row->addWidget(clone);
    row->addSpacing(6);
    row->addWidget(save);
    row->addSpacing(10);
    row->addWidget(load);
    // The stretch pushes Delete and Close to the right edge as the window widens.
    row->addStretch();
    row->addWidget(remove);
    row->addSpacing(19);
    row->addWidget(close);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 24, 2);
    column->setSpacing(2);
    // Stretch factor 1 gives the grid all extra height, while the buttons and the status line keep
    // their own height.
    column->addWidget(transmitterGrid, 1);
    column->addSpacing(13);
    column->addLayout(row);
    column->addWidget(StatusLine);
}

// When the main window's hook is set, it decides which grids are rebuilt. Without the hook only
// this window's grid can be rebuilt, and inMainWindow is ignored.
void ReceiverListWindow::fillLists(bool inMainWindow, bool inListWindow)
{
    if (m_setup.fillTransmitterGrids)
        m_setup.fillTransmitterGrids(inMainWindow, inListWindow);
    else
        ::fillTransmitterGrids(m_lists.transmitters, {nullptr, transmitterGrid, nullptr}, false,
                               inListWindow);
}

bool ReceiverListWindow::canEditTransmitterCell(int ACol, int ARow) const
{
    // Column 0 holds the names and is the only editable column. Row 0 is the header in these
    // coordinates, so (0, 1) is the first entry while (1, 3) is refused.
    return ACol == 0 && ARow >= 1;
}

bool ReceiverListWindow::validateTransmitterCell(int ACol, int ARow, QString &Value)
{
    // Rows 1 to count are entries, so with 4 entries ARow 5 is refused without any message.
    if (!canEditTransmitterCell(ACol, ARow) || ARow > m_lists.transmitters.count())
        return false;
    // The name as the entry will hold it, in the 8-bit code page.
    const QByteArray ansiName = toAnsi(Value);
    const QString name = fromAnsi(ansiName);
    // The length and empty checks look at the typed text. The duplicate search below uses the
    // code-page round trip, so names that differ only in characters the code page lacks count as
    // the same.
    const NameCheck check = checkTransmitterName(Value);
    bool valid = true;
    // Each check that fails shows its own message before the function returns, so one entry can
    // raise more than one message, for example too long and duplicate.
    if (check.tooLong) {
        m_dialogs.showMessage(MessageKind::Information,
                              tk::tr("The name can only have up to 15 characters!"), mbOK);
        valid = false;
    }
    if (check.empty) {
        m_dialogs.showMessage(MessageKind::Information,
                              tk::tr("The name must have at least one character!"), mbOK);
        valid = false;
    }
    // Every other row counts, so an accepted name never adds a second one of its kind.
    for (int row = 0; row < transmitterGrid->rowCount(); ++row) {
        const QTableWidgetItem *item = transmitterGrid->item(row, 0);
        if (row + 1 != ARow && item && item->text().compare(name, Qt::CaseInsensitive) == 0) {
            m_dialogs.showMessage(MessageKind::Information, tk::tr("The name already exists!"),
                                  mbOK);
            valid = false;
            break;
        }
    }
    // A refused name leaves the entry, Changed and both grids untouched.
    if (!valid)
        return false;

    Changed = true;
    // ARow - 1 maps the 1-based row back to the list index; the range was checked at the top.
    m_lists.transmitters.at(ARow - 1).Name = ansiName;
    // Only the main window's grid is rebuilt here. This grid's cell is set by the delegate from
    // Value once this function returns true.
    fillLists(true, false);
    Value = name;
    return true;
}

void ReceiverListWindow::enableDeleteTransmitter()
{
    // Enabling requires both a current row and a non-empty list. The row itself is checked again
    // in deleteTransmitter.
    deleteTransmitterAction->setEnabled(transmitterGrid->currentRow() >= 0 &&
                                        !m_lists.transmitters.isEmpty());
}

void ReceiverListWindow::deleteTransmitter()
{
    const int index = transmitterGrid->currentRow();
    // The current row must name an existing entry; otherwise nothing is asked and nothing is
    // removed.
    if (index < 0 || index >= m_lists.transmitters.count())
        return;
    if (m_dialogs.showMessage(MessageKind::Confirmation, tk::tr("Delete transmitter?"),
                              mbYes | mbNo) != mbYes)
        return;
    // The entry is removed first and then both grids are rebuilt from the list, so grid rows match
    // list indices again.
    m_lists.transmitters.removeAt(index);
    fillLists(true, true);
    Changed = true;
    // Stay at the same place in the list, so entries can be deleted one after another.
    if (const int rows = transmitterGrid->rowCount(); rows > 0)
        transmitterGrid->setCurrentCell(std::min(index, rows - 1), 0);
    enableDeleteTransmitter();
}

bool ReceiverListWindow::reportSendResult(ListSendResult result, const QString &backup)
{
    // Only Sent returns true. Every other outcome has been explained to the user by the time it
    // returns false, except Cancelled, which is silent. Callers can therefore treat true as
    // meaning the whole list went out.
    switch (result) {
    case ListSendResult::Sent:
        StatusLine->setText(
            tk::tr("Entries written to the receiver: %1").arg(m_lists.transmitters.count()));
        return true;
    case ListSendResult::Cancelled:
        return false;
    case ListSendResult::NoReceiver:
        m_dialogs.showMessage(MessageKind::Warning,
                              tk::tr("No receiver is connected. The list has not been written."),
                              mbOK);
        return false;
    case ListSendResult::PortFailed: {
        // Records already sent stay in the receiver: say so, and where the old list is.
        QString text =
            tk::tr("The connection to the receiver failed while the list was being written.") +
            QLatin1Char(' ') + tk::tr("The receiver may now hold only part of the list.");
        if (!backup.isEmpty())
            text += QLatin1Char(' ') + tk::tr("The list it held before was saved to %1.")
                                           .arg(QDir::toNativeSeparators(backup));
        m_dialogs.showMessage(MessageKind::Warning, text, mbOK);
        return false;
    }
    case ListSendResult::NotStored:
    case ListSendResult::NotVerified: {
        // NotStored lists the differing entries as ReceiverList recorded them, while NotVerified
        // has nothing to compare. Both add the backup path on a new line when a backup was made.
        QString text =
            result == ListSendResult::NotStored
                ? tk::tr("The receiver does not hold the list that was written:") + u'\n' +
                      describeStoredDifferences(m_lists.lastDifferences())
                : tk::tr("The list was written, but could not be read back from the receiver "
                         "to check it.");
        if (!backup.isEmpty())
            text += u'\n' + tk::tr("The list it held before was saved to %1.")
                                .arg(QDir::toNativeSeparators(backup));
        m_dialogs.showMessage(MessageKind::Error, text, mbOK);
        return false;
    }
    case ListSendResult::Busy:
        m_dialogs.showMessage(
            MessageKind::Warning,
            tk::tr("The list is still being read from the receiver. Please try again."), mbOK);
        return false;
    }
    // This is reached only for a value outside the enumerators handled above.
    return false;
}

void ReceiverListWindow::reportingErrors(const std::function<void()> &work)
{
    // Only TkError is caught here; any other exception propagates to whoever invoked the slot.
    try {
        work();
    } catch (const TkError &e) {
        showErrorReport(m_dialogs, e.message());
    }
}

ListBackupPlan ReceiverListWindow::backupPlan()
{
    ListBackupPlan plan;
    plan.listFolder = m_setup.transmitterListsFileFolder();
    plan.origin = m_setup.receiverOrigin;
    // The callback captures this, so the plan is tied to this window's lifetime. It returns true
    // only when the user picks mbWriteWithoutBackup.
    plan.writeWithoutBackup = [this](const QString &reason) {
        return m_dialogs.showMessage(MessageKind::Warning,
                                     tk::tr("The receiver's list could not be backed up, so the "
                                            "new list has not been written.") +
                                         QStringLiteral("\n\n") + reason,
                                     mbWriteWithoutBackup | mbCancel) == mbWriteWithoutBackup;
    };
    return plan;
}

void ReceiverListWindow::writeToReceiver()
{
    // The status line is cleared first, so a count from an earlier write never stands next to a
    // failure report.
    StatusLine->clear();
    reportingErrors([this] {
        const ListSendResult result = m_lists.writeListWithBackup(backupPlan());
        // Changed clears only on Sent. A TkError thrown by the write skips this line, so Changed
        // stays set.
        if (reportSendResult(result, m_lists.lastBackupPath()))
            Changed = false;
    });
}

void ReceiverListWindow::cloneList()
{
    StatusLine->clear();
    reportingErrors([this] {
        // A clone is reported like a write, but Changed is left as it is.
        const ListSendResult result = m_lists.copyListWithBackup(m_dialogs, backupPlan());
        reportSendResult(result, m_lists.lastBackupPath());
    });
}

void ReceiverListWindow::saveToFile()
{
    const QString filename =
        m_setup.fileDialogs->saveFileName(this, m_setup.transmitterListsFileFolder());
    // An empty name means the dialog was cancelled, so nothing is written.
    if (filename.isEmpty())
        return;
    // The caption is read at save time, so the file gets the main window's caption as it is at
    // that moment.
    reportingErrors([&] { writeJson(m_lists.transmitters, filename, m_setup.mainCaption()); });
}

void ReceiverListWindow::loadFromFile()
{
    const QString filename =
        m_setup.fileDialogs->openFileName(this, m_setup.transmitterListsFileFolder());
    if (filename.isEmpty())
        return;
    reportingErrors([&] {
        // readJson fills the shared list, and then both grids are rebuilt from it. A TkError from
        // readJson skips the rebuild.
        readJson(m_lists.transmitters, filename);
        fillLists(true, true);
    });
}

void ReceiverListWindow::onShown()
{
    // Each showing starts a fresh session, with no unsaved changes and no old status text.
    Changed = false;
    StatusLine->clear();
    // The language may have changed since the window was last shown.
    retranslateWindow(this);
    centreOnMainWindow();
    enableDeleteTransmitter();
}

bool ReceiverListWindow::beforeClose()
{
    if (!Changed)
        return true;
    // Yes means discard: true lets the window close, and No keeps it open.
    return m_dialogs.showMessage(
               MessageKind::Confirmation,
               tk::tr("You have made changes to the list? Do you want to exit without saving?"),
               mbYes | mbNo) == mbYes;
}

void ReceiverListWindow::reject()
{
    // A refused close simply returns, so the dialog stays visible with its list unchanged.
    if (beforeClose())
        QDialog::reject();
}

void ReceiverListWindow::showEvent(QShowEvent *event)
{
    // onShown runs before QDialog's own handling of the event, so the reset, translation and
    // centring are done first.
    onShown();
    QDialog::showEvent(event);
}

void ReceiverListWindow::centreOnMainWindow()
{
    // window() climbs to the parent's top-level window, so any widget inside the main window can
    // serve as the parent. Without a parent, the window stays where it is.
    const QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    const QRect outer = main->frameGeometry();
    const QSize frame = frameGeometry().size();
    // Example: a main frame at (100, 50) sized 1000 x 800 and a frame sized 760 x 420 put this
    // window at (220, 240).
    move(outer.left() + outer.width() / 2 - frame.width() / 2,
         outer.top() + outer.height() / 2 - frame.height() / 2);
}
