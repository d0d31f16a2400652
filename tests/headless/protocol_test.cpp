// The driver's text form: word splitting, quoting, numbers and key words.
#include "platform/headless/protocol.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui.h"

namespace hlc::ui {
namespace {

// One input line and the words splitWords must produce from it.
struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

// Spaces and tabs separate words, quotes keep spaces and allow empty words, escapes work only
// inside quotes, and '#' and UTF-8 bytes are ordinary characters.
TEST(SplitWords, SplitsBareAndQuotedWords) {
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"panels", {"panels"}},
        {"  set  main\tNUMERIC 4.5  ", {"set", "main", "NUMERIC", "4.5"}},
        {"set main NAME \"two words\"", {"set", "main", "NAME", "two words"}},
        {"answer \"\"", {"answer", ""}},
        {"\"\" \"\"", {"", ""}},
        {R"(echo "a \"quoted\" \\ back\nnew\ttab\rcr")",
         {"echo", "a \"quoted\" \\ back\nnew\ttab\rcr"}},
        {"get \"GetProduct.uir\" V_S_IN2", {"get", "GetProduct.uir", "V_S_IN2"}},
        {"key main X Ctrl+F5", {"key", "main", "X", "Ctrl+F5"}},
        {"echo caf\xc3\xa9 #not-a-comment", {"echo", "caf\xc3\xa9", "#not-a-comment"}},
    };
    for (const auto& c : cases) {
        // Preset so the test shows that splitWords replaces the vector instead of appending to it.
        std::vector<std::string> words{"stale"};
        std::string error;
        ASSERT_TRUE(splitWords(c.line, words, error)) << c.line << ": " << error;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

// Columns count from 1: in `echo "bad \q` the backslash is the 11th character. A trailing
// backslash inside quotes counts as a missing closing quote and is reported at the opening quote's
// column.
TEST(SplitWords, RefusesBadQuoting) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"echo \"open", "missing closing quote for the text at column 6"},
        {"echo \"ends with backslash\\", "missing closing quote for the text at column 6"},
        {"echo \"bad \\q escape\"", "unknown escape \\q at column 11"},
        {"echo ab\"cd\"", "quote inside a word at column 8"},
        {"echo \"ab\"cd", "text glued to a closing quote at column 10"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(splitWords(c.line, words, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

// Both quoting forms must fit on one line and read back as exactly the original text, leaving the
// following word intact.
TEST(Quoting, QuotedTextsReadBackAsTheSameWord) {
    const std::string texts[] = {
        "",      "plain",   "two words", "tab\there", "line\nbreak", "cr\r",    "\"",
        "\\",    "\\n",     "end\\",     " lead",     "trail ",      "a\"b\\c", "\xc3\xa9t\xc3\xa9",
        "#hash", "x=\"y\"",
    };
    for (const std::string& t : texts) {
        for (const std::string& written : {quoteText(t), quoteWord(t)}) {
            EXPECT_EQ(written.find('\n'), std::string::npos) << written;
            std::vector<std::string> words;
            std::string error;
            ASSERT_TRUE(splitWords("cmd " + written + " next", words, error)) << written;
            ASSERT_EQ(words.size(), 3u) << written;
            EXPECT_EQ(words[1], t) << written;
            EXPECT_EQ(words[2], "next");
        }
    }
}

// quoteWord leaves a word bare only when it is non-empty and has no space, quote, backslash or
// control byte; quoteText always adds quotes.
TEST(Quoting, WordsStayBareOnlyWhenSafe) {
    EXPECT_EQ(quoteWord("NUMERIC"), "NUMERIC");
    EXPECT_EQ(quoteWord("GetProduct.uir"), "GetProduct.uir");
    EXPECT_EQ(quoteWord(""), "\"\"");
    EXPECT_EQ(quoteWord("a b"), "\"a b\"");
    EXPECT_EQ(quoteWord("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(quoteWord("a\\b"), "\"a\\\\b\"");
    // The literal is split so that the C++ escape \x01 does not absorb the following b as another
    // hex digit; the raw byte stays unescaped inside the quotes.
    EXPECT_EQ(quoteWord(std::string("a\x01") + "b"),
              "\"a\x01"
              "b\"");
    EXPECT_EQ(quoteText("x"), "\"x\"");
}

// Numbers print in their shortest form, negative zero prints as "0" and large values use an
// exponent.
TEST(Numbers, FormatsShortestAndParsesWholeWords) {
    EXPECT_EQ(formatNumber(2), "2");
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(-0.0), "0");
    EXPECT_EQ(formatNumber(-12.5), "-12.5");
    EXPECT_EQ(formatNumber(1e20), "1e+20");

    // parseInt takes an optional sign and a 0x or 0X prefix, reads leading zeros as decimal ("010"
    // is 10), and refuses spaces, trailing text, a bare sign or prefix, and values outside int
    // ("4294967296" is 2 to the 32nd).
    const struct {
        const char* text;
        bool ok;
        int value;
    } ints[] = {
        {"0", true, 0},     {"42", true, 42},         {"-7", true, -7},  {"+3", true, 3},
        {"0x1A", true, 26}, {"0X0500", true, 0x500},  {"010", true, 10}, {"", false, 0},
        {"0x", false, 0},   {"12a", false, 0},        {"--5", false, 0}, {"-", false, 0},
        {" 5", false, 0},   {"4294967296", false, 0}, {"1.5", false, 0}, {"-0x10", true, -16},
    };
    for (const auto& c : ints) {
        // The value is checked only on success; the test does not check what a failed parse leaves
        // in v.
        int v = -999;
        EXPECT_EQ(parseInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    double d = 0;
    EXPECT_TRUE(parseDouble("2.5e1", d));
    EXPECT_EQ(d, 25);
    EXPECT_FALSE(parseDouble("2.5x", d));
    EXPECT_FALSE(parseDouble("", d));
    EXPECT_FALSE(parseDouble(" 1", d));
    // Non-finite words are refused even when the C library would accept them.
    EXPECT_FALSE(parseDouble("inf", d));
    EXPECT_FALSE(parseDouble("nan", d));
}

// Modifiers join with '+' in any order and are ORed into the base key, with Ctrl mapping to
// VAL_MENUKEY_MODIFIER. A single letter gives its character code, numbers go through the integer
// rules, and negative or unknown names are refused.
TEST(KeyWords, NamesAndNumbersGiveKeyCodes) {
    const struct {
        const char* text;
        bool ok;
        int key;
    } cases[] = {
        {"Enter", true, VAL_ENTER_VKEY},
        {"Esc", true, VAL_ESC_VKEY},
        {"F1", true, VAL_F1_VKEY},
        {"F12", true, fKey(12)},
        {"Ctrl+F5", true, fKey(5) | VAL_MENUKEY_MODIFIER},
        {"Shift+Alt+Enter", true, VAL_ENTER_VKEY | VAL_SHIFT_MODIFIER | VAL_ALT_MODIFIER},
        {"Ctrl+S", true, 'S' | VAL_MENUKEY_MODIFIER},
        {"0x0F00", true, VAL_F1_VKEY},
        {"65", true, 65},
        {"F13", false, 0},
        {"F0", false, 0},
        {"Ctrl+", false, 0},
        {"Hyper+A", false, 0},
        {"Return", false, 0},
        {"-1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int key = -1;
        EXPECT_EQ(parseKeyWord(c.text, key), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(key, c.key) << c.text;
        }
    }
}

// A duplicate text makes set::insert return false and fails the check. An unknown code falls back
// to a text that includes the number.
TEST(ErrorTexts, EveryCodeHasItsOwnText) {
    const int codes[] = {UIE_InvalidPanel,     UIE_InvalidControl,     UIE_InvalidAttribute,
                         UIE_InvalidValue,     UIE_FileNotFound,       UIE_BadFile,
                         UIE_ResourceNotFound, UIE_InvalidMenu,        UIE_NoFrontEnd,
                         UIE_Failed,           UIE_InvalidControlType, UIE_Refused};
    std::set<std::string> seen;
    for (int c : codes) {
        const std::string t = uiErrorText(c);
        EXPECT_FALSE(t.empty());
        EXPECT_EQ(t.find('\n'), std::string::npos);
        EXPECT_TRUE(seen.insert(t).second) << t;
    }
    EXPECT_EQ(uiErrorText(-99), "failed (code -99)");
}

}  // namespace
}  // namespace hlc::ui
