// Table contents: built in flat arrays, published whole, read without the
// model's lock while a worker replaces them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ui.h"

using namespace hlc::ui;

namespace {

// Fixture with one panel holding a Table control and a Numeric control; the numeric control is the
// wrong-kind target for publishTable.
class UiTable : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        setObserver(nullptr);
        panel = NewPanel(0, "Tables", 0, 0, 300, 400);
        table = NewCtrl(panel, CtrlKind::Table, "T", 0, 0);
        numeric = NewCtrl(panel, CtrlKind::Numeric, "N", 0, 0);
        ASSERT_GE(table, 1);
    }
    void TearDown() override {
        setObserver(nullptr);
        resetModel();
    }
    // Returns the currently published content pointer; comparing two of these tells whether a
    // publish replaced the content.
    TablePtr published() {
        TablePtr t;
        EXPECT_TRUE(snapshotTable(panel, table, t));
        return t;
    }
    int panel = 0, table = 0, numeric = 0;
};

// A 2 x 3 content: numbers 11..23, a text at (2, 3), a back colour at (1, 2).
TableContent small() {
    // Rows and columns start at 1. setNumbers fills the 2x3 block from (1,1) row by row, so 12
    // lands at (1,2) and 23 at (2,3) before that cell is turned into text.
    TableContent c;
    c.resize(2, 3);
    const double v[] = {11, 12, 13, 21, 22, 23};
    c.setNumbers(1, 1, 2, 3, v);
    // kinds and texts are indexed by index(row, column); setting the kind to Text is what makes
    // the cell read as text.
    c.kinds[c.index(2, 3)] = CellKind::Text;
    c.texts[c.index(2, 3)] = "x";
    const int colour = 0x102030;
    // Colours are given per block; this is a 1x1 block at (1,2) with one colour.
    c.setColors(CellAttr::BackColor, 1, 2, 1, 1, &colour);
    return c;
}

// Each case runs on a fresh copy of small(), and a copy taken before the step lets a refused step
// be checked for changing nothing.
TEST_F(UiTable, BuildingAContentGivesItsStatus) {
    const double v[] = {1, 2, 3, 4};
    const int colours[] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::function<int(TableContent&)> op;
        int status;
    };
    // The cell limit refuses 10,000 x 1,001 even though both sides are positive. setNumbers
    // refuses a block that reaches past row 2 or column 3 or starts at row 0. It also refuses a
    // null array, unless the block has 0 rows and so no cells.
    const Case cases[] = {
        {"negative rows", [](TableContent& c) { return c.resize(-1, 2); }, UIE_InvalidValue},
        {"beyond the cell limit", [](TableContent& c) { return c.resize(10'000, 1'001); },
         UIE_InvalidValue},
        {"numbers inside", [&](TableContent& c) { return c.setNumbers(2, 2, 1, 2, v); }, 0},
        {"numbers past the last column",
         [&](TableContent& c) { return c.setNumbers(1, 3, 1, 2, v); }, UIE_InvalidValue},
        {"numbers past the last row", [&](TableContent& c) { return c.setNumbers(2, 1, 2, 1, v); },
         UIE_InvalidValue},
        {"numbers from row 0", [&](TableContent& c) { return c.setNumbers(0, 1, 1, 1, v); },
         UIE_InvalidValue},
        {"no numbers given", [](TableContent& c) { return c.setNumbers(1, 1, 1, 1, nullptr); },
         UIE_InvalidValue},
        {"no cells at all", [](TableContent& c) { return c.setNumbers(9, 9, 0, 4, nullptr); }, 0},
        {"colours inside",
         [&](TableContent& c) { return c.setColors(CellAttr::TextColor, 1, 1, 2, 2, colours); }, 0},
        {"colours outside",
         [&](TableContent& c) { return c.setColors(CellAttr::TextColor, 2, 3, 2, 1, colours); },
         UIE_InvalidValue},
        {"a label per row",
         [](TableContent& c) {
             return c.setRowLabels({"a", "b"});
         },
         0},
        {"too few row labels", [](TableContent& c) { return c.setRowLabels({"a"}); },
         UIE_InvalidValue},
        {"too many column labels",
         [](TableContent& c) {
             return c.setColumnLabels({"a", "b", "c", "d"});
         },
         UIE_InvalidValue},
        {"16 decimals",
         [](TableContent& c) {
             return c.setFormat({TableNumberFormat::Style::Fixed, 16});
         },
         UIE_InvalidValue},
        {"negative decimals",
         [](TableContent& c) {
             return c.setFormat({TableNumberFormat::Style::Scientific, -1});
         },
         UIE_InvalidValue},
    };
    for (const Case& k : cases) {
        TableContent c = small();
        const TableContent before = c;
        EXPECT_EQ(k.op(c), k.status) << k.what;
        // Negative statuses are the refusals, and only their contents are compared field by field.
        if (k.status < 0) {
            // A refused step leaves the content as it was.
            EXPECT_EQ(c.rows, before.rows) << k.what;
            EXPECT_EQ(c.numbers, before.numbers) << k.what;
            EXPECT_EQ(c.textColors, before.textColors) << k.what;
            EXPECT_EQ(c.rowLabels, before.rowLabels) << k.what;
            EXPECT_EQ(c.format, before.format) << k.what;
        }
    }
}

// Fixed rounds to the given number of decimals, so 1.005e3 gives "1005.00" and 2.5 with 0 decimals
// gives "2". An infinite value prints as plain "inf".
TEST_F(UiTable, NumbersAreShownInTheTablesFormat) {
    using S = TableNumberFormat::Style;
    struct Case {
        TableNumberFormat format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {{S::Shortest, 2}, 0.1, "0.1"},      {{S::Shortest, 2}, 90, "90"},
        {{S::Fixed, 2}, 1.005e3, "1005.00"}, {{S::Fixed, 0}, 2.5, "2"},
        {{S::Fixed, 3}, -0.25, "-0.250"},    {{S::Scientific, 2}, 12345, "1.23e+04"},
        {{S::Fixed, 2}, 1.0 / 0.0, "inf"},  // no "inf.00"
    };
    for (const Case& k : cases) EXPECT_EQ(formatTableNumber(k.format, k.value), k.text);

    // cellText formats number cells in the content's format, returns text cells as they are, and
    // gives "" for a cell that holds nothing.
    TableContent c = small();
    c.setFormat({S::Fixed, 1});
    EXPECT_EQ(c.cellText(1, 1), "11.0");
    EXPECT_EQ(c.cellText(2, 3), "x");  // texts are not numbers
    c.resize(3, 3);
    EXPECT_EQ(c.cellText(3, 1), "");  // an empty cell
}

// Inserting a row at 1 and a column at 2 shifts existing cells down and right. Number 11 moves
// from (1,1) to (2,1), 12 moves from (1,2) to (2,3), the text moves from (2,3) to (3,4), and the
// colour moves with its cell. New cells are Empty with colour -1, and new labels are "".
TEST_F(UiTable, ANewShapeKeepsCellsColoursAndLabelsWhereTheyWere) {
    ASSERT_EQ(publishTable(panel, table, small()), 0);
    ASSERT_EQ(setTableLabels(panel, table, {"r1", "r2"}, {"c1", "c2", "c3"}), 0);
    // A row before the first, a column before the second.
    ASSERT_EQ(InsertTableRows(panel, table, 1, 1), 0);
    ASSERT_EQ(InsertTableColumns(panel, table, 2, 1), 0);
    TablePtr t = published();
    ASSERT_EQ(t->rows, 3);
    ASSERT_EQ(t->columns, 4);
    EXPECT_EQ(t->kind(1, 1), CellKind::Empty);
    EXPECT_EQ(t->number(2, 1), 11);
    EXPECT_EQ(t->kind(2, 2), CellKind::Empty);
    EXPECT_EQ(t->number(2, 3), 12);
    EXPECT_EQ(t->color(CellAttr::BackColor, 2, 3), 0x102030);
    EXPECT_EQ(t->color(CellAttr::BackColor, 2, 2), -1);
    EXPECT_EQ(t->color(CellAttr::TextColor, 2, 3), -1);  // never coloured
    EXPECT_EQ(t->text(3, 4), "x");
    EXPECT_EQ(t->rowLabels, (std::vector<std::string>{"", "r1", "r2"}));
    EXPECT_EQ(t->columnLabels, (std::vector<std::string>{"c1", "", "c2", "c3"}));

    // Deleting them gives the first content back; a text cell overwritten
    // by a number is a number.
    ASSERT_EQ(DeleteTableRows(panel, table, 1, 1), 0);
    ASSERT_EQ(DeleteTableColumns(panel, table, 2, 1), 0);
    // Writing a number into the text cell makes it a Number cell; with no text cell left, the
    // texts array is empty.
    ASSERT_EQ(SetTableCellVal(panel, table, 2, 3, 7.5), 0);
    t = published();
    EXPECT_EQ(t->columnLabels, (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_EQ(t->kind(2, 3), CellKind::Number);
    EXPECT_EQ(t->text(2, 3), "");
    EXPECT_TRUE(t->texts.empty());
    EXPECT_EQ(t->number(2, 2), 22);
    // Shrinking cuts the labels, growing pads them.
    TableContent c = *t;
    // Going to 1x4 drops row 2 with its label and adds an empty fourth column label, while 12
    // stays at (1,2).
    ASSERT_EQ(c.resize(1, 4), 0);
    EXPECT_EQ(c.rowLabels, (std::vector<std::string>{"r1"}));
    EXPECT_EQ(c.columnLabels, (std::vector<std::string>{"c1", "c2", "c3", ""}));
    EXPECT_EQ(c.number(1, 2), 12);
}

// Each successful operation publishes a new content pointer and reports exactly one CtrlData
// change for the table; a refused one keeps the old pointer and reports nothing.
TEST_F(UiTable, OnePublishIsOneChangeAndABadContentNone) {
    std::vector<Change> seen;
    setObserver([&](const Change& c) { seen.push_back(c); });
    // Three malformed contents built around the builder's checks: a numbers array one entry short,
    // a text for a cell whose kind is Number, and one row label for two rows.
    TableContent inconsistent = small();
    inconsistent.numbers.pop_back();
    TableContent strayText = small();
    strayText.texts[0] = "not a text cell";
    TableContent wrongLabels = small();
    wrongLabels.rowLabels = {"one"};
    struct Case {
        const char* what;
        std::function<int()> op;
        int status;
    };
    const Case cases[] = {
        {"a whole content", [&] { return publishTable(panel, table, small()); }, 0},
        {"arrays of another size", [&] { return publishTable(panel, table, inconsistent); },
         UIE_InvalidValue},
        {"a text for a number cell", [&] { return publishTable(panel, table, strayText); },
         UIE_InvalidValue},
        {"labels of another count", [&] { return publishTable(panel, table, wrongLabels); },
         UIE_InvalidValue},
        {"not a table", [&] { return publishTable(panel, numeric, small()); },
         UIE_InvalidControlType},
        {"no such control", [&] { return publishTable(panel, 99, small()); }, UIE_InvalidControl},
        {"labels",
         [&] {
             return setTableLabels(panel, table, {}, {"a", "b", "c"});
         },
         0},
        {"labels of another count", [&] { return setTableLabels(panel, table, {"a"}, {}); },
         UIE_InvalidValue},
        {"a format",
         [&] {
             return setTableNumberFormat(panel, table, {TableNumberFormat::Style::Fixed, 4});
         },
         0},
        {"a format out of range",
         [&] {
             return setTableNumberFormat(panel, table, {TableNumberFormat::Style::Fixed, 99});
         },
         UIE_InvalidValue},
    };
    for (const Case& k : cases) {
        seen.clear();
        // before is taken per case, so each case is judged against whatever the previous case left
        // published.
        TablePtr before = published();
        EXPECT_EQ(k.op(), k.status) << k.what;
        if (k.status == 0) {
            ASSERT_EQ(seen.size(), 1u) << k.what;
            EXPECT_EQ(seen[0].type, Change::CtrlData);
            EXPECT_EQ(seen[0].control, table);
            EXPECT_NE(published(), before) << k.what;
        } else {
            EXPECT_TRUE(seen.empty()) << k.what;
            EXPECT_EQ(published(), before) << k.what;
        }
    }
    // After all the cases the table holds small() with 4-digit Fixed format and column labels a,
    // b, c. The empty row-label list leaves rowLabel(1) as "", and 12 prints as "12.0000".
    TablePtr t = published();
    EXPECT_EQ(t->format.digits, 4);
    EXPECT_EQ(t->columnLabel(3), "c");
    EXPECT_EQ(t->rowLabel(1), "");
    EXPECT_EQ(t->cellText(1, 2), "12.0000");
}

// A worker replaces a 1001 x 1001 map while the reader takes snapshots: each
// content carries one number in every value, colour and label, so a reader
// that ever saw a mix of two would find it.
TEST_F(UiTable, ALargeTableIsSeenWholeWhileAWorkerReplacesIt) {
    constexpr int n = 1001;
    constexpr int publishes = 6;
    // Builds content k with every number, back colour and row label equal to k, so a snapshot that
    // mixed two publishes would have unequal entries.
    auto content = [](int k) {
        TableContent c;
        c.resize(n, n);
        std::vector<double> v(static_cast<std::size_t>(n) * n, k);
        std::vector<int> colours(v.size(), k);
        c.setNumbers(1, 1, n, n, v.data());
        c.setColors(CellAttr::BackColor, 1, 1, n, n, colours.data());
        c.setRowLabels(std::vector<std::string>(n, std::to_string(k)));
        return c;
    };
    ASSERT_EQ(publishTable(panel, table, content(0)), 0);
    // first keeps the content-0 pointer alive across the later publishes; the checks at the end
    // show it was not changed in place.
    const TablePtr first = published();

    // done is atomic because the reader loop polls it while the worker sets it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int k = 1; k <= publishes; ++k) EXPECT_EQ(publishTable(panel, table, content(k)), 0);
        done = true;
    });
    int seenLast = 0, snapshots = 0;
    bool mixed = false;
    // The loop takes at least one snapshot even if the worker finishes before the reader starts.
    while (!done || snapshots == 0) {
        TablePtr t = published();
        ++snapshots;
        ASSERT_EQ(t->rows, n);
        const double k = t->numbers.front();
        // Sampling every 97th entry plus the last one keeps each pass short while still spanning
        // the whole array.
        for (std::size_t i = 0; i < t->numbers.size(); i += 97)
            mixed = mixed || t->numbers[i] != k || t->backColors[i] != static_cast<int>(k);
        mixed = mixed || t->numbers.back() != k || t->rowLabels.back() != std::to_string(int(k));
        // k is the publish index, so a later snapshot with a smaller k would mean an older content
        // came back.
        EXPECT_GE(k, seenLast);  // never an older content after a newer one
        seenLast = static_cast<int>(k);
    }
    worker.join();
    EXPECT_FALSE(mixed);
    // Every cell of the final content holds the last publish index, 6.
    EXPECT_EQ(published()->numbers[12345], publishes);
    // The first snapshot still holds what it held.
    EXPECT_EQ(first->numbers.back(), 0);
    EXPECT_EQ(first->rowLabel(n), "0");
}

}  // namespace
