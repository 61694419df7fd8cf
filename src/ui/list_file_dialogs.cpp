#include "ui/list_file_dialogs.h"

#include <QFileDialog>

namespace
{

QString chooseFile(QWidget *parent, const QString &folder, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setDirectory(folder);
    dialog.setNameFilter(QStringLiteral("*.json"));
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString QtListFileDialogs::saveFileName(QWidget *parent, const QString &folder)
{
    return chooseFile(parent, folder, QFileDialog::AcceptSave);
}

QString QtListFileDialogs::openFileName(QWidget *parent, const QString &folder)
{
    return chooseFile(parent, folder, QFileDialog::AcceptOpen);
}
