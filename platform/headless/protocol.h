#pragma once
// The text form of the automation driver's lines: splitting a command line
// into words, quoting texts for output, numbers and error texts. Pure
// functions, no state; safe from any thread.
#include <string>
#include <vector>

namespace hlc::ui {

// Splits a command line into words. Words are separated by spaces or tabs; a
// word that starts with a double quote runs to the matching quote and may
// hold spaces and the escapes \" \\ \n \t \r. A quote inside a bare word, a
// missing closing quote, an unknown escape or text glued to a closing quote
// is an error: returns false with a message in `error` (words then undefined).
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// The text in double quotes with the escapes above, always quoted.
std::string quoteText(const std::string& text);

// The text as a bare word when it can be one (not empty, no space, tab,
// quote, backslash or control character), quoted otherwise.
std::string quoteWord(const std::string& text);

// A double in its shortest form that reads back to the same value ("2",
// "0.1", "1e+20").
std::string formatNumber(double value);

// Parses a whole word as an integer: decimal, or hexadecimal with 0x.
bool parseInt(const std::string& text, int& out);
// Parses a whole word as a finite double.
bool parseDouble(const std::string& text, double& out);

// A key as scripts write it: a whole number (decimal, or hexadecimal with
// 0x) is that key code; anything else is a key name as panel files write it
// ("Enter", "Esc", "F1".."F12", one character, with "Ctrl+", "Shift+",
// "Alt+" in front).
bool parseKeyWord(const std::string& text, int& key);

// Text of a negative UIE_* result ("invalid panel", ...).
std::string uiErrorText(int code);

}  // namespace hlc::ui
