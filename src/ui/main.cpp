// tkmobil: the Tarvesk Mobil configurator.
#include "ui/application.h"

int main(int argc, char **argv)
{
    TkApplication app(argc, argv);
    return runProgram(app);
}
