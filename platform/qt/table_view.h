#pragma once
// A table control: the model's published content behind a
// QAbstractTableModel, so the view asks only for the cells it shows (no item
// or widget per cell; a 1001 x 1001 map scrolls like a small table).
// Read-only: the program fills its tables; users look at them.
#include <QAbstractTableModel>
#include <QTableView>

#include "platform/ui.h"

namespace hlc::ui {

class TableContentModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableContentModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Shows another content: a new shape resets the view, the same shape
    // only marks the cells changed (drawn again when visible).
    void setContent(TablePtr content);
    const TablePtr& content() const { return content_; }

private:
    TablePtr content_;
};

class TableView : public QTableView {
    Q_OBJECT
public:
    TableView(int panel, int control, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 160}; }
    // Takes the content the model holds now; an unchanged one costs nothing.
    void refresh();
    TableContentModel* contentModel() const { return model_; }

private:
    int panel_, control_;
    TableContentModel* model_;
};

}  // namespace hlc::ui
