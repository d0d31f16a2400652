// Value conversions: the wire text of each value type with its scaling
// rules in single precision, the integer value of an element, and the value
// a reply text gives a control.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "engine/naming.h"

namespace hlc::engine {
namespace {

// One input to wireText. what names the case through PrintTo, and integer, real and maximum fill
// the ControlReading.
struct WireCase {
    const char* what;
    char type;
    char letter;
    float scale;
    int integer;
    float real;
    int maximum;
    const char* expected;
};

// Lets gtest print a case by its description rather than its raw bytes.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.what;
}

class WireTextTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireTextTest, WritesTheElement) {
    const WireCase& c = GetParam();
    ControlReading r;
    r.integer = c.integer;
    r.real = c.real;
    r.maximum = c.maximum;
    // The text is the same for every case; only type 'S' reads it, and it sends it unchanged.
    r.text = "abc,1";
    EXPECT_EQ(wireText(c.type, c.letter, c.scale, r), c.expected);
}

// clang-format off
const WireCase kWireCases[] = {
    {"G group values go out as they are",       'D', 'G', 1.0f, 4, 0, 100, "4"},
    {"P of 50 on maximum 100 rounds 2047.5",    'F', 'P', 1.0f, 0, 50.0f, 100, "2048"},
    {"P of 20 on maximum 100",                  'F', 'P', 1.0f, 0, 20.0f, 100, "819"},
    {"P of 100 on maximum 100",                 'F', 'P', 1.0f, 0, 100.0f, 100, "4095"},
    {"P as D truncates 2047.5",                 'D', 'P', 1.0f, 50, 0, 100, "2047"},
    {"P on maximum 4095 is sent unscaled (F)",  'F', 'P', 1.0f, 0, 12.5f, 4095, "13"},
    {"P on maximum 4095 is sent unscaled (D)",  'D', 'P', 1.0f, 3000, 0, 4095, "3000"},
    {"P with scale 0 uses the letter rule",     'D', 'P', 0.0f, 50, 0, 100, "2047"},
    {"P on maximum 0 sends 0, not infinity",    'F', 'P', 1.0f, 0, 5.0f, 0, "0"},
    {"P on maximum 0 sends 0 (D)",              'D', 'P', 1.0f, 5, 0, 0, "0"},
    {"I truncates 511.5 (D)",                   'D', 'I', 1.0f, 50, 0, 0, "511"},
    {"I rounds 511.5 away from zero (F)",       'F', 'I', 1.0f, 0, 50.0f, 0, "512"},
    {"I rounds -511.5 away from zero (F)",      'F', 'I', 1.0f, 0, -50.0f, 0, "-512"},
    {"I truncates -511.5 toward zero (D)",      'D', 'I', 1.0f, -50, 0, 0, "-511"},
    {"other letters send the value",            'D', 'X', 0.0f, 7, 0, 100, "7"},
    {"other letters round F",                   'F', 'X', 1.0f, 0, 2.5f, 100, "3"},
    {"D scale multiplies, truncated",           'D', 'X', 2.5f, 3, 0, 0, "7"},
    {"D scale truncates toward zero",           'D', 'X', 2.5f, -3, 0, 0, "-7"},
    {"a scale overrides the P rule",            'D', 'P', 2.0f, 30, 0, 100, "60"},
    {"D scale in single precision",             'D', 'X', 1.5f, 16777217, 0, 0, "25165824"},
    {"F scale multiplies, rounded",             'F', 'O', 2.5f, 0, 3.0f, 0, "8"},
    {"G divides its scale by the value",        'G', 'Q', 500000.0f, 100, 0, 0, "5000"},
    {"G truncates the quotient",                'G', 'Q', 3.0f, 2, 0, 0, "1"},
    {"G of 0 with a scale sends 0",             'G', 'Q', 500000.0f, 0, 0, 0, "0"},
    {"G without a scale acts like D",           'G', 'Q', 1.0f, 9, 0, 0, "9"},
    {"a huge result saturates",                 'D', 'X', 1e10f, 1000, 0, 0, "2147483647"},
    {"S sends the text unchanged",              'S', 'V', 1.0f, 0, 0, 0, "abc,1"},
    {"0 sends an empty value",                  '0', 'V', 1.0f, 5, 5.0f, 0, ""},
    {"unknown types send nothing",              'X', 'V', 1.0f, 5, 5.0f, 0, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Types, WireTextTest, ::testing::ValuesIn(kWireCases));

TEST(ConversionTests, ElementIntegerValueRoundsWhereWireTextTruncates) {
    // Unlike wireText, P gives 2048 for 50 here. On maximum 4095 the value comes back unscaled,
    // and on maximum 0 it is 0.
    EXPECT_EQ(elementIntValue('P', 50, 1.0f, 100), 2048);  // rounded
    EXPECT_EQ(elementIntValue('P', 50, 0.0f, 4095), 50);
    EXPECT_EQ(elementIntValue('P', 5, 1.0f, 0), 0);
    EXPECT_EQ(elementIntValue('I', 50, 1.0f, 0), 511);  // truncated
    // 3*2.5 = 7.5 rounds away from zero to 8, and -3 gives -8. Letter H passes its value through
    // unchanged, even with scale 0.
    EXPECT_EQ(elementIntValue('X', 3, 2.5f, 0), 8);     // rounded
    EXPECT_EQ(elementIntValue('X', -3, 2.5f, 0), -8);
    EXPECT_EQ(elementIntValue('H', 1000, 0.0f, 0), 1000);  // an inquiry period
}

TEST(ConversionTests, FloatToIntSaturatesInsteadOfOverflowing) {
    // truncateToInt drops the fraction toward zero. Values beyond int range clamp to INT_MAX or
    // INT_MIN, and NaN gives 0.
    EXPECT_EQ(truncateToInt(2.9f), 2);
    EXPECT_EQ(truncateToInt(-2.9f), -2);
    EXPECT_EQ(truncateToInt(3e9f), INT_MAX);
    EXPECT_EQ(truncateToInt(-3e9f), INT_MIN);
    EXPECT_EQ(truncateToInt(NAN), 0);
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Infinity clamps to INT_MAX.
    EXPECT_EQ(roundHalfAwayToInt(2.5f), 3);
    EXPECT_EQ(roundHalfAwayToInt(-2.5f), -3);
    EXPECT_EQ(roundHalfAwayToInt(2.49f), 2);
    EXPECT_EQ(roundHalfAwayToInt(INFINITY), INT_MAX);
}

struct TextNumberCase {
    const char* text;
    int integer;
    float real;
};

class TextNumbers : public ::testing::TestWithParam<TextNumberCase> {};

// Leading spaces are skipped and trailing text is ignored. One sign is allowed, so "+-7" gives 0.
// The integer reading stops at '.', ',' or 'e', which makes "2e3" 2 while the real reading is
// 2000. Integer overflow clamps, and "1e99" reads as 0.0f because it is beyond float range.
TEST_P(TextNumbers, ReadLikeC) {
    const TextNumberCase& c = GetParam();
    EXPECT_EQ(textToInt(c.text), c.integer) << c.text;
    EXPECT_FLOAT_EQ(textToReal(c.text), c.real) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TextNumbers,
    ::testing::Values(TextNumberCase{"345  ", 345, 345.0f}, TextNumberCase{"  345", 345, 345.0f},
                      TextNumberCase{"-12x", -12, -12.0f}, TextNumberCase{"+7", 7, 7.0f},
                      TextNumberCase{"+-7", 0, 0.0f}, TextNumberCase{"1.5", 1, 1.5f},
                      TextNumberCase{"1,5", 1, 1.0f}, TextNumberCase{"2e3", 2, 2000.0f},
                      TextNumberCase{"abc", 0, 0.0f}, TextNumberCase{"", 0, 0.0f},
                      TextNumberCase{"99999999999", INT_MAX, 1e11f},
                      TextNumberCase{"-99999999999", INT_MIN, -1e11f},
                      TextNumberCase{"1e99", 1, 0.0f}));

TEST(ConversionTests, DisplayValueByType) {
    // D becomes an integer; text that does not start with a number gives 0.
    DisplayValue d = displayValue('D', " 345 ", 1.0f, false);
    EXPECT_EQ(d.kind, DisplayKind::Integer);
    EXPECT_EQ(d.integer, 345);

    d = displayValue('D', "nope", 1.0f, false);
    EXPECT_EQ(d.kind, DisplayKind::Integer);
    EXPECT_EQ(d.integer, 0);

    d = displayValue('F', "1.5", 1.0f, false);
    EXPECT_EQ(d.kind, DisplayKind::Real);
    EXPECT_FLOAT_EQ(d.real, 1.5f);

    // F multiplies by the scale unless the scale is 0.
    d = displayValue('F', "2", 0.0f, false);  // a scale of 0 does not multiply
    EXPECT_FLOAT_EQ(d.real, 2.0f);

    d = displayValue('F', "3", 0.5f, false);
    EXPECT_FLOAT_EQ(d.real, 1.5f);

    // 1023 * 0.09775171 is about 100.0.
    d = displayValue('F', "1023", 0.09775171f, false);  // a power reading of product 6
    EXPECT_NEAR(d.real, 100.0f, 1e-4f);

    d = displayValue('S', "VXB,abc", 1.0f, false);
    EXPECT_EQ(d.kind, DisplayKind::Text);
    EXPECT_EQ(d.text, "VXB,abc");

    // When the last argument is true, "\r\n" is appended to the text.
    d = displayValue('S', "abc", 1.0f, true);  // a text box appends what it is given
    EXPECT_EQ(d.text, "abc\r\n");

    // G, 0 and other types give no display value, so the control is left as it is.
    EXPECT_EQ(displayValue('G', "12", 1.0f, false).kind, DisplayKind::None);
    EXPECT_EQ(displayValue('0', "12", 1.0f, false).kind, DisplayKind::None);
    EXPECT_EQ(displayValue('Q', "12", 1.0f, false).kind, DisplayKind::None);
}

// Saved values (issue 25): written in their wire form, restored through the
// inverse of the element's conversion. Each case is saved text -> control
// value -> the text the next save writes.
struct RestoreCase {
    // saved is the stored wire text, value is what the control must get from it, and savedAgain is
    // what wireText writes from that value.
    const char* what;
    char type;
    char letter;
    float scale;
    int maximum;
    const char* saved;
    double value;
    const char* savedAgain;
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.what;
}

class RestoredValueTest : public ::testing::TestWithParam<RestoreCase> {};

// Restores a saved text into a control value, then checks that saving again gives savedAgain.
TEST_P(RestoredValueTest, ComesBackAsTheControlHadIt) {
    const RestoreCase& c = GetParam();
    const DisplayValue d = restoredValue(c.type, c.letter, c.scale, c.maximum, c.saved);
    ControlReading r;
    r.maximum = c.maximum;
    // D compares the integer, F the real, and any other type compares the text with the saved one.
    switch (c.type) {
        case 'D':
            ASSERT_EQ(d.kind, DisplayKind::Integer);
            EXPECT_EQ(d.integer, static_cast<int>(c.value));
            r.integer = d.integer;
            break;
        case 'F':
            ASSERT_EQ(d.kind, DisplayKind::Real);
            EXPECT_FLOAT_EQ(d.real, static_cast<float>(c.value));
            r.real = d.real;
            break;
        default:
            ASSERT_EQ(d.kind, DisplayKind::Text);
            EXPECT_EQ(d.text, c.saved);
            r.text = d.text;
            break;
    }
    // Traces: with P on maximum 100, "2047" restores to 49, not 50, because 50 would send 2048.
    // 49*40.95 = 2006.55 sends 2007. With scale -2, "-7" gives -7/-2 = 3.5, the control holds 4,
    // and the next save writes -8.
    EXPECT_EQ(wireText(c.type, c.letter, c.scale, r), c.savedAgain);
}

// clang-format off
const RestoreCase kRestoreCases[] = {
    {"P percent: 2048 is 50 %, not full power", 'F', 'P', 1.0f, 100,  "2048", 50,   "2048"},
    {"P percent: 4095 is 100 %",                'F', 'P', 1.0f, 100,  "4095", 100,  "4095"},
    {"P percent: 0 is 0 %",                     'F', 'P', 1.0f, 100,  "0",    0,    "0"},
    {"P percent rounds 819 to 20 %",            'F', 'P', 1.0f, 100,  "819",  20,   "819"},
    {"P percent: 50 % would send 2048 > 2047",  'F', 'P', 1.0f, 100,  "2047", 49,   "2007"},
    {"P percent on an integer control",         'D', 'P', 1.0f, 100,  "2047", 50,   "2047"},
    {"P percent with scale 0 as with 1",        'F', 'P', 0.0f, 100,  "2048", 50,   "2048"},
    {"P on 0..4095 comes back unchanged",       'F', 'P', 1.0f, 4095, "2048", 2048, "2048"},
    {"P on 0..4095 (integer)",                  'D', 'P', 1.0f, 4095, "3000", 3000, "3000"},
    {"a 5_ scale is divided back (real)",       'F', 'O', 10.0f, 0,   "40",   4,    "40"},
    {"a 5_ scale keeps the fraction",           'F', 'O', 10.0f, 0,   "45",   4.5,  "45"},
    {"a 5_ scale on an integer control",        'D', 'O', 10.0f, 0,   "40",   4,    "40"},
    {"a 5_ scale, integer, between two values", 'D', 'O', 10.0f, 0,   "45",   4,    "40"},
    {"a negative 5_ scale",                     'D', 'O', -2.0f, 0,   "-7",   4,    "-8"},
    {"I: 511 is 50 %",                          'D', 'I', 1.0f, 0,    "511",  50,   "511"},
    {"I: 1023 is 100 % (real)",                 'F', 'I', 1.0f, 0,    "1023", 100,  "1023"},
    {"identity (integer)",                      'D', 'G', 1.0f, 0,    "3",    3,    "3"},
    {"identity (real)",                         'F', 'X', 1.0f, 0,    "12",   12,   "12"},
    {"text comes back as it is",                'S', 'T', 1.0f, 0,    "a,b c", 0,   "a,b c"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kinds, RestoredValueTest, ::testing::ValuesIn(kRestoreCases));

// Over every wire value a percentage can have: the restore never sends more
// than was saved, and a whole percentage survives any number of restarts.
TEST(ConversionTests, ARestoreNeverSendsMoreThanWasSaved) {
    // Goes through every wire value 0..4095, for both types and for maxima 100 and 1000.
    for (char type : {'D', 'F'}) {
        for (int maximum : {100, 1000}) {
            for (int wire = 0; wire <= 4095; ++wire) {
                const DisplayValue d =
                    restoredValue(type, 'P', 1.0f, maximum, std::to_string(wire));
                ControlReading r;
                r.maximum = maximum;
                r.integer = d.integer;
                // Fills real from the integer when the restore gave an integer, so both fields
                // carry the value whichever type reads it.
                r.real = d.kind == DisplayKind::Real ? d.real : static_cast<float>(d.integer);
                ASSERT_LE(std::stoi(wireText(type, 'P', 1.0f, r)), wire) << type << wire;
            }
        }
    }
    // Each whole percentage on maximum 100 is saved, then restored and saved again three times,
    // and must stay the same percentage each time.
    for (int percent = 0; percent <= 100; ++percent) {
        ControlReading r;
        r.maximum = 100;
        r.real = static_cast<float>(percent);
        std::string saved = wireText('F', 'P', 1.0f, r);
        for (int restart = 0; restart < 3; ++restart) {
            const DisplayValue d = restoredValue('F', 'P', 1.0f, 100, saved);
            ASSERT_FLOAT_EQ(d.real, static_cast<float>(percent)) << saved;
            r.real = d.real;
            saved = wireText('F', 'P', 1.0f, r);
        }
    }
}

TEST(ConversionTests, RestoresThatLeaveTheControlAlone) {
    // "G" has no display conversion; "P" on a maximum of 0 sends 0 for any value.
    EXPECT_EQ(restoredValue('G', 'Q', 500000.0f, 0, "5000").kind, DisplayKind::None);
    // Type 0 has no display conversion either.
    EXPECT_EQ(restoredValue('0', 'V', 1.0f, 0, "1").kind, DisplayKind::None);
    // On maximum 0, P sends 0 for any value, so no control value can be derived from "2048".
    EXPECT_EQ(restoredValue('F', 'P', 1.0f, 0, "2048").kind, DisplayKind::None);
}

}  // namespace
}  // namespace hlc::engine
