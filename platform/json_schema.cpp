/*
 * Validates a JSON document against a subset of JSON Schema. validateJson() builds a Checker over
 * the schema root, which walks schema and value together recursively and stops at the first
 * failure with a JSON pointer to the failing value and a message. Local "$ref" references resolve
 * against the root, and nesting through references and subschemas is capped at 64 levels. String
 * patterns are parsed into a list of byte-set items with repeat bounds, then matched by tracking
 * every text position each item can reach. Library exceptions, such as a keyword holding the wrong
 * JSON type, become a "schema is malformed" error.
 */
#include "platform/json_schema.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <vector>

namespace hlc::platform {
namespace {

using nlohmann::json;

// Patterns are checked by a small matcher of our own, not std::regex: the
// library's matcher recurses once per character and a long string in a panel
// file overflowed the stack. It takes the part of the syntax a schema needs:
// "^", "$", literals, ".", escapes (\d \w \s and escaped characters),
// bracket classes with ranges and "^", and the quantifiers * + ? {n} {n,}
// {n,m}. It runs in time linear in the text for each item of the pattern.
struct PatternItem {
    // One bit per byte value; items match bytes, so a multibyte UTF-8 character is seen as several
    // bytes.
    std::bitset<256> accepts;
    // Repeat bounds: a plain item is exactly one byte, * is 0 to kMany, + is 1 to kMany, ? is 0 to
    // 1.
    std::size_t min = 1;
    std::size_t max = 1;  // kMany: no limit
};
// The largest size_t means no limit; patternMatches caps it by the run length before using it as
// an index.
constexpr std::size_t kMany = static_cast<std::size_t>(-1);

struct Pattern {
    // Without ^ a match may begin at any position; without a final $ it may stop anywhere.
    bool atStart = false;
    bool atEnd = false;
    std::vector<PatternItem> items;
};

void addEscape(char c, std::bitset<256>& set) {
    auto range = [&](unsigned char a, unsigned char b) {
        for (unsigned v = a; v <= b; ++v) set.set(v);
    };
    // Any character other than d, w and s stands for itself, e.g. \. is a literal dot.
    switch (c) {
        case 'd':
            range('0', '9');
            break;
        case 'w':
            range('0', '9');
            range('a', 'z');
            range('A', 'Z');
            set.set('_');
            break;
        case 's':
            for (char w : {' ', '\t', '\n', '\r', '\f', '\v'})
                set.set(static_cast<unsigned char>(w));
            break;
        default:
            set.set(static_cast<unsigned char>(c));
            break;
    }
}

// Reads decimal digits into n and fails when there is none; the cap of 100000 keeps the count from
// overflowing.
bool readCount(const std::string& p, std::size_t& i, std::size_t& n) {
    const std::size_t begin = i;
    n = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
        n = n * 10 + static_cast<std::size_t>(p[i] - '0');
        if (n > 100000) return false;
        ++i;
    }
    return i > begin;
}

// Reads one atom, then its optional quantifier, per item; any syntax outside the supported part
// returns false, which check() reports as an invalid schema pattern.
bool parsePattern(const std::string& p, Pattern& out) {
    std::size_t i = 0;
    if (i < p.size() && p[i] == '^') {
        out.atStart = true;
        ++i;
    }
    while (i < p.size()) {
        const char c = p[i++];
        // $ is an anchor only as the last character; anywhere else it is refused below.
        if (c == '$' && i == p.size()) {
            out.atEnd = true;
            break;
        }
        PatternItem item;
        switch (c) {
            case '(':
            case ')':
            case '|':
            case '*':
            case '+':
            case '?':
            case '{':
            case '}':
            case ']':
            case '^':
            case '$':
                return false;  // groups, alternation, a stray quantifier or anchor
            case '.':
                // Dot takes every byte except newline and carriage return.
                item.accepts.set();
                item.accepts.reset('\n');
                item.accepts.reset('\r');
                break;
            case '\\':
                // A trailing backslash has nothing to escape.
                if (i == p.size()) return false;
                addEscape(p[i++], item.accepts);
                break;
            case '[': {
                bool negate = false;
                if (i < p.size() && p[i] == '^') {
                    negate = true;
                    ++i;
                }
                bool closed = false;
                bool first = true;
                while (i < p.size()) {
                    char a = p[i++];
                    // A ] right after [ or [^ is a member, so []a] holds ] and a.
                    if (a == ']' && !first) {
                        closed = true;
                        break;
                    }
                    first = false;
                    // Escapes add their whole set, e.g. [\d_] holds the digits and underscore.
                    if (a == '\\') {
                        if (i == p.size()) return false;
                        addEscape(p[i++], item.accepts);
                        continue;
                    }
                    // a-b is a range unless the dash comes right before ], where it is literal:
                    // [a-] holds a and -.
                    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
                        char b = p[i + 1];
                        // A range may not end in an escape, and a reversed range such as z-a is
                        // refused.
                        if (b == '\\') return false;
                        i += 2;
                        if (static_cast<unsigned char>(b) < static_cast<unsigned char>(a))
                            return false;
                        for (unsigned v = static_cast<unsigned char>(a);
                             v <= static_cast<unsigned char>(b); ++v)
                            item.accepts.set(v);
                        continue;
                    }
                    item.accepts.set(static_cast<unsigned char>(a));
                }
                if (!closed) return false;
                // The flip covers all 256 bytes, so [^a] also accepts newline.
                if (negate) item.accepts.flip();
                break;
            }
            default:
                item.accepts.set(static_cast<unsigned char>(c));
                break;
        }
        if (i < p.size()) {
            const char q = p[i];
            if (q == '*' || q == '+' || q == '?') {
                item.min = q == '+' ? 1 : 0;
                item.max = q == '?' ? 1 : kMany;
                ++i;
            } else if (q == '{') {
                ++i;
                // {3} is exactly 3, {3,} at least 3, {3,5} 3 to 5; {,5} has no first count and
                // fails.
                if (!readCount(p, i, item.min)) return false;
                item.max = item.min;
                if (i < p.size() && p[i] == ',') {
                    ++i;
                    item.max = kMany;
                    std::size_t m = 0;
                    if (readCount(p, i, m)) item.max = m;
                }
                // Needs the closing brace, and refuses max below min such as {5,3}.
                if (i == p.size() || p[i] != '}' || item.max < item.min) return false;
                ++i;
            }
            if (i < p.size() && (p[i] == '*' || p[i] == '+' || p[i] == '?' || p[i] == '{'))
                return false;  // lazy and nested quantifiers are not taken
        }
        out.items.push_back(item);
    }
    return true;
}

// The set of text positions the pattern can have reached, item by item.
bool patternMatches(const Pattern& pattern, const std::string& text) {
    const std::size_t n = text.size();
    // reached[k] marks text positions where the next item may start: every position without ^,
    // only 0 with it.
    std::vector<char> reached(n + 1, pattern.atStart ? 0 : 1);
    reached[0] = 1;
    // run[k] counts how many bytes in a row from k the current item accepts.
    std::vector<std::size_t> run(n + 1);
    // A difference array: each start k adds the interval from k+min to k+min(max,run[k]) of end
    // positions in O(1), keeping each item linear in the text.
    std::vector<int> delta(n + 2);
    for (const PatternItem& item : pattern.items) {
        run[n] = 0;
        for (std::size_t k = n; k-- > 0;)
            run[k] = item.accepts.test(static_cast<unsigned char>(text[k])) ? run[k + 1] + 1 : 0;
        std::fill(delta.begin(), delta.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k <= n; ++k) {
            // A start with fewer accepted bytes ahead than min reaches nothing.
            if (!reached[k] || run[k] < item.min) continue;
            const std::size_t longest = std::min(item.max, run[k]);
            ++delta[k + item.min];
            // longest is at most run[k], and k + run[k] is at most n, so this index stays within
            // the n + 2 entries.
            --delta[k + longest + 1];
            any = true;
        }
        // No position survives this item, so no later item can match.
        if (!any) return false;
        int open = 0;
        // The running sum turns the intervals back into the set of reachable positions.
        for (std::size_t k = 0; k <= n; ++k) {
            open += delta[k];
            reached[k] = open > 0;
        }
    }
    // Example ^a+$ on "aab": reached goes 1,0,0,0 to 0,1,1,0, and reached[3] is 0, so no match;
    // without $ any reached position ends a match.
    if (pattern.atEnd) return reached[n] != 0;
    for (char r : reached)
        if (r) return true;
    return false;
}

// Keeps only the schema root for $ref lookups; all other state travels in the arguments, and e is
// written only when a check fails.
class Checker {
public:
    explicit Checker(const json& root) : root_(root) {}

    bool check(const json& schema, const json& v, const std::string& ptr, SchemaError& e,
               int depth = 0) {
        // Counts every recursion, so a $ref cycle ends here instead of recursing without end.
        if (depth > 64) return fail(e, ptr, "schema nests too deeply");
        // true accepts any value; false rejects every value.
        if (schema.is_boolean()) return schema.get<bool>() || fail(e, ptr, "not allowed here");
        if (!schema.is_object()) return fail(e, ptr, "schema is not an object");

        // $ref does not replace its sibling keywords: the target is checked first, then the
        // keywords beside it.
        if (auto it = schema.find("$ref"); it != schema.end()) {
            const json* target = resolve(it->get<std::string>());
            if (!target) return fail(e, ptr, "schema reference " + it->dump() + " is unknown");
            if (!check(*target, v, ptr, e, depth + 1)) return false;
        }
        if (auto it = schema.find("type"); it != schema.end() && !typeMatches(*it, v))
            return fail(e, ptr, "must be " + typeText(*it) + ", not " + describe(v));
        if (auto it = schema.find("const"); it != schema.end() && *it != v)
            return fail(e, ptr, "must be " + it->dump());
        if (auto it = schema.find("enum"); it != schema.end()) {
            bool found = false;
            for (const auto& x : *it) found = found || x == v;
            if (!found) return fail(e, ptr, describe(v) + " is not one of " + it->dump());
        }
        if (v.is_number()) {
            double d = v.get<double>();
            if (auto it = schema.find("minimum"); it != schema.end() && d < it->get<double>())
                return fail(e, ptr, "must be at least " + it->dump());
            if (auto it = schema.find("maximum"); it != schema.end() && d > it->get<double>())
                return fail(e, ptr, "must be at most " + it->dump());
        }
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            // Lengths count code points, not bytes.
            std::size_t len = utf8Length(s);
            if (auto it = schema.find("minLength");
                it != schema.end() && len < it->get<std::size_t>())
                return fail(e, ptr, "must hold at least " + it->dump() + " characters");
            if (auto it = schema.find("maxLength");
                it != schema.end() && len > it->get<std::size_t>())
                return fail(e, ptr, "must hold at most " + it->dump() + " characters");
            if (auto it = schema.find("pattern"); it != schema.end()) {
                Pattern pattern;
                if (!it->is_string() || !parsePattern(it->get<std::string>(), pattern))
                    return fail(e, ptr, "schema pattern " + it->dump() + " is not valid");
                // The match is a search, so an unanchored pattern may match anywhere in the
                // string.
                if (!patternMatches(pattern, s))
                    return fail(e, ptr, describe(v) + " does not match " + it->dump());
            }
        }
        if (v.is_array()) {
            if (auto it = schema.find("minItems");
                it != schema.end() && v.size() < it->get<std::size_t>())
                return fail(e, ptr, "must hold at least " + it->dump() + " items");
            if (auto it = schema.find("maxItems");
                it != schema.end() && v.size() > it->get<std::size_t>())
                return fail(e, ptr, "must hold at most " + it->dump() + " items");
            // An object items applies to every element; an array items pairs schemas with
            // positions and leaves elements past its end unchecked.
            if (auto it = schema.find("items"); it != schema.end()) {
                for (std::size_t i = 0; i < v.size(); ++i) {
                    const json* s = &*it;
                    if (it->is_array()) {
                        if (i >= it->size()) break;
                        s = &(*it)[i];
                    }
                    if (!check(*s, v[i], ptr + "/" + std::to_string(i), e, depth + 1)) return false;
                }
            }
        }
        if (v.is_object()) {
            // Checked before the fields, so a missing field is reported ahead of any error inside
            // the present ones.
            if (auto it = schema.find("required"); it != schema.end())
                for (const auto& name : *it)
                    if (!v.contains(name.get<std::string>()))
                        return fail(e, ptr, "lacks the field \"" + name.get<std::string>() + "\"");
            const json* props = nullptr;
            if (auto it = schema.find("properties"); it != schema.end()) props = &*it;
            bool closed = false;
            // Only a boolean additionalProperties counts: false makes every field not listed in
            // properties an error.
            if (auto it = schema.find("additionalProperties");
                it != schema.end() && it->is_boolean())
                closed = !it->get<bool>();
            for (auto f = v.begin(); f != v.end(); ++f) {
                // The key is escaped so the pointer stays a valid JSON pointer.
                std::string child = ptr + "/" + escape(f.key());
                if (props && props->contains(f.key())) {
                    if (!check((*props)[f.key()], f.value(), child, e, depth + 1)) return false;
                } else if (closed) {
                    return fail(e, child, "field \"" + f.key() + "\" is not known");
                }
            }
        }
        // Branches are checked with scratch errors so a failed branch never overwrites e; when
        // none matches, the first branch's error is reported.
        if (auto it = schema.find("anyOf"); it != schema.end()) {
            SchemaError first;
            bool any = false;
            for (const auto& s : *it) {
                SchemaError tmp;
                if (check(s, v, ptr, tmp, depth + 1)) {
                    any = true;
                    break;
                }
                if (first.message.empty()) first = tmp;
            }
            if (!any) return fail(e, first.pointer, first.message);
        }
        if (auto it = schema.find("oneOf"); it != schema.end()) {
            int matches = 0;
            SchemaError first;
            for (const auto& s : *it) {
                SchemaError tmp;
                // Every branch is tried with no early exit, since a second match is what makes
                // oneOf fail.
                if (check(s, v, ptr, tmp, depth + 1))
                    ++matches;
                else if (first.message.empty())
                    first = tmp;
            }
            if (matches == 0) return fail(e, first.pointer, first.message);
            // A value matching two of three branches fails here even though each branch passed.
            if (matches > 1) return fail(e, ptr, "matches more than one form");
        }
        return true;
    }

private:
    const json& root_;

    static bool fail(SchemaError& e, const std::string& ptr, const std::string& msg) {
        e.pointer = ptr;
        e.message = msg;
        return false;
    }

    // JSON pointer escaping: a key a/b appears as a~1b and a~b as a~0b.
    static std::string escape(const std::string& key) {
        std::string out;
        for (char c : key) {
            if (c == '~')
                out += "~0";
            else if (c == '/')
                out += "~1";
            else
                out += c;
        }
        return out;
    }

    static std::size_t utf8Length(const std::string& s) {
        std::size_t n = 0;
        // Counts each byte that is not a continuation byte (10xxxxxx); "é" is 2 bytes but length
        // 1.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }

    const json* resolve(const std::string& ref) const {
        // Only references inside this document, starting with #/, are looked up; the rest is a
        // JSON pointer into the root.
        if (ref.rfind("#/", 0) != 0) return nullptr;
        try {
            // Both a malformed pointer and a missing target throw, and either gives null.
            const json& t = root_.at(json::json_pointer(ref.substr(1)));
            return &t;
        } catch (const json::exception&) {
            return nullptr;
        }
    }

    static bool oneTypeMatches(const std::string& t, const json& v) {
        if (t == "object") return v.is_object();
        if (t == "array") return v.is_array();
        if (t == "string") return v.is_string();
        if (t == "boolean") return v.is_boolean();
        if (t == "null") return v.is_null();
        if (t == "number") return v.is_number();
        if (t == "integer") {
            // A float with no fraction, such as 2.0, also counts as an integer.
            if (v.is_number_integer()) return true;
            if (v.is_number_float()) {
                // No cast to an integer type: 1e300 is a whole number too, and
                // the cast of a value out of its range is undefined.
                const double d = v.get<double>();
                return std::isfinite(d) && std::trunc(d) == d;
            }
        }
        return false;
    }

    static bool typeMatches(const json& type, const json& v) {
        if (type.is_string()) return oneTypeMatches(type.get<std::string>(), v);
        // An array of type names matches when any one name matches; entries that are not strings
        // are skipped.
        for (const auto& t : type)
            if (t.is_string() && oneTypeMatches(t.get<std::string>(), v)) return true;
        return false;
    }

    static std::string typeText(const json& type) {
        if (type.is_string()) return "a " + type.get<std::string>();
        std::string s;
        // ["string","null"] reads "a string or null".
        for (const auto& t : type) s += (s.empty() ? "a " : " or ") + t.get<std::string>();
        return s;
    }

    static std::string describe(const json& v) {
        std::string d = v.dump();
        // Dumps longer than 40 characters are cut to 37 plus "...", so messages stay short.
        if (d.size() > 40) d = d.substr(0, 37) + "...";
        return d;
    }
};

}  // namespace

bool validateJson(const nlohmann::json& schema, const nlohmann::json& doc, SchemaError& error) {
    try {
        Checker c(schema);
        // The schema is also the root that $ref pointers resolve against; checking starts with an
        // empty pointer, which names the whole document.
        return c.check(schema, doc, "", error);
    } catch (const nlohmann::json::exception& ex) {
        // A malformed-schema error has no pointer, since it belongs to no particular value.
        error.pointer.clear();
        error.message = std::string("schema is malformed: ") + ex.what();
        return false;
    }
}

}  // namespace hlc::platform
