// A serial port the user may not open: the error names the udev rules and the group, while
// a port that is merely busy keeps the plain error.
#include "app/tk_error.h"
#include "device/qt_com_port.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The open's error text, or empty when it opened.
QString openError(const QString &path)
{
    QtComPort port;
    port.setPortName(path);
    try {
        port.open();
    } catch (const TkError &error) {
        return error.message();
    }
    return {};
}

bool namesTheFix(const QString &message)
{
    return message.contains(QLatin1String("60-tkmobil.rules")) &&
           message.contains(QLatin1String("sudo udevadm control --reload")) &&
           message.contains(QLatin1String("dialout"));
}

TEST(PortAccess, PortWithoutPermission_ErrorNamesTheRulesAndTheGroup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyACM9"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    if (::getuid() != 0) {
        ASSERT_TRUE(file.setPermissions({}));
        EXPECT_TRUE(namesTheFix(openError(path))) << openError(path).toStdString();
        return;
    }
    // Root may open anything: try it as nobody, in a child process.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ExeOther));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QString error = openError(path);
        std::fprintf(stderr, "%s\n", qPrintable(error));
        ::_exit(namesTheFix(error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the error does not name the fix; 2: no setuid";
}

TEST(PortAccess, BusyPort_KeepsThePlainError)
{
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    QtComPort first;
    first.setPortName(QString::fromLocal8Bit(name));
    first.open();
    const QString error = openError(QString::fromLocal8Bit(name));
    EXPECT_FALSE(error.isEmpty()) << "Qt's lock keeps a second open out";
    EXPECT_FALSE(namesTheFix(error));
    first.close();
    ::close(slave);
    ::close(master);
}

} // namespace
