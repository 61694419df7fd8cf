// A small system for the connection check: a root folder with /dev, /sys, /proc and the
// udev rules folders, and the other facts as plain values. It starts healthy: a receiver
// on ttyACM0 (mode 0660, group "dialout", which the user is in), the rules installed,
// ModemManager not running, nobody holding the port, dfu-programmer 0.7.2, a device that
// answers. Each test breaks one thing.
#pragma once

#include "diag/connection_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

struct DiagFixture {
    static constexpr uint kUser = 1000;
    static constexpr uint kDialout = 20;

    QTemporaryDir dir;
    QHash<QString, QString> udev{{QStringLiteral("ID_MM_DEVICE_IGNORE"), QStringLiteral("1")}};
    uint euid = kUser;
    QList<uint> groups{kUser};
    bool aclGrants = false;
    QString writerSetting = QStringLiteral("dfu-programmer");
    QString simulatedBus;
    FlasherFacts flasher{QStringLiteral("/usr/bin/dfu-programmer"),
                         QStringLiteral("dfu-programmer 0.7.2"),
                         FlasherDialect::Current,
                         {},
                         {}};
    DeviceAnswer answer{true, {}, true, "Tarvesk Mobil RX8 V1.34"};
    QList<PresentSerialPort> ports{
        {QStringLiteral("ttyACM0"), QStringLiteral("USB\\VID_1F26&PID_8003")},
        {QStringLiteral("ttyS0"), {}}};
    QStringList identified; // the ports identify() was asked for

    DiagFixture()
    {
        makeFile(QStringLiteral("dev/ttyACM0"));
        QDir(dir.path()).mkpath(QStringLiteral("sys/class/tty/ttyACM0"));
        setPortMode(0660);
        groups.append(nodeGroup());
        makeFile(QStringLiteral("etc/udev/rules.d/60-tkmobil.rules"));
    }

    QString path(const QString &relative) const { return dir.filePath(relative); }

    void makeFile(const QString &relative, const QByteArray &content = {})
    {
        QDir(dir.path()).mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void remove(const QString &relative)
    {
        if (QFileInfo(path(relative)).isDir())
            QDir(path(relative)).removeRecursively();
        else
            QFile::remove(path(relative));
    }
    void setPortMode(mode_t mode)
    {
        ::chmod(path(QStringLiteral("dev/ttyACM0")).toLocal8Bit(), mode);
    }
    // The group the fixture's files get (the test's own); it plays "dialout".
    uint nodeGroup() const { return uint(::getegid()); }

    void runProcess(int pid, const QByteArray &command, const QString &holds = {})
    {
        makeFile(QStringLiteral("proc/%1/comm").arg(pid), command + '\n');
        if (!holds.isEmpty()) {
            QDir(dir.path()).mkpath(QStringLiteral("proc/%1/fd").arg(pid));
            QFile::link(holds, path(QStringLiteral("proc/%1/fd/3").arg(pid)));
        }
    }

    SystemFacts facts()
    {
        SystemFacts f;
        f.root = dir.path();
        f.euid = euid;
        f.groups = groups;
        f.ownPid = 1;
        f.udevProperties = [this](const QString &) { return udev; };
        f.groupName = [this](uint gid) {
            return gid == nodeGroup() ? QStringLiteral("dialout") : QString::number(gid);
        };
        f.userName = [](uint uid) {
            return uid == kUser ? QStringLiteral("anna") : QStringLiteral("root");
        };
        f.aclGrantsReadWrite = [this](const QString &, uint) { return aclGrants; };
        f.serialPorts = [this] { return ports; };
        f.simulatedBus = simulatedBus;
        f.writerSetting = writerSetting;
        f.flasher = [this] { return flasher; };
        f.identify = [this](const QString &port) {
            identified.append(port);
            return answer;
        };
        return f;
    }
};
