#include "platform/qt/table_view.h"

#include <QHeaderView>

#include "platform/qt/qt_text.h"
#include "platform/ui.h"

namespace hlc::ui {

TableView::TableView(int panel, int control, QWidget* parent)
    : QTableWidget(0, 0, parent), panel_(panel), control_(control) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setDefaultSectionSize(64);
}

void TableView::refresh() {
    TableSnapshot t;
    if (!snapshotTable(panel_, control_, t)) return;
    setUpdatesEnabled(false);
    setRowCount(t.rows);
    setColumnCount(t.columns);
    for (int r = 1; r <= t.rows; ++r)
        for (int c = 1; c <= t.columns; ++c) {
            const TableCell& cell = t.at(r, c);
            QTableWidgetItem* it = item(r - 1, c - 1);
            if (!it) {
                it = new QTableWidgetItem;
                setItem(r - 1, c - 1, it);
            }
            it->setText(QString::fromStdString(
                cell.isNumber ? numberText(cell.number, DataType::Double) : cell.text));
            it->setBackground(cell.backColor >= 0 ? QBrush(rgbColor(cell.backColor)) : QBrush());
            it->setForeground(cell.textColor >= 0 ? QBrush(rgbColor(cell.textColor)) : QBrush());
        }
    setUpdatesEnabled(true);
}

}  // namespace hlc::ui
