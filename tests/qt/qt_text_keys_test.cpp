// Key codes, captions, filters and number formats of the Qt front-end.
#include <gtest/gtest.h>

#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_text.h"
#include "platform/ui.h"

namespace hlc::ui {
namespace {

// One expected mapping: the Qt key and modifiers of a key event, the text that event carries, and
// the run-time code keyCodeFromQt must return, with `what` naming the row in a failure message.
struct KeyRow {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers mods;
    const char* text;
    int code;
};

// The rows cover function keys alone and with modifiers, Enter from both keyboard and keypad,
// plain, shifted and control letters, and keys that must give 0. Per the rows, Ctrl+Shift+A gives
// the same code as Ctrl+A.
TEST(QtKeys, KeyPressesMapToRunTimeCodes) {
    const KeyRow rows[] = {
        {"F1", Qt::Key_F1, Qt::NoModifier, "", 0x0F00},
        {"F10", Qt::Key_F10, Qt::NoModifier, "", 0x1800},
        {"F11", Qt::Key_F11, Qt::NoModifier, "", 0x1900},
        {"F12", Qt::Key_F12, Qt::NoModifier, "", 0x1A00},
        {"Ctrl+F1", Qt::Key_F1, Qt::ControlModifier, "", 0x40F00},
        {"Shift+F2", Qt::Key_F2, Qt::ShiftModifier, "", VAL_SHIFT_MODIFIER | 0x1000},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", VAL_ENTER_VKEY},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", VAL_ENTER_VKEY},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", VAL_ESC_VKEY},
        {"a", Qt::Key_A, Qt::NoModifier, "a", 'a'},
        {"Shift+a is A", Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "\x01", VAL_MENUKEY_MODIFIER | 'A'},
        {"Ctrl+Shift+A keeps no shift", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "\x01",
         VAL_MENUKEY_MODIFIER | 'A'},
        {"Alt+5", Qt::Key_5, Qt::AltModifier, "5", VAL_ALT_MODIFIER | '5'},
        {"space", Qt::Key_Space, Qt::NoModifier, " ", ' '},
        {"arrow has no code", Qt::Key_Left, Qt::NoModifier, "", 0},
        {"tab has no code", Qt::Key_Tab, Qt::NoModifier, "\t", 0},
        {"backspace has no code", Qt::Key_Backspace, Qt::NoModifier, "\b", 0},
        {"F13 has no code", Qt::Key_F13, Qt::NoModifier, "", 0},
        {"non-ASCII letter has no code", Qt::Key_Eacute, Qt::NoModifier, "\xc3\xa9", 0},
    };
    // Each row is checked on its own, so one failing row still lets the others run and names
    // itself.
    for (const KeyRow& r : rows)
        EXPECT_EQ(keyCodeFromQt(r.qtKey, r.mods, QString::fromUtf8(r.text)), r.code) << r.what;
}

TEST(QtKeys, FunctionKeyCodesFollowTheRunTimeTable) {
    // For F1 to F12 the mapping is checked both ways. For example, n = 5 pairs Qt::Key_F5 with
    // fKey(5), and fKey(5) must give back a one-key sequence of Qt::Key_F5.
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(keyCodeFromQt(Qt::Key_F1 + n - 1, Qt::NoModifier, {}), fKey(n)) << "F" << n;
        EXPECT_EQ(keySequenceFromCode(fKey(n)),
                  QKeySequence(QKeyCombination(static_cast<Qt::Key>(Qt::Key_F1 + n - 1))))
            << "F" << n;
    }
}

// A menu-key letter maps to the same Ctrl sequence whichever its case, as the 'A' and 'a' rows
// show. Codes naming no key give an empty sequence.
TEST(QtKeys, CodesMapToKeySequences) {
    struct Row {
        int code;
        QKeySequence seq;
    };
    const Row rows[] = {
        {fKey(5), QKeySequence(Qt::Key_F5)},
        {VAL_MENUKEY_MODIFIER | fKey(1), QKeySequence(Qt::CTRL | Qt::Key_F1)},
        {VAL_MENUKEY_MODIFIER | 'A', QKeySequence(Qt::CTRL | Qt::Key_A)},
        {VAL_MENUKEY_MODIFIER | 'a', QKeySequence(Qt::CTRL | Qt::Key_A)},
        {VAL_ALT_MODIFIER | VAL_SHIFT_MODIFIER | 'X',
         QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_X)},
        {VAL_ENTER_VKEY, QKeySequence(Qt::Key_Return)},
        {VAL_ESC_VKEY, QKeySequence(Qt::Key_Escape)},
        {0, QKeySequence()},
        {0x0F80, QKeySequence()},  // between F1 and F2: no key
        {0x1B00, QKeySequence()},  // past F12
    };
    // std::hex prints a failing code in hex, as the rows write it.
    for (const Row& r : rows) EXPECT_EQ(keySequenceFromCode(r.code), r.seq) << std::hex << r.code;
}

// The reverse trip: code to sequence, then back to a code.
TEST(QtKeys, ShortcutCodesRoundTripThroughQt) {
    // What a panel file names as a shortcut must come back as the same code
    // when the user presses that key.
    for (int code : {fKey(1), fKey(11), VAL_MENUKEY_MODIFIER | 'A', VAL_MENUKEY_MODIFIER | 'Z',
                     VAL_MENUKEY_MODIFIER | fKey(3), VAL_ENTER_VKEY, VAL_ESC_VKEY}) {
        // Only the first key combination of the sequence is used.
        const QKeyCombination k = keySequenceFromCode(code)[0];
        // The text is left empty, so the code must come from the key and modifiers alone.
        EXPECT_EQ(keyCodeFromQt(k.key(), k.keyboardModifiers(), {}), code) << std::hex << code;
    }
}

// buttonCaption drops "__" marks and doubles a lone '&' so Qt shows it instead of taking it as a
// mnemonic. Tags pass through unchanged.
TEST(QtText, CaptionsDropAcceleratorMarksAndKeepAmpersands) {
    EXPECT_EQ(buttonCaption("__Exit"), "Exit");
    EXPECT_EQ(buttonCaption("Save & Exit"), "Save && Exit");
    EXPECT_EQ(buttonCaption("<b>bold</b>"), "<b>bold</b>");
    // menuText turns the first "__" into Qt's '&' mnemonic and drops any later or trailing mark.
    EXPECT_EQ(menuText("E__xit"), "E&xit");
    EXPECT_EQ(menuText("__File"), "&File");
    EXPECT_EQ(menuText("Load & Save"), "Load && Save");
    EXPECT_EQ(menuText("Trailing__"), "Trailing");
    EXPECT_EQ(menuText("__A__B"), "&AB");
    // The doubled "[*]" makes Qt show it literally instead of treating it as the window-modified
    // placeholder.
    EXPECT_EQ(windowTitleText("Log [*]"), "Log [*][*]");
}

// A ';'-separated pattern list becomes one filter labelled with its patterns joined by ", ",
// followed by "All files (*)". Blank and repeated parts are dropped, and "*.*" or an empty list
// leaves only the catch-all.
TEST(QtText, FileDialogFiltersFromRunTimeFilters) {
    EXPECT_EQ(fileDialogFilters("*.csv;*.txt"),
              (QStringList{"*.csv, *.txt (*.csv *.txt)", "All files (*)"}));
    EXPECT_EQ(fileDialogFilters("*.csv"), (QStringList{"*.csv (*.csv)", "All files (*)"}));
    EXPECT_EQ(fileDialogFilters(" *.ini ; ;*.ini"),
              (QStringList{"*.ini (*.ini)", "All files (*)"}));
    EXPECT_EQ(fileDialogFilters(""), QStringList{"All files (*)"});
    EXPECT_EQ(fileDialogFilters("*.*"), QStringList{"All files (*)"});
    // The suffix comes from the first pattern. A wildcard in it, or no pattern at all, gives "".
    EXPECT_EQ(defaultSuffix("*.csv;*.txt"), "csv");
    EXPECT_EQ(defaultSuffix("*.*"), "");
    EXPECT_EQ(defaultSuffix("data*.t?t"), "");
    EXPECT_EQ(defaultSuffix(""), "");
}

// Each "name(pattern)" part becomes "name (pattern)", with "*.*" written as "*".
TEST(QtText, NamedTypesOfAFileDialog) {
    const std::string types = "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)";
    QString chosen;
    EXPECT_EQ(typeListFilters(types, "*.txt", &chosen),
              (QStringList{"csv files (*.csv)", "txt files (*.txt)", "log files (*.log)",
                           "all files (*)"}));
    // The type whose pattern equals the given default is the one chosen.
    EXPECT_EQ(chosen, "txt files (*.txt)");
    chosen.clear();
    typeListFilters(types, "*.dat", &chosen);
    // When no type matches, the first is chosen.
    EXPECT_EQ(chosen, "csv files (*.csv)");
    // A part without a pattern in brackets is not a type.
    chosen.clear();
    // "broken" has no bracketed pattern, so only x remains.
    EXPECT_EQ(typeListFilters("broken;x(*.x)", "", &chosen), QStringList{"x (*.x)"});
    // An empty list gives no filters, and a null chosen pointer is accepted.
    EXPECT_TRUE(typeListFilters("", "*.csv", nullptr).isEmpty());
}

// Integer types get 0 decimals whatever the step. Floating types get as many as the step has: 2
// for a whole or zero step, at most 6.
TEST(QtText, DecimalsAndNumberTexts) {
    EXPECT_EQ(decimalsFor(DataType::Int, 0.1), 0);
    EXPECT_EQ(decimalsFor(DataType::UInt, 1), 0);
    EXPECT_EQ(decimalsFor(DataType::Double, 1), 2);
    EXPECT_EQ(decimalsFor(DataType::Double, 0), 2);
    EXPECT_EQ(decimalsFor(DataType::Double, 0.5), 1);
    EXPECT_EQ(decimalsFor(DataType::Float, 0.25), 2);
    EXPECT_EQ(decimalsFor(DataType::Double, 0.001), 3);
    EXPECT_EQ(decimalsFor(DataType::Double, 1e-9), 6);
    // Int values are rounded to the nearest integer (-3.6 gives "-4"). The top of the UInt range
    // prints in full, and floating values show no trailing zeros.
    EXPECT_EQ(numberText(12.0, DataType::Int), "12");
    EXPECT_EQ(numberText(-3.6, DataType::Int), "-4");
    EXPECT_EQ(numberText(4294967295.0, DataType::UInt), "4294967295");
    EXPECT_EQ(numberText(0.1, DataType::Double), "0.1");
    EXPECT_EQ(numberText(12.5, DataType::Float), "12.5");
}

}  // namespace
}  // namespace hlc::ui
