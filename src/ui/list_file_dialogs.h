// The file dialogs in which the list editor asks for a list file to save or load: one file
// type "*.json", the extension "json" added to a name typed without one. The editor takes
// them through this interface so tests can supply a file name without a screen.
#pragma once

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

class ListFileDialogs
{
public:
    virtual ~ListFileDialogs() = default;
    // The chosen file's path, or an empty string when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &folder) = 0;
    virtual QString openFileName(QWidget *parent, const QString &folder) = 0;
};

// QFileDialog; the save dialog asks before it replaces an existing file. The process's
// working folder stays as it is.
class QtListFileDialogs : public ListFileDialogs
{
public:
    QString saveFileName(QWidget *parent, const QString &folder) override;
    QString openFileName(QWidget *parent, const QString &folder) override;
};

// The dialog QtListFileDialogs shows, built but not shown.
std::unique_ptr<QFileDialog> makeListFileDialog(QWidget *parent, const QString &folder, bool save);
