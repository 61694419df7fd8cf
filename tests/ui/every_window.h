// Every window and device page of the program, built and shown as the user meets them, in
// one language, for the tests that look at all of them (texts that fit, accessible names).
#pragma once

#include "lists/receiver_list.h"
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/application.h"
#include "ui/device_arrival.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/fonts.h"
#include "ui/list_coordinator.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"
#include "ui/receiver_list_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

class EveryWindow
{
public:
    using Check = std::function<void(const QString &what, QWidget *window)>;

    // The program's fonts as the application sets them, and a main window on a fresh
    // configuration in the language, with the catalogues of the build.
    explicit EveryWindow(const QString &language)
    {
        installFontSubstitutes();
        QApplication::setFont(uiFont(QStringLiteral("Segoe UI"), 9));
        QFile config(m_dir.filePath("Config.ini"));
        if (config.open(QIODevice::WriteOnly))
            config.write("[Application]\nLanguage=" + language.toUtf8() + "\n");
        config.close();
        main = std::make_unique<MainWindow>(
            MainWindowSetup{config.fileName(), qEnvironmentVariable("TK_BIN_DIR"), &dialogs,
                            std::make_unique<MemoryComPort>()});
        windows = std::make_unique<ProgramWindows>(*main);
        // Two paired transmitters, so the grids have rows under their headers.
        TransmitterList &list = main->lists().receiverList().transmitters;
        list.append(makeTransmitter("25303B4651:5C67:727D:88", "Haust\xfcr"));
        list.append(makeTransmitter("25303B4651:5C67:727D:89", "Garage"));
    }

    ~EveryWindow()
    {
        windows.reset();
        main.reset();
    }

    // Calls check with each window, or the main window at each of its pages, while it shows.
    void visit(const Check &check)
    {
        main->show();
        settle();
        check(QStringLiteral("main window, no device"), main.get());
        for (const auto &[device, what] :
             {std::pair{deTX8, "transmitter"}, {deRX8, "receiver"}, {deRepeater8, "repeater"}}) {
            showPage(device);
            check(QStringLiteral("main window, ") + QLatin1String(what), main.get());
        }
        showPage(deNone);
        main->arrival().bootloaderArrived(atxmega128A3U, QStringLiteral("1-1"));
        settle();
        check(QStringLiteral("main window, device in its boot loader"), main.get());
        main->arrival().bootloaderLeft();

        showWindow("list editor", &main->lists().receiverListWindow(), check);
        showWindow("flashing window", &windows->flashingWindow(), check);
        showWindow("firmware file chooser", &windows->firmwareChooser(), check);
        windows->selfUpdateWindow().showForManualCheck();
        showWindow("web update window", &windows->selfUpdateWindow(), check);
        showWindow("transfer window", &windows->transferWindow(), check);
        showWindow("flash monitor", &windows->flashLogView(), check);
        windows->firmwareNewsWindow().setNews(QStringLiteral("<p>V1.53</p>"));
        showWindow("firmware news", &windows->firmwareNewsWindow(), check);
    }

    std::unique_ptr<MainWindow> main;
    std::unique_ptr<ProgramWindows> windows;
    RecordingDialogs dialogs;

    // The device page of a transmitter, receiver or repeater at V1.34.
    void showPage(DeviceKind device)
    {
        DeviceConnection &c = main->connection();
        c.deviceKind = device;
        c.versionMajor = 1;
        c.versionMinor = 34;
        DevicePictures pictures = DevicePictures::none();
        pictures.tx = device == deTX8;
        pictures.newRx = device == deRX8;
        pictures.repeater = device == deRepeater8;
        pictures.off = device == deNone;
        c.setPictures(pictures);
        main->showDeviceView();
        settle();
    }

private:
    static void showWindow(const char *what, QWidget *window, const Check &check)
    {
        window->show();
        settle();
        check(QString::fromLatin1(what), window);
        window->hide();
    }

    // Layouts and queued work of the windows run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    QTemporaryDir m_dir;
};
