/*
 * A dialog that lists firmware files from the folder given by setSource and refills the list each
 * time it is shown, so setSource must come before showing. The Select button is enabled only while
 * the selection names an existing file, and chosenImage gives that file's full path only after the
 * dialog was accepted. The EEPROM check box is loaded from the configuration on each showing and
 * written back on each click.
 */
#include "ui/firmware_chooser.h"

#include "app/config_store.h"
#include "firmware/firmware_catalogue.h"
#include "ui/window_translator.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

namespace
{
// The load on showing and the write on each click use this one key, so both refer to the same
// configuration entry.
const QString kFlashEepromKey = QStringLiteral("Flash_EEPROM");
} // namespace

FirmwareChooser::FirmwareChooser(ConfigStore &config, QWidget *mainWindow)
    : QDialog(mainWindow), m_config(config)
{
    setObjectName(QStringLiteral("FirmwareChooser"));
    setWindowTitle(QStringLiteral("Select firmware"));

    FileListBox = new QListWidget(this);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setMinimumSize(271, 135);
    FileListBox->setAccessibleName(QStringLiteral("Firmware files"));
    // With single selection, selectedPath only ever sees one item.
    FileListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // File names are no texts to translate.
    excludeFromTranslation(FileListBox);
    connect(FileListBox, &QListWidget::itemSelectionChanged, this,
            &FirmwareChooser::onFileSelected);
    connect(FileListBox, &QListWidget::itemDoubleClicked, this,
            &FirmwareChooser::onFileDoubleClicked);

    eepromCheckBox = new QCheckBox(QStringLiteral("Overwrite EEPROM "), this);
    eepromCheckBox->setObjectName(QStringLiteral("eepromCheckBox"));
    connect(eepromCheckBox, &QCheckBox::clicked, this, &FirmwareChooser::onEepromToggled);

    SelectButton = new QPushButton(QStringLiteral("&Select"), this);
    SelectButton->setObjectName(QStringLiteral("SelectButton"));
    SelectButton->setMinimumSize(81, 57);
    // Starts disabled; onShown re-evaluates it once the list is filled.
    SelectButton->setEnabled(false);
    SelectButton->setDefault(true);
    connect(SelectButton, &QPushButton::clicked, this, &FirmwareChooser::chooseSelected);

    // The list takes the window's spare room; the check box and Select below it.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 0, 0);
    row->addWidget(eepromCheckBox, 1, Qt::AlignTop);
    row->addWidget(SelectButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 22, 26, 8);
    column->setSpacing(21);
    column->addWidget(FileListBox, 1);
    column->addLayout(row);
    resize(kClientWidth, kClientHeight);

    translateWindow(this);
}

void FirmwareChooser::setSource(const QString &folder, DeviceKind device)
{
    m_folder = folder;
    m_device = device;
}

QString FirmwareChooser::chosenImage() const
{
    // Closing by Escape, the close box or reject() leaves result() as Rejected, so the path is
    // empty then.
    return result() == Accepted ? selectedPath() : QString();
}

void FirmwareChooser::showEvent(QShowEvent *event)
{
    // Centred on the window that asked for the choice.
    QWidget *owner = QApplication::activeWindow();
    // If no window or the chooser itself is active, the parent is used instead; with neither, the
    // dialog keeps its position.
    if (!owner || owner == this)
        owner = parentWidget();
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
    // The list is refilled before the base showEvent, so it is current when the dialog first
    // appears.
    onShown();
    QDialog::showEvent(event);
}

void FirmwareChooser::onShown()
{
    eepromCheckBox->setChecked(m_config.readBool(kFlashEepromKey, false));
    QStringList names;
    // The mask for m_device filters the folder; names are bare file names, joined to m_folder only
    // in selectedPath.
    FirmwareCatalogue::listFileNames(m_folder, firmwareMask(m_device), names);
    FileListBox->clear();
    FileListBox->addItems(names);
    // A cleared list has no selection, so this disables Select until the user picks a file.
    onFileSelected();
}

void FirmwareChooser::onEepromToggled()
{
    // clicked is emitted by user clicks and not by setChecked in onShown, so loading the value
    // does not write it back.
    m_config.writeBool(kFlashEepromKey, eepromCheckBox->isChecked());
}

void FirmwareChooser::onFileSelected()
{
    SelectButton->setEnabled(selectionIsFile());
}

void FirmwareChooser::onFileDoubleClicked()
{
    // A double click on a name whose file has vanished since listing is ignored.
    if (selectionIsFile())
        accept();
}

void FirmwareChooser::chooseSelected()
{
    // Reached only through the Select button, which is enabled only while the selection is an
    // existing file.
    accept();
}

QString FirmwareChooser::selectedPath() const
{
    const QList<QListWidgetItem *> selected = FileListBox->selectedItems();
    // m_folder must end in a separator: folder "fw/" and entry "rx.hex" give "fw/rx.hex".
    return selected.isEmpty() ? QString() : m_folder + selected.first()->text();
}

bool FirmwareChooser::selectionIsFile() const
{
    const QString path = selectedPath();
    // Checked on disk each time, so a file removed after listing disables Select.
    return !path.isEmpty() && QFileInfo(path).isFile();
}
