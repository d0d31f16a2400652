#pragma once
// A table control: the model's cells in a QTableWidget, read-only for now
// (the program fills its tables; users look at them).
#include <QTableWidget>

namespace hlc::ui {

class TableView : public QTableWidget {
    Q_OBJECT
public:
    TableView(int panel, int control, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 160}; }
    // Draws the cells the model holds now.
    void refresh();

private:
    int panel_, control_;
};

}  // namespace hlc::ui
