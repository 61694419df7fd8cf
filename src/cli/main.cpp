// tkmobil-cli: every device operation from a terminal, on the window's core, without
// widgets or a display.
#include "app/resource_folder.h"
#include "cli/cli_output.h"
#include "cli/cli_program.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char **argv)
{
    // A closed pipe is an error the program reports, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    prepareConsole();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tkmobil-cli"));
    return runCli(QCoreApplication::arguments().mid(1), tk::programResourceFolder());
}
