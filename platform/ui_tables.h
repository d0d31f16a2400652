#pragma once
// Panel API: tables and their cells. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API.
#include <string>
#include <vector>

#include "platform/ui_core.h"

namespace hlc::ui {

// ------------------------------------------------------------ tables
// Cells are addressed from 1 (row, column), as the run-time does.
struct TableCell {
    bool isNumber = false;
    double number = 0;
    std::string text;
    int backColor = -1;  // -1: the front-end's own
    int textColor = -1;
};
struct TableSnapshot {
    int rows = 0, columns = 0;
    std::vector<TableCell> cells;  // row by row
    const TableCell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    }
};
enum class CellAttr { BackColor, TextColor };
// index is where the first new row (column) goes, -1 appends.
int InsertTableRows(int panel, int control, int index, int count);
int InsertTableColumns(int panel, int control, int index, int count);
// count -1: from index to the end.
int DeleteTableRows(int panel, int control, int index, int count);
int DeleteTableColumns(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int& rows);
int GetNumTableColumns(int panel, int control, int& columns);
int SetTableCellVal(int panel, int control, int row, int column, double value);
int SetTableCellVal(int panel, int control, int row, int column, const std::string& value);
// A number cell read as text, or a text cell as a number, is UIE_InvalidValue.
int GetTableCellVal(int panel, int control, int row, int column, double& value);
int GetTableCellVal(int panel, int control, int row, int column, std::string& value);
// Fills rows x columns cells from (row, column) with values given row by row.
int SetTableCellRangeVals(int panel, int control, int row, int column, int rows, int columns,
                          const double* values);
int SetTableCellAttribute(int panel, int control, int row, int column, CellAttr attr, int value);
// Sets the attribute of rows x columns cells from (row, column) in one
// change, values given row by row (a whole coloured map in one step).
int SetTableCellRangeAttribute(int panel, int control, int row, int column, int rows, int columns,
                               CellAttr attr, const int* values);
int GetTableCellAttribute(int panel, int control, int row, int column, CellAttr attr, int& value);
bool snapshotTable(int panel, int control, TableSnapshot& out);

}  // namespace hlc::ui
