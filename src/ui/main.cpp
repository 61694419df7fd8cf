// tkmobil: the Tarvesk Mobil configurator.
#include "tk_version.h"
#include "ui/application.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window system is needed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("tkmobil " TK_FILE_VERSION);
        return 0;
    }
    TkApplication app(argc, argv);
    return runProgram(app);
}
