/*
 * Rebuilds the transmitter grids from a list. Each entry becomes one row with its name and
 * identifier converted from ANSI text, and the identifiers are grey. Only the editor's names can
 * be edited. The count label is set even when no grid is rebuilt.
 */
#include "ui/transmitter_grids.h"

#include "app/code_page.h"
#include "app/translate.h"
#include "lists/transmitter_list.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTableWidget>

namespace
{

QTableWidgetItem *cell(const QByteArray &ansiText, Qt::ItemFlags flags)
{
    auto *item = new QTableWidgetItem(fromAnsi(ansiText));
    // The given flags replace the item's defaults, so a cell is only enabled and selectable unless
    // editing is added.
    item->setFlags(flags);
    return item;
}

void fillGrid(QTableWidget *grid, const TransmitterList &list, bool namesEditable)
{
    // Dropping every row first discards all old items, so the new rows start empty.
    grid->setRowCount(0);
    grid->setHorizontalHeaderLabels({tk::tr("Name"), tk::tr("Transmitter ID")});
    grid->setRowCount(list.count());
    const Qt::ItemFlags readOnly = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    int row = 0;
    // row advances with each entry in list order, so entry i fills row i.
    for (const auto &entry : list) {
        grid->setItem(row, 0,
                      cell(entry->Name, namesEditable ? readOnly | Qt::ItemIsEditable : readOnly));
        QTableWidgetItem *id = cell(entry->SerialNum, readOnly);
        id->setForeground(QColor(kIdentifierGrey, kIdentifierGrey, kIdentifierGrey));
        grid->setItem(row, 1, id);
        ++row;
    }
}

} // namespace

void fillTransmitterGrids(const TransmitterList &list, const TransmitterGrids &grids,
                          bool inMainWindow, bool inListWindow)
{
    if (grids.countLabel)
        grids.countLabel->setText(tk::tr("Count: ") + QString::number(list.count()));

    // A grid that is not asked for counts as absent: it is neither filled nor paused.
    QTableWidget *mainGrid = inMainWindow ? grids.mainGrid : nullptr;
    QTableWidget *editorGrid = inListWindow ? grids.editorGrid : nullptr;
    for (QTableWidget *grid : {mainGrid, editorGrid})
        if (grid)
            grid->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([&] {
        for (QTableWidget *grid : {mainGrid, editorGrid})
            if (grid)
                grid->setUpdatesEnabled(true);
    });

    if (editorGrid)
        fillGrid(editorGrid, list, true);
    if (mainGrid) {
        fillGrid(mainGrid, list, false);
        // The receiver page shows the names alone.
        mainGrid->setColumnHidden(1, true);
    }
}
