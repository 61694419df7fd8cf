// A simulated device on a pty with the program's serial port opened on it.
#pragma once

#include "device/qt_com_port.h"
#include "device_simulator.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

struct SimulatedPort {
    explicit SimulatedPort(DeviceKind kind) : sim(kind) { port.setPortName(sim.start()); }

    tksim::DeviceSimulator sim;
    QtComPort port;
};

// Milliseconds a callable takes.
template <typename F> qint64 elapsedMs(F &&f)
{
    QElapsedTimer clock;
    clock.start();
    f();
    return clock.elapsed();
}
