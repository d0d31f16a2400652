// The "D" status line's fields, as the measurement log and the strip chart
// cut them.
#include "common/status_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace hlc::common {
namespace {

TEST(StatusLine, FieldsAndTheirValues) {
    struct Case {
        const char* line;
        int column;
        const char* text;
        double value;
    } cases[] = {
        {"D00012,00345,", 0, "00012", 12},
        {"D00012,00345,", 1, "00345", 345},
        {"D00012,00345,", 2, "", 0},         // past the line
        {"D00012,003", 1, "003", 3},         // the line ends inside the field
        {"D   7 ,00001,", 0, "   7 ", 7},    // blanks before the digits
        {"D  +7 ,", 0, "  +7 ", 7},          // a plus sign
        {"D123456789,", 0, "12345", 12345},  // five characters, no more
        {"Dabcde,00009,", 0, "abcde", 0},    // no digits
        {"D00001,00002,00003,", 2, "00003", 3},
        {"D00001,", -1, "", 0},  // no such column
        {"D", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " column " + std::to_string(c.column));
        const int length = static_cast<int>(std::strlen(c.line));
        EXPECT_EQ(statusField(c.line, length, c.column), c.text);
        EXPECT_EQ(statusFieldValue(c.line, length, c.column), c.value);
    }
    EXPECT_EQ(statusField(nullptr, 10, 0), "");
    // The length given is the line's end, whatever follows in memory.
    EXPECT_EQ(statusField("D00012,00345,", 9, 1), "00");
}

}  // namespace
}  // namespace hlc::common
