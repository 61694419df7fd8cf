// tkmobil-cli from its arguments to its exit code: the language, the command line, the
// command, and the one place where failures become messages and exit codes.
#pragma once

#include <QStringList>

// arguments without the program's name; programFolder holds the catalogues.
int runCli(const QStringList &arguments, const QString &programFolder);

// The language code of the environment as LC_ALL, LC_MESSAGES or LANG give it: "de" or
// "en" (English for any language without a catalogue of ours).
QString environmentLanguage();
