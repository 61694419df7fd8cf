// A main window listening on a simulated USB bus of its own, with its real serial port, and
// simulated devices plugged into that bus.
#pragma once

#include "bus_client.h"
#include "control_usb_device.h"
#include "device/sim_bus_server.h"
#include "device/usb_hotplug.h"
#include "device_simulator.h"
#include "recording_dialogs.h"
#include "ui/device_arrival.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class UsbWindowTest : public ::testing::Test
{
protected:
    static constexpr std::uint16_t kApplicationVid = 0x1F26;
    static constexpr std::uint16_t kBootloaderVid = 0x03EB;
    // Settling waits (500 + 800 ms) and a slow, sanitized build leave room for this.
    static constexpr int kHandledWithinMs = 8000;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toLocal8Bit());
        qputenv(SimBusServer::kEnvironmentVariable, busPath().toLocal8Bit());
        m_form = std::make_unique<MainWindow>(MainWindowSetup{
            m_dir.filePath(QStringLiteral("Config.ini")), m_dir.path(), &m_dialogs, nullptr});
        qunsetenv(SimBusServer::kEnvironmentVariable);
        // Only arrivals connect, unless a test starts the search again itself.
        m_startupTimerStarted = m_form->arrival().startupTimer.isActive();
        m_form->arrival().startupTimer.stop();
        m_bus = std::make_unique<tksim::BusClient>(busPath());
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_bus->isConnected(); }, kHandledWithinMs));
    }

    void TearDown() override
    {
        m_bus.reset();
        m_form.reset();
        qunsetenv("TKMOBIL_SHARED_DOCUMENTS");
    }

    QString busPath() const { return m_dir.filePath(QStringLiteral("bus")); }

    // Starts a simulator of that kind and announces it; returns its port.
    QString plug(tksim::DeviceSimulator &sim)
    {
        QString port = sim.start();
        m_bus->add(kApplicationVid, tksim::UsbDevicePlayer::applicationPid(sim.kind()), port);
        return port;
    }

    // Waits until the arrival has connected the window to port and shown a page.
    bool connectedTo(const QString &port)
    {
        return QTest::qWaitFor(
            [&] {
                return m_form->port().connected() && m_form->port().portName() == port &&
                       m_form->connection().deviceKind != deNone;
            },
            kHandledWithinMs);
    }

    template <typename T> T *find(const char *name) const
    {
        T *widget = m_form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString currentPage() const
    {
        return find<QStackedWidget>("devicePages")->currentWidget()->objectName();
    }
    QStringList listedPorts() const
    {
        auto *box = find<QComboBox>("portChooser");
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    QStringList shownPictures() const
    {
        QStringList shown;
        for (const char *name : {"transmitterPicture", "receiverPicture", "newReceiverPicture",
                                 "repeaterPicture", "noDevicePicture"})
            if (!find<QWidget>(name)->isHidden())
                shown << QString::fromLatin1(name);
        return shown;
    }

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    bool m_startupTimerStarted = false;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<tksim::BusClient> m_bus;
};
