// The words that stand for a control transfer's end on the simulator's control socket
// (bootloader_pipe.h is the program's side, the simulator's control server the other).
#pragma once

#include "firmware/bootloader/usb_control_pipe.h"

#include <QByteArray>
#include <array>
#include <optional>
#include <utility>

namespace usbwords
{

inline const std::array<std::pair<UsbStatus, const char *>, 7> &table()
{
    static const std::array<std::pair<UsbStatus, const char *>, 7> words{{
        {UsbStatus::Ok, "ok"},
        {UsbStatus::Stall, "stall"},
        {UsbStatus::NoDevice, "gone"},
        {UsbStatus::Timeout, "timeout"},
        {UsbStatus::AccessDenied, "denied"},
        {UsbStatus::NotFound, "absent"},
        {UsbStatus::Failed, "failed"},
    }};
    return words;
}

inline QByteArray word(UsbStatus status)
{
    for (const auto &[s, w] : table())
        if (s == status)
            return w;
    return "failed";
}

inline std::optional<UsbStatus> status(const QByteArray &word)
{
    for (const auto &[s, w] : table())
        if (word == w)
            return s;
    return std::nullopt;
}

} // namespace usbwords
