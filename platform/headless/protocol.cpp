/*
 * Converts between the driver's text lines and values. splitWords() tokenizes a command line,
 * while quoteText() and quoteWord() write the quoted form for output using exactly the escapes
 * splitWords() reads back, so a quoted text round-trips. The parse functions accept only whole
 * words, with no leading or trailing text.
 */
#include "platform/headless/protocol.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/panel_file.h"
#include "platform/ui.h"

namespace hlc::ui {

namespace {

bool isSpace(char c) {
    // Only space and tab separate words; a carriage return or other whitespace belongs to a word.
    return c == ' ' || c == '\t';
}

}  // namespace

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    // Column numbers in the error messages are 1-based.
    while (i < n) {
        if (isSpace(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const std::size_t start = i;
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    word += c;
                    continue;
                }
                // A backslash as the last character leaves with closed still false, so it is
                // reported as a missing quote.
                if (i >= n) break;
                const char e = line[i++];
                switch (e) {
                    case '"':
                        word += '"';
                        break;
                    case '\\':
                        word += '\\';
                        break;
                    case 'n':
                        word += '\n';
                        break;
                    case 't':
                        word += '\t';
                        break;
                    case 'r':
                        word += '\r';
                        break;
                    default:
                        // i has passed the escape letter, so i - 1 is its 0-based index, which
                        // equals the 1-based column of the backslash.
                        error = "unknown escape \\" + std::string(1, e) + " at column " +
                                std::to_string(i - 1);
                        return false;
                }
            }
            if (!closed) {
                // start + 1 is the 1-based column of the opening quote.
                error = "missing closing quote for the text at column " + std::to_string(start + 1);
                return false;
            }
            // Example: "a"b fails here at column 4, where b follows the closing quote.
            if (i < n && !isSpace(line[i])) {
                error = "text glued to a closing quote at column " + std::to_string(i + 1);
                return false;
            }
        } else {
            while (i < n && !isSpace(line[i])) {
                // A quote may only open a word, never appear inside one: a"b fails at column 2.
                if (line[i] == '"') {
                    error = "quote inside a word at column " + std::to_string(i + 1);
                    return false;
                }
                word += line[i++];
            }
        }
        // A quoted "" gives an empty word, which a bare word never can.
        words.push_back(std::move(word));
    }
    // An empty or all-blank line succeeds with no words.
    return true;
}

std::string quoteText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string quoteWord(const std::string& text) {
    // An empty text must be quoted or it would vanish between separators.
    if (text.empty()) return "\"\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tab falls under u < 0x20; control characters other than tab, newline and CR are written
        // raw between the quotes, since quoteText() has no escape for them.
        if (c == ' ' || c == '"' || c == '\\' || u < 0x20 || u == 0x7f) return quoteText(text);
    }
    return text;
}

std::string formatNumber(double value) {
    // Also catches -0.0, which compares equal to 0.
    if (value == 0) return "0";  // no "-0"
    char buf[64];
    // to_chars with no format gives the shortest text that reads back to the same double, e.g. 0.1
    // gives "0.1".
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    if (r.ec != std::errc()) return "nan";
    return std::string(buf, r.ptr);
}

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    std::size_t pos = 0;
    bool negative = false;
    // The sign is taken here so "+5" and "-0x10" work; from_chars itself does not take a plus sign
    // and needs no 0x.
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        pos = 1;
    }
    int base = 10;
    // size > pos + 2 requires a digit after 0x; a bare "0x" stays base 10 and fails at the x.
    if (text.size() > pos + 2 && text[pos] == '0' &&
        (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // Requiring a digit first keeps from_chars from reading a second sign, so "--5" fails instead
    // of giving 5.
    if (pos >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos]))) return false;
    long long v = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    const auto r = std::from_chars(first, last, v, base);
    // Every character must be used; a value too large for long long also fails here.
    if (r.ec != std::errc() || r.ptr != last) return false;
    // Negated in 64 bits so "-2147483648" fits: 2147483648 parses, turns negative and passes the
    // range check.
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseDouble(const std::string& text, double& out) {
    // strtod skips leading whitespace itself, so a leading space or tab is refused here; end must
    // reach the text's end, which refuses trailing text.
    if (text.empty() || isSpace(text[0])) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // isfinite refuses "inf", "nan" and values that overflow to infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseKeyWord(const std::string& text, int& key) {
    int number = 0;
    // A number wins over a key name, so "1" is read as code 1, never through parseKeyName();
    // negative codes are refused.
    if (parseInt(text, number)) {
        if (number < 0) return false;
        key = number;
        return true;
    }
    return parseKeyName(text, key);
}

std::string uiErrorText(int code) {
    switch (code) {
        case UIE_InvalidPanel:
            return "invalid panel";
        case UIE_InvalidControl:
            return "invalid control";
        case UIE_InvalidAttribute:
            return "invalid attribute";
        case UIE_InvalidValue:
            return "invalid value";
        case UIE_FileNotFound:
            return "file not found";
        case UIE_BadFile:
            return "bad file";
        case UIE_ResourceNotFound:
            return "resource not found";
        case UIE_InvalidMenu:
            return "invalid menu";
        case UIE_NoFrontEnd:
            return "no front-end";
        case UIE_Failed:
            return "failed";
        case UIE_InvalidControlType:
            return "not possible on this kind of control";
        case UIE_Refused:
            return "refused: dimmed, hidden, an indicator or behind a popup";
        // Any other code, positive ones included, gets the generic text with its number.
        default:
            return "failed (code " + std::to_string(code) + ")";
    }
}

}  // namespace hlc::ui
