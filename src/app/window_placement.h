// The main window's placement as kept in section "Form" of Config.ini, in the Windows
// terms the file has always used (show command, placement flags, positions). The window
// converts it to and from its QWidget geometry; this part only reads and writes the keys.
#pragma once

#include <QPoint>
#include <optional>

class ConfigStore;

struct WindowPlacement {
    // Show commands as Windows numbers them.
    static constexpr int kShowNormal = 1;
    static constexpr int kShowMinimized = 2;
    static constexpr int kShowMaximized = 3;

    int showCmd = kShowNormal;
    int flags = 0;
    int pixelsPerInch = 96;
    QPoint minPosition{-1, -1};
    QPoint maxPosition{-1, -1};
    // The restored window's rectangle; right and bottom lie just outside it.
    int normalLeft = 0;
    int normalTop = 0;
    int normalRight = 0;
    int normalBottom = 0;

    bool operator==(const WindowPlacement &) const = default;
};

// The stored placement; none when NormPos is missing or not four integers.
std::optional<WindowPlacement> readWindowPlacement(const ConfigStore &store);
// Writes all five keys in one write.
void writeWindowPlacement(ConfigStore &store, const WindowPlacement &placement);
