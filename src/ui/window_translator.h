// Translation of a window's own texts. translateWindow() passes every non-empty text
// property of the window and its children (window title, text, tool tip, status tip,
// accessible name and description, placeholder, item texts, group box titles, tab texts, header
// labels, actions) through the catalogue and remembers each English source; retranslateWindow()
// sets every remembered property to the translation of its source again, whatever was written
// since. Widgets marked with excludeFromTranslation() (and their children) are skipped.
#pragma once

#include <QStringList>

class QObject;
class QWidget;

void excludeFromTranslation(QObject *object);
void translateWindow(QWidget *window);
void retranslateWindow(QWidget *window);
// The English sources translateWindow() remembered in the window: the texts the
// catalogues must hold.
QStringList translatedSources(QWidget *window);
