// Table controls: one immutable content per publish. A change copies the
// content it changes (under the model's lock, so two writers never lose each
// other's change) and publishes the copy; publishTable swaps in a content
// built outside the lock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

// Shortest style, and any NaN or infinity, use formatNumber. Otherwise printf is used: Fixed with
// 2 digits gives "3.14" for 3.14159, and the exponent form gives "3.14e+00".
std::string formatTableNumber(const TableNumberFormat& format, double value) {
    if (format.style == TableNumberFormat::Style::Shortest || !std::isfinite(value))
        return formatNumber(value);
    char b[64];
    // Keeps the precision within 0..15 even if a format bypassed setFormat's check.
    const int digits = std::clamp(format.digits, 0, 15);
    std::snprintf(b, sizeof b, format.style == TableNumberFormat::Style::Fixed ? "%.*f" : "%.*e",
                  digits, value);
    return b;
}

// ------------------------------------------------------------ content
namespace {

// Shared empty string returned by reference for missing texts and labels. It is static, so those
// references never dangle.
const std::string kNone;

// The content with a new shape: new row r (column c) takes old row
// rowFrom[r-1] (column colFrom[c-1]), 0 for a new empty one.
TableContent remap(const TableContent& old, const std::vector<int>& rowFrom,
                   const std::vector<int>& colFrom) {
    // Builds a content with a new shape. Each line maps to an old line, or to 0 for a new empty
    // line. For example, rowFrom {1,0,2} keeps old row 1, adds an empty row 2 and moves old row 2
    // to row 3.
    TableContent t;
    t.rows = static_cast<int>(rowFrom.size());
    t.columns = static_cast<int>(colFrom.size());
    t.format = old.format;
    const std::size_t n = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns);
    t.kinds.assign(n, CellKind::Empty);
    t.numbers.assign(n, 0.0);
    // An empty colour array means every cell is -1, so one is allocated only when the old content
    // had one.
    if (!old.backColors.empty()) t.backColors.assign(n, -1);
    if (!old.textColors.empty()) t.textColors.assign(n, -1);
    for (int r = 1; r <= t.rows; ++r) {
        const int oldR = rowFrom[static_cast<std::size_t>(r - 1)];
        // Cells of a new line stay Empty, 0 and -1.
        if (oldR < 1) continue;
        for (int c = 1; c <= t.columns; ++c) {
            const int oldC = colFrom[static_cast<std::size_t>(c - 1)];
            if (oldC < 1) continue;
            const std::size_t from = old.index(oldR, oldC), to = t.index(r, c);
            t.kinds[to] = old.kinds[from];
            t.numbers[to] = old.numbers[from];
            if (!t.backColors.empty()) t.backColors[to] = old.backColors[from];
            if (!t.textColors.empty()) t.textColors[to] = old.textColors[from];
            // `texts` holds entries only for Text cells, keyed by flat index, so only those cells
            // carry text across.
            if (old.kinds[from] == CellKind::Text) t.texts[to] = old.texts.at(from);
        }
    }
    // Lists with no labels stay empty; new lines get "".
    auto labels = [](const std::vector<std::string>& oldLabels, const std::vector<int>& from) {
        std::vector<std::string> out;
        if (oldLabels.empty()) return out;
        out.reserve(from.size());
        for (int f : from) out.push_back(f >= 1 ? oldLabels[static_cast<std::size_t>(f - 1)] : "");
        return out;
    };
    t.rowLabels = labels(old.rowLabels, rowFrom);
    t.columnLabels = labels(old.columnLabels, colFrom);
    return t;
}

// Maps a line to itself for the first `kept` lines and to 0 after that. identity(5, 3) is
// {1,2,3,0,0}; identity(2, 3) is {1,2}, so shrinking drops trailing lines.
std::vector<int> identity(int count, int kept) {
    std::vector<int> v(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < std::min(count, kept); ++i) v[static_cast<std::size_t>(i)] = i + 1;
    return v;
}

// Callers pass positive sizes, so checking the first and last corners covers the whole block.
bool rangeInside(const TableContent& t, int row, int column, int rows, int columns) {
    return t.inside(row, column) && t.inside(row + rows - 1, column + columns - 1);
}

}  // namespace

// Number and Empty cells have no entry, so they read as "".
const std::string& TableContent::text(int row, int column) const {
    auto it = texts.find(index(row, column));
    return it == texts.end() ? kNone : it->second;
}

// An empty array means no cell of that attribute was ever set, so every cell reads -1.
int TableContent::color(CellAttr attr, int row, int column) const {
    const auto& v = attr == CellAttr::BackColor ? backColors : textColors;
    return v.empty() ? -1 : v[index(row, column)];
}

// Numbers are formatted with the content's own format, and Empty cells give "".
std::string TableContent::cellText(int row, int column) const {
    switch (kind(row, column)) {
        case CellKind::Number:
            return formatTableNumber(format, number(row, column));
        case CellKind::Text:
            return text(row, column);
        case CellKind::Empty:
            break;
    }
    return {};
}

const std::string& TableContent::rowLabel(int row) const {
    return row >= 1 && row <= static_cast<int>(rowLabels.size())
               ? rowLabels[static_cast<std::size_t>(row - 1)]
               : kNone;
}

const std::string& TableContent::columnLabel(int column) const {
    return column >= 1 && column <= static_cast<int>(columnLabels.size())
               ? columnLabels[static_cast<std::size_t>(column - 1)]
               : kNone;
}

// Keeps the top-left block. For example, 3x4 to 5x2 keeps rows 1-3 and columns 1-2 and adds empty
// rows 4-5. The cell count is multiplied as long so a large product cannot overflow int. An
// unchanged shape returns without copying.
int TableContent::resize(int newRows, int newColumns) {
    if (newRows < 0 || newColumns < 0 ||
        static_cast<long>(newRows) * static_cast<long>(newColumns) > kMaxTableCells)
        return UIE_InvalidValue;
    if (newRows == rows && newColumns == columns) return 0;
    *this = remap(*this, identity(newRows, rows), identity(newColumns, columns));
    return 0;
}

// `values` is row-major, nRows x nColumns, and may be null only when nothing is written. The range
// is checked before any write, so a failure changes nothing.
int TableContent::setNumbers(int row, int column, int nRows, int nColumns, const double* values) {
    if (nRows < 0 || nColumns < 0 || (nRows > 0 && nColumns > 0 && !values))
        return UIE_InvalidValue;
    if (nRows == 0 || nColumns == 0) return 0;
    if (!rangeInside(*this, row, column, nRows, nColumns)) return UIE_InvalidValue;
    for (int r = 0; r < nRows; ++r) {
        // Writes a run of nColumns adjacent elements from index(row + r, column), which relies on
        // a row's cells being adjacent in the flat arrays.
        const std::size_t first = index(row + r, column);
        std::copy_n(values + static_cast<std::size_t>(r) * static_cast<std::size_t>(nColumns),
                    nColumns, numbers.begin() + static_cast<std::ptrdiff_t>(first));
        for (std::size_t i = first; i < first + static_cast<std::size_t>(nColumns); ++i) {
            // A cell that becomes a Number loses its text, so `texts` keeps only Text cells, which
            // consistent() requires.
            if (kinds[i] == CellKind::Text) texts.erase(i);
            kinds[i] = CellKind::Number;
        }
    }
    return 0;
}

int TableContent::setColors(CellAttr attr, int row, int column, int nRows, int nColumns,
                            const int* values) {
    if (nRows < 0 || nColumns < 0 || (nRows > 0 && nColumns > 0 && !values))
        return UIE_InvalidValue;
    if (nRows == 0 || nColumns == 0) return 0;
    if (!rangeInside(*this, row, column, nRows, nColumns)) return UIE_InvalidValue;
    auto& v = attr == CellAttr::BackColor ? backColors : textColors;
    // The colour array is first allocated here, filled with -1, so untouched cells keep "unset".
    if (v.empty()) v.assign(kinds.size(), -1);
    for (int r = 0; r < nRows; ++r)
        std::copy_n(values + static_cast<std::size_t>(r) * static_cast<std::size_t>(nColumns),
                    nColumns, v.begin() + static_cast<std::ptrdiff_t>(index(row + r, column)));
    return 0;
}

int TableContent::setRowLabels(std::vector<std::string> labels) {
    // An empty list clears the labels; any other list needs exactly one label per row.
    if (!labels.empty() && static_cast<int>(labels.size()) != rows) return UIE_InvalidValue;
    rowLabels = std::move(labels);
    return 0;
}

int TableContent::setColumnLabels(std::vector<std::string> labels) {
    if (!labels.empty() && static_cast<int>(labels.size()) != columns) return UIE_InvalidValue;
    columnLabels = std::move(labels);
    return 0;
}

int TableContent::setFormat(const TableNumberFormat& f) {
    if (f.digits < 0 || f.digits > 15) return UIE_InvalidValue;
    format = f;
    return 0;
}

// ------------------------------------------------------------ the model
namespace {

// Runs fn on the published content under the model's lock.
template <typename Fn>
int readTable(int panel, int control, Fn fn) {
    // fn gets the published content in place, not a copy, so it must only read. Non-table
    // controls, or tables with no content, give UIE_InvalidControlType.
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        if (c.kind != CtrlKind::Table || !c.table) return UIE_InvalidControlType;
        return fn(*c.table);
    });
}

// Runs fn on a copy of the published content and publishes the copy when
// fn succeeds (one change); a failure publishes nothing.
template <typename Fn>
int editTable(int panel, int control, Fn fn) {
    // Copy on write. Readers holding the published pointer, such as snapshots, never see the
    // change happen. A negative result from fn drops the copy, so nothing is published or
    // reported.
    Transaction t;
    int err;
    Control* c = findCtrl(t.model(), panel, control, err);
    if (!c) return err;
    if (c->kind != CtrlKind::Table || !c->table) return UIE_InvalidControlType;
    auto copy = std::make_shared<TableContent>(*c->table);
    const int r = fn(*copy);
    if (r < 0) return r;
    c->table = std::move(copy);
    // One CtrlData change per edit, however many cells fn touched.
    t.add(Change::CtrlData, panel, control);
    return r;
}

// Checks a content built outside the model: array sizes against rows x columns, label counts,
// digits in 0..15, and text entries only for Text cells within the grid.
bool consistent(const TableContent& t) {
    const std::size_t n = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns);
    auto sized = [&](const std::vector<int>& v) { return v.empty() || v.size() == n; };
    auto labelled = [](const std::vector<std::string>& v, int count) {
        return v.empty() || static_cast<int>(v.size()) == count;
    };
    if (t.rows < 0 || t.columns < 0 || static_cast<long>(n) > kMaxTableCells) return false;
    if (t.kinds.size() != n || t.numbers.size() != n || !sized(t.backColors) ||
        !sized(t.textColors) || !labelled(t.rowLabels, t.rows) ||
        !labelled(t.columnLabels, t.columns) || t.format.digits < 0 || t.format.digits > 15)
        return false;
    for (const auto& [i, text] : t.texts)
        if (i >= n || t.kinds[i] != CellKind::Text) return false;
    return true;
}

int insertLines(int panel, int control, int index, int count, bool rows) {
    return editTable(panel, control, [&](TableContent& t) {
        const int n = rows ? t.rows : t.columns;
        // Lines are inserted before `index`, which runs from 1 to n + 1; -1 appends and 0 is
        // rejected. With n 3, index 2 and count 2, `from` is {1,0,0,2,3}.
        if (count < 0 || index < -1 || index == 0 || index > n + 1) return UIE_InvalidValue;
        if (index == -1) index = n + 1;
        const long newRows = rows ? static_cast<long>(t.rows) + count : t.rows;
        const long newColumns = rows ? t.columns : static_cast<long>(t.columns) + count;
        // The product is computed as long so the cell limit check cannot overflow.
        if (newRows * newColumns > kMaxTableCells) return UIE_InvalidValue;
        std::vector<int> from(static_cast<std::size_t>(n + count));
        for (int line = 1; line <= n + count; ++line)
            from[static_cast<std::size_t>(line - 1)] =
                line < index ? line : (line >= index + count ? line - count : 0);
        t = rows ? remap(t, from, identity(t.columns, t.columns))
                 : remap(t, identity(t.rows, t.rows), from);
        return 0;
    });
}

int deleteLines(int panel, int control, int index, int count, bool rows) {
    return editTable(panel, control, [&](TableContent& t) {
        const int n = rows ? t.rows : t.columns;
        // A count of -1 deletes to the end, and larger counts are clipped to the lines left. With
        // n 5, index 2 and count 2, gone is 2 and `from` is {1,4,5}.
        if (index < 1 || index > n || count < -1) return UIE_InvalidValue;
        const int gone = count == -1 ? n - index + 1 : std::min(count, n - index + 1);
        std::vector<int> from(static_cast<std::size_t>(n - gone));
        for (int line = 1; line <= n - gone; ++line)
            from[static_cast<std::size_t>(line - 1)] = line < index ? line : line + gone;
        t = rows ? remap(t, from, identity(t.columns, t.columns))
                 : remap(t, identity(t.rows, t.rows), from);
        return 0;
    });
}

}  // namespace

int publishTable(int panel, int control, TableContent content) {
    // Checked before the lock, so a published content always satisfies the rules that readers and
    // remap rely on.
    if (!consistent(content)) return UIE_InvalidValue;
    // Made shared before the lock, so the lock only swaps a pointer; the old
    // content, left in `next`, is released after the lock (declared first).
    auto next = std::make_shared<const TableContent>(std::move(content));
    Transaction t;
    int err;
    Control* c = findCtrl(t.model(), panel, control, err);
    if (!c) return err;
    if (c->kind != CtrlKind::Table || !c->table) return UIE_InvalidControlType;
    std::swap(c->table, next);
    t.add(Change::CtrlData, panel, control);
    return 0;
}

// Hands out the shared pointer. A published content is never changed, so the caller can read it
// after the lock is gone.
bool snapshotTable(int panel, int control, TablePtr& out) {
    return readCtrl(panel, control, [&](Control& c, Panel&) {
               if (c.kind != CtrlKind::Table || !c.table) return UIE_InvalidControlType;
               out = c.table;
               return 0;
           }) >= 0;
}

int setTableLabels(int panel, int control, std::vector<std::string> rowLabels,
                   std::vector<std::string> columnLabels) {
    // Both lists are checked against a probe of the same shape before either is stored, so a bad
    // column list cannot leave new row labels behind. An empty list clears that side.
    return editTable(panel, control, [&](TableContent& t) {
        TableContent probe;
        probe.rows = t.rows;
        probe.columns = t.columns;
        if (probe.setRowLabels(rowLabels) < 0 || probe.setColumnLabels(columnLabels) < 0)
            return UIE_InvalidValue;
        t.rowLabels = std::move(rowLabels);
        t.columnLabels = std::move(columnLabels);
        return 0;
    });
}

int setTableNumberFormat(int panel, int control, const TableNumberFormat& format) {
    // Rejects a bad digit count before taking the lock; setFormat checks it again on the copy.
    if (format.digits < 0 || format.digits > 15) return UIE_InvalidValue;
    return editTable(panel, control, [&](TableContent& t) { return t.setFormat(format); });
}

int InsertTableRows(int panel, int control, int index, int count) {
    return insertLines(panel, control, index, count, true);
}
int InsertTableColumns(int panel, int control, int index, int count) {
    return insertLines(panel, control, index, count, false);
}
int DeleteTableRows(int panel, int control, int index, int count) {
    return deleteLines(panel, control, index, count, true);
}
int DeleteTableColumns(int panel, int control, int index, int count) {
    return deleteLines(panel, control, index, count, false);
}

int GetNumTableRows(int panel, int control, int& rows) {
    return readTable(panel, control, [&](const TableContent& t) {
        rows = t.rows;
        return 0;
    });
}

int GetNumTableColumns(int panel, int control, int& columns) {
    return readTable(panel, control, [&](const TableContent& t) {
        columns = t.columns;
        return 0;
    });
}

// A cell outside the table returns UIE_InvalidValue, and nothing is published.
int SetTableCellVal(int panel, int control, int row, int column, double value) {
    return editTable(panel, control,
                     [&](TableContent& t) { return t.setNumbers(row, column, 1, 1, &value); });
}

// Turns the cell into Text and zeroes its number, so a later numeric read of it fails.
int SetTableCellVal(int panel, int control, int row, int column, const std::string& value) {
    return editTable(panel, control, [&](TableContent& t) {
        if (!t.inside(row, column)) return UIE_InvalidValue;
        const std::size_t i = t.index(row, column);
        t.kinds[i] = CellKind::Text;
        t.numbers[i] = 0;
        t.texts[i] = value;
        return 0;
    });
}

int GetTableCellVal(int panel, int control, int row, int column, double& value) {
    return readTable(panel, control, [&](const TableContent& t) {
        // Only Number cells can be read as numbers; Text and Empty cells are errors.
        if (!t.inside(row, column) || t.kind(row, column) != CellKind::Number)
            return UIE_InvalidValue;
        value = t.number(row, column);
        return 0;
    });
}

// An empty cell reads as "" (it was never given a number).
int GetTableCellVal(int panel, int control, int row, int column, std::string& value) {
    return readTable(panel, control, [&](const TableContent& t) {
        // A Number cell is not formatted here; cellText does that.
        if (!t.inside(row, column) || t.kind(row, column) == CellKind::Number)
            return UIE_InvalidValue;
        value = t.text(row, column);
        return 0;
    });
}

int SetTableCellRangeVals(int panel, int control, int row, int column, int rows, int columns,
                          const double* values) {
    // Null values are allowed only for an empty block. The product is computed as long so the
    // check cannot overflow.
    if (rows < 0 || columns < 0 || (rows * static_cast<long>(columns) > 0 && !values))
        return UIE_InvalidValue;
    return editTable(panel, control, [&](TableContent& t) {
        return t.setNumbers(row, column, rows, columns, values);
    });
}

// The first colour set for an attribute allocates that attribute's array for the whole table.
int SetTableCellAttribute(int panel, int control, int row, int column, CellAttr attr, int value) {
    return editTable(panel, control,
                     [&](TableContent& t) { return t.setColors(attr, row, column, 1, 1, &value); });
}

int SetTableCellRangeAttribute(int panel, int control, int row, int column, int rows, int columns,
                               CellAttr attr, const int* values) {
    if (rows < 0 || columns < 0 || (rows * static_cast<long>(columns) > 0 && !values))
        return UIE_InvalidValue;
    return editTable(panel, control, [&](TableContent& t) {
        return t.setColors(attr, row, column, rows, columns, values);
    });
}

int GetTableCellAttribute(int panel, int control, int row, int column, CellAttr attr, int& value) {
    return readTable(panel, control, [&](const TableContent& t) {
        if (!t.inside(row, column)) return UIE_InvalidValue;
        // Gives -1 for a cell whose colour was never set.
        value = t.color(attr, row, column);
        return 0;
    });
}

// Gathers one cell from the shared content. The text is "" unless the cell is Text, and the number
// is 0 for Text cells.
TableCell TableSnapshot::at(int row, int column) const {
    TableCell cell;
    cell.isNumber = content->kind(row, column) == CellKind::Number;
    cell.number = content->number(row, column);
    cell.text = content->text(row, column);
    cell.backColor = content->color(CellAttr::BackColor, row, column);
    cell.textColor = content->color(CellAttr::TextColor, row, column);
    return cell;
}

// Wraps the pointer form. `out` is left unchanged when the control is not a table with content.
bool snapshotTable(int panel, int control, TableSnapshot& out) {
    TablePtr content;
    if (!snapshotTable(panel, control, content)) return false;
    out.rows = content->rows;
    out.columns = content->columns;
    out.content = std::move(content);
    return true;
}

}  // namespace hlc::ui
