/*
 * Gives the time-record grids one shared look and, after each model refresh, hides and sizes their
 * columns by column name. styleDtrGrid is called once when a grid is built. layoutDtrColumns reads
 * the column names from the grid's QueryModel result each time it runs, so it has to follow every
 * setResult that can change the columns.
 */
#include "DtrGridLook.h"

#include "data/QueryModel.h"
#include "shell/DesignLayout.h"
#include "shell/GridTools.h"
#include "shell/ScreenScale.h"

#include <QHeaderView>
#include <QTableView>

namespace orv {

void styleDtrGrid(QTableView& grid, bool titles) {
    makePickList(grid);
    grid.setAlternatingRowColors(false);
    // The minimum is lowered along with the default: a default below the header's minimum would
    // not make rows shorter than that minimum.
    grid.verticalHeader()->setMinimumSectionSize(17);
    grid.verticalHeader()->setDefaultSectionSize(17);
    grid.horizontalHeader()->setVisible(titles);
    grid.horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid.horizontalHeader()->setHighlightSections(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    grid.setFont(font);
    grid.setStyleSheet(QStringLiteral(
        "QTableView { background: white; color: black; }"
        "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(250,248,239), "
        "stop:1 rgb(248,243,225)); color: black; font-weight: bold; border: 1px solid rgb(220,215,200); "
        "padding: 1px; }"));
}

void layoutDtrColumns(QTableView& grid, const QStringList& hidden, const QList<QPair<QString, int>>& widths) {
    const auto* model = qobject_cast<const QueryModel*>(grid.model());
    // A grid with no model, or with a model that is not a QueryModel, is left as it is, since the
    // column names come from the model's result.
    if (!model)
        return;
    const QueryResult& r = model->result();
    // Widths are in design pixels, shown at the scale of the grid's screen.
    const ScreenScale& scale = DesignLayout::scaleOf(&grid);
    for (int c = 0; c < r.columnCount(); ++c) {
        const QString name = r.columnName(c);
        // Names match ignoring letter case. A column not named in hidden is shown again, so a
        // column hidden before a refresh reappears once the list stops naming it.
        grid.setColumnHidden(c, hidden.contains(name, Qt::CaseInsensitive));
        // Every matching entry is applied in list order, so for a name given twice the last width
        // wins; a column named in no entry keeps its current width.
        for (const auto& [column, width] : widths)
            if (column.compare(name, Qt::CaseInsensitive) == 0)
                grid.setColumnWidth(c, scale.px(width));
    }
}

} // namespace orv
