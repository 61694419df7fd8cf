// The two grids that show the receiver's list (the receiver page's names and the list
// editor's names with identifiers) and the count label beside the first. Entry i of the
// list is row i of a grid, right below its header, so a grid row always finds its entry.
#pragma once

class QLabel;
class QTableWidget;
class TransmitterList;

// The widgets one rebuild writes to; a null pointer is skipped.
struct TransmitterGrids {
    QTableWidget *mainGrid = nullptr;   // receiver page: "Name" only
    QTableWidget *editorGrid = nullptr; // list editor: "Name" and "Transmitter ID"
    QLabel *countLabel = nullptr;       // "Count: n"
};

// Text colour of the identifier column.
constexpr int kIdentifierGrey = 128;

// Sets the count label, then rebuilds the main grid when inMainWindow and the editor's grid
// when inListWindow: header texts, one row per entry, identifiers grey. Repainting of the
// grids being rebuilt is suspended meanwhile and resumed however the rebuild ends.
void fillTransmitterGrids(const TransmitterList &list, const TransmitterGrids &grids,
                          bool inMainWindow, bool inListWindow);
