// A top-level window's placement kept in Config.ini: the outer rectangle of its normal
// (restored) state and whether it is maximised or minimised, converted to and from the
// widget's geometry, which leaves the frame out.
#pragma once

class ConfigStore;
class QWidget;

// Moves and sizes the window as stored; nothing when nothing is stored or the stored
// rectangle lies on no screen there is now.
void applyStoredPlacement(QWidget &window, const ConfigStore &config);
// Stores where the window is now.
void storePlacement(const QWidget &window, ConfigStore &config);
