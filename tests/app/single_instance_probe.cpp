// A stand-in program for the single-instance tests: prints "first" or "second" on
// start, "raised" for each raise request, and ends when its input closes. With
// "--listen-after MS" the first copy listens only that long after its claim, as the
// program does once its window is on screen.
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance(QCoreApplication::applicationFilePath());
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype later = arguments.indexOf(QStringLiteral("--listen-after"));
    const auto when = later > 0 ? SingleInstance::Listen::Later : SingleInstance::Listen::Now;
    if (!instance.claim(when)) {
        std::puts("second");
        return 0;
    }
    std::puts("first");
    std::fflush(stdout);
    if (when == SingleInstance::Listen::Later)
        QTimer::singleShot(arguments.value(later + 1).toInt(), &instance, &SingleInstance::listen);
    QObject::connect(&instance, &SingleInstance::raiseRequested, [] {
        std::puts("raised");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
