#pragma once
// Panel API: tables and their cells. Part of ui.h.
//
// Threading rule: as ui.h says for the whole panel API. A table's content is
// published whole and never changed afterwards: a reader keeps the content it
// took (snapshotTable) for as long as it likes, without the model's lock,
// while writers publish new contents.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui_core.h"

namespace hlc::ui {

// ------------------------------------------------------------ tables
// Cells are addressed from 1 (row, column), as the run-time does.

// How number cells are shown.
struct TableNumberFormat {
    enum class Style : std::uint8_t {
        Shortest,    // the shortest text that reads back as the same number
        Fixed,       // `digits` decimals
        Scientific,  // d.ddde+xx with `digits` decimals
    };
    Style style = Style::Shortest;
    int digits = 2;  // 0 to 15; unused by Shortest

    bool operator==(const TableNumberFormat&) const = default;
};
std::string formatTableNumber(const TableNumberFormat& format, double value);

enum class CellKind : std::uint8_t { Empty, Number, Text };
enum class CellAttr { BackColor, TextColor };

// The content of a table control. Cells are kept by kind in flat arrays, row
// by row, so a large map costs its numbers, a byte of kind and, once any cell
// is coloured, its colours: no object per cell. Build one, then publish it
// with publishTable; once published it is shared read-only.
struct TableContent {
    int rows = 0, columns = 0;
    std::vector<CellKind> kinds;                         // rows x columns
    std::vector<double> numbers;                         // rows x columns
    std::unordered_map<std::size_t, std::string> texts;  // text cells by index
    // Empty while no cell has a colour of its own; else rows x columns, -1
    // for the front-end's own.
    std::vector<int> backColors, textColors;
    // Empty: numbered; else one per row (column).
    std::vector<std::string> rowLabels, columnLabels;
    TableNumberFormat format;

    bool inside(int row, int column) const {
        return row >= 1 && row <= rows && column >= 1 && column <= columns;
    }
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(column - 1);
    }
    CellKind kind(int row, int column) const { return kinds[index(row, column)]; }
    double number(int row, int column) const { return numbers[index(row, column)]; }
    const std::string& text(int row, int column) const;
    int color(CellAttr attr, int row, int column) const;
    bool coloured() const { return !backColors.empty() || !textColors.empty(); }
    // The cell as shown: a number in the table's format, a text as it is,
    // an empty cell as "".
    std::string cellText(int row, int column) const;
    // "" when the row (column) has no label.
    const std::string& rowLabel(int row) const;
    const std::string& columnLabel(int column) const;

    // Building. Each returns 0, or UIE_InvalidValue and changes nothing.
    // A new shape keeps every cell where it was; new cells are empty, labels
    // are cut or padded with "".
    int resize(int rows, int columns);
    // rows x columns cells from (row, column), values given row by row.
    int setNumbers(int row, int column, int rows, int columns, const double* values);
    int setColors(CellAttr attr, int row, int column, int rows, int columns, const int* values);
    // An empty list drops the labels; otherwise one per row (column).
    int setRowLabels(std::vector<std::string> labels);
    int setColumnLabels(std::vector<std::string> labels);
    int setFormat(const TableNumberFormat& format);
};
using TablePtr = std::shared_ptr<const TableContent>;

// Tables are kept to a size a window can show.
inline constexpr long kMaxTableCells = 10'000'000;

// Publishes a whole content in one step: a reader sees the old content or
// the new one, never part of either. The content is built by the caller,
// outside the model's lock.
int publishTable(int panel, int control, TableContent content);
// The content published now (never null for a table control).
bool snapshotTable(int panel, int control, TablePtr& out);
// Labels and number format of the published content, each one publish.
int setTableLabels(int panel, int control, std::vector<std::string> rowLabels,
                   std::vector<std::string> columnLabels);
int setTableNumberFormat(int panel, int control, const TableNumberFormat& format);

// The run-time's table calls. Each publishes a new content (a copy of the
// current one with the change): for a large table use the range calls or
// publishTable, not a call per cell.
//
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

// One cell read from a content, for code that walks cells one by one.
struct TableCell {
    bool isNumber = false;
    double number = 0;
    std::string text;
    int backColor = -1;  // -1: the front-end's own
    int textColor = -1;
};
struct TableSnapshot {
    int rows = 0, columns = 0;
    TablePtr content;
    TableCell at(int row, int column) const;
};
bool snapshotTable(int panel, int control, TableSnapshot& out);

}  // namespace hlc::ui
