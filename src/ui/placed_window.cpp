/*
 * Converts between a widget's geometry, which leaves the frame out, and the stored outer rectangle
 * of its normal state, whose right and bottom edges are exclusive. applyStoredPlacement applies a
 * stored placement only when its centre lies on a current screen and it has a positive size.
 * storePlacement derives the outer rectangle from the normal geometry plus the frame and writes it
 * back.
 */
#include "ui/placed_window.h"

#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void applyStoredPlacement(QWidget &window, const ConfigStore &config)
{
    const std::optional<WindowPlacement> stored = readWindowPlacement(config);
    if (!stored)
        return;
    // The stored right and bottom are one past the last pixel, hence the minus 1. Left 10 and
    // right 810 give a width of 800.
    const QRect outer(QPoint(stored->normalLeft, stored->normalTop),
                      QPoint(stored->normalRight - 1, stored->normalBottom - 1));
    // A placement saved on a screen that is no longer there would hide the window.
    const QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen || outer.width() <= 0 || outer.height() <= 0)
        return;
    // The frame's extra size is read from the window as it is now; the stored outer size minus it
    // is the client size.
    const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
    window.move(outer.topLeft());
    window.resize(outer.size() - frameExtra);
    // Only a maximised state is restored; a stored minimised state opens the window in its normal
    // state.
    if (stored->showCmd == WindowPlacement::kShowMaximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void storePlacement(const QWidget &window, ConfigStore &config)
{
    const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
    // Falls back to the current geometry when normalGeometry is not valid.
    const QRect normal =
        window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    // Subtracting the client area's offset inside the frame turns client coordinates into outer
    // ones.
    const QRect outer(normal.topLeft() -
                          (window.geometry().topLeft() - window.frameGeometry().topLeft()),
                      normal.size() + frameExtra);
    WindowPlacement placement;
    if (window.isMinimized())
        placement.showCmd = WindowPlacement::kShowMinimized;
    else if (window.isMaximized())
        placement.showCmd = WindowPlacement::kShowMaximized;
    placement.pixelsPerInch = window.logicalDpiY();
    placement.normalLeft = outer.left();
    placement.normalTop = outer.top();
    // The plus 1 makes right and bottom exclusive again, matching the minus 1 in
    // applyStoredPlacement.
    placement.normalRight = outer.right() + 1;
    placement.normalBottom = outer.bottom() + 1;
    writeWindowPlacement(config, placement);
}
