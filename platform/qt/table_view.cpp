/*
 * Shows an immutable TableContent snapshot in a read-only QTableView through a
 * QAbstractTableModel. TableView::refresh takes the current content of its panel and control from
 * snapshotTable and hands it to TableContentModel::setContent. setContent swaps the shared pointer
 * and signals either a full reset or a change to every cell. The view then asks data() only for
 * the cells it draws, and Qt's zero-based rows and columns are converted to the content's
 * one-based ones.
 */
#include "platform/qt/table_view.h"

#include <QBrush>
#include <QHeaderView>

#include "platform/qt/qt_text.h"

namespace hlc::ui {

TableContentModel::TableContentModel(QObject* parent)
    : QAbstractTableModel(parent), content_(std::make_shared<const TableContent>()) {}

int TableContentModel::rowCount(const QModelIndex& parent) const {
    // A table has no child items: a valid parent has no rows or columns.
    return parent.isValid() ? 0 : content_->rows;
}

int TableContentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : content_->columns;
}

QVariant TableContentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Content cells are numbered from 1 and Qt indexes from 0, so Qt's row 0 is content row 1.
    const int r = index.row() + 1, c = index.column() + 1;
    if (!content_->inside(r, c)) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Shown as written: a cell's text is never markup.
            return QString::fromStdString(content_->cellText(r, c));
        case Qt::BackgroundRole: {
            // A negative colour means none is set, and the view's default brush is used.
            const int rgb = content_->color(CellAttr::BackColor, r, c);
            return rgb >= 0 ? QVariant(QBrush(rgbColor(rgb))) : QVariant();
        }
        case Qt::ForegroundRole: {
            const int rgb = content_->color(CellAttr::TextColor, r, c);
            return rgb >= 0 ? QVariant(QBrush(rgbColor(rgb))) : QVariant();
        }
        case Qt::TextAlignmentRole:
            // Number cells are right-aligned; other cells keep the view's default alignment.
            return content_->kind(r, c) == CellKind::Number
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
        default:
            return {};
    }
}

QVariant TableContentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    const std::string& label = orientation == Qt::Vertical ? content_->rowLabel(section + 1)
                                                           : content_->columnLabel(section + 1);
    // A row or column without a label shows its one-based number in the header.
    return label.empty() ? QVariant(section + 1) : QVariant(QString::fromStdString(label));
}

void TableContentModel::setContent(TablePtr content) {
    // A null pointer or the very same snapshot is ignored, which is what makes an unchanged
    // refresh free.
    if (!content || content == content_) return;
    // A new row or column count needs a model reset, so the view never asks for cells of the old
    // shape.
    if (content->rows != content_->rows || content->columns != content_->columns) {
        beginResetModel();
        content_ = std::move(content);
        endResetModel();
        return;
    }
    content_ = std::move(content);
    // An empty table has no valid index, so there is no range to report.
    if (content_->rows == 0 || content_->columns == 0) return;
    emit dataChanged(index(0, 0), index(content_->rows - 1, content_->columns - 1));
    emit headerDataChanged(Qt::Vertical, 0, content_->rows - 1);
    emit headerDataChanged(Qt::Horizontal, 0, content_->columns - 1);
}

TableView::TableView(int panel, int control, QWidget* parent)
    : QTableView(parent), panel_(panel), control_(control), model_(new TableContentModel(this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed sizes: the header never measures the contents of a large table.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void TableView::refresh() {
    TablePtr t;
    // The content is replaced only when snapshotTable reports success; otherwise the model keeps
    // what it shows.
    if (snapshotTable(panel_, control_, t)) model_->setContent(std::move(t));
}

}  // namespace hlc::ui
