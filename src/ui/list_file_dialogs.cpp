#include "ui/list_file_dialogs.h"

#include "app/translate.h"

#include <QFileDialog>

std::unique_ptr<QFileDialog> makeListFileDialog(QWidget *parent, const QString &folder, bool save)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDirectory(folder);
    // Qt's catalogue names the dialog's own parts; the kind of file is ours to name.
    dialog->setNameFilter(tk::tr("Transmitter lists") + QStringLiteral(" (*.json)"));
    dialog->setDefaultSuffix(QStringLiteral("json"));
    return dialog;
}

namespace
{

QString chooseFile(QWidget *parent, const QString &folder, bool save)
{
    const std::unique_ptr<QFileDialog> dialog = makeListFileDialog(parent, folder, save);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

} // namespace

QString QtListFileDialogs::saveFileName(QWidget *parent, const QString &folder)
{
    return chooseFile(parent, folder, true);
}

QString QtListFileDialogs::openFileName(QWidget *parent, const QString &folder)
{
    return chooseFile(parent, folder, false);
}
