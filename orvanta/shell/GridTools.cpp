/*
 * Helpers for QTableView grids. makePickList sets a grid up for choosing one row.
 * AdjustColumnWidths gathers the widths of the visible columns, together with the grid's scroll
 * bar, lines, row header and frame, into a GridMetrics. It passes them to fitColumnWidths and
 * writes the results back to the same columns in the same order.
 */
#include "GridTools.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

namespace orv {

void makePickList(QTableView& grid) {
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.verticalHeader()->setVisible(false);
}

std::vector<int> fitColumnWidths(const std::vector<int>& widths, const GridMetrics& m) {
    const int n = static_cast<int>(widths.size());
    if (n == 0)
        return widths;
    int total = 0;
    for (const int w : widths)
        total += w;
    // Each column adds one pixel for the line between columns.
    if (m.columnLines)
        total += n;
    // The scroll bar's width is always taken off, whether or not a scroll bar is showing.
    int available = m.gridWidth - m.scrollBarWidth;
    // A row indicator takes 11 pixels, and one more when column lines are drawn.
    if (m.rowIndicator) {
        available -= 11;
        if (m.columnLines)
            available -= 1;
    }
    // A 3D border costs 4 pixels and a flat one 2.
    if (m.border == GridMetrics::Border::Single3D)
        available -= 4;
    else if (m.border == GridMetrics::Border::SingleFlat)
        available -= 2;

    std::vector<int> out = widths;
    if (total < available) {
        // This is integer division, so leftover pixels stay unused. For example, 3 columns
        // totalling 300 with 310 available each grow by 3, to 309 in all.
        const int grow = (available - total) / n;
        for (int& w : out)
            w += grow;
    } else if (total > available) {
        const int excess = total - available;
        // Rounding up keeps the columns within the width. For example, an excess of 10 over 3
        // columns shrinks each column by 4, 12 in all.
        const int shrink = excess / n + (excess % n != 0 ? 1 : 0);
        for (int& w : out)
            w -= shrink;
    }
    return out;
}

void AdjustColumnWidths(QTableView& grid) {
    QHeaderView* header = grid.horizontalHeader();
    std::vector<int> columns;
    std::vector<int> widths;
    for (int c = 0; c < header->count(); ++c)
        if (!grid.isColumnHidden(c)) {
            columns.push_back(c);
            widths.push_back(grid.columnWidth(c));
        }
    GridMetrics m;
    m.gridWidth = grid.width();
    m.scrollBarWidth = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m.columnLines = grid.showGrid();
    m.rowIndicator = grid.verticalHeader()->isVisible();
    // Any frame other than NoFrame counts as a border: a Plain shadow counts as flat, and Raised
    // or Sunken as 3D.
    if (grid.frameShape() != QFrame::NoFrame)
        m.border = grid.frameShadow() == QFrame::Plain ? GridMetrics::Border::SingleFlat
                                                       : GridMetrics::Border::Single3D;
    const std::vector<int> fitted = fitColumnWidths(widths, m);
    for (size_t i = 0; i < columns.size(); ++i)
        grid.setColumnWidth(columns[i], fitted[i]);
}

} // namespace orv
