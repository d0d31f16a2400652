/*
 * Loads panel definition files. resolvePanelFile maps a bare file name into panelsDirectory() as
 * NAME.json. readPanelFile then reads the file, parses it as JSON, and checks it against
 * panel.schema.json from the same folder, which is cached per folder. It then builds a
 * PanelFileDef through buildPanelFile and buildControl, which add the checks the schema cannot
 * express. Every failure becomes one message of the form "file: where: problem". "Where" is given
 * in panel, control and field names, derived from the schema error's JSON pointer by whereText.
 * parseKeyName and keyName convert between key names such as "Ctrl+F5" and key codes with modifier
 * bits.
 */
#include "platform/panel_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/json_schema.h"

namespace hlc::ui {
namespace {

using nlohmann::json;

constexpr const char* kSchemaFile = "panel.schema.json";

// Reads in binary mode so the bytes reach the JSON parser unchanged.
bool readText(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The schema is read once per folder; the files themselves are read on
// every load, as a panel file is data the program opens when needed.
bool loadSchema(const std::string& dir, json& schema, std::string& error) {
    // Only one folder's schema is kept. Reading from another folder replaces it. The copy into
    // `schema` is made under the lock, so each caller gets its own value.
    static std::mutex mutex;
    static std::string cachedDir;
    static json cached;
    std::lock_guard<std::mutex> g(mutex);
    if (cachedDir == dir && !cached.is_null()) {
        schema = cached;
        return true;
    }
    std::string text;
    std::string path = dir + "/" + kSchemaFile;
    if (!readText(path, text)) {
        error = std::string(kSchemaFile) + ": cannot open the panel schema in " + dir;
        return false;
    }
    try {
        // If parsing throws, `cached` and `cachedDir` stay as they were, so a bad schema is read
        // again on the next call.
        cached = json::parse(text);
    } catch (const json::parse_error& e) {
        error = std::string(kSchemaFile) + ": not valid JSON: " + e.what();
        return false;
    }
    cachedDir = dir;
    schema = cached;
    return true;
}

// "/panels/0/controls/3/range" -> "panel PANEL, control V_S_IN2, field range".
std::string whereText(const json& doc, const std::string& pointer) {
    // Splits on '/' and drops empty segments. A leading "/" or "" therefore yields no parts and an
    // empty place.
    std::vector<std::string> parts;
    std::stringstream ss(pointer);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (!part.empty()) parts.push_back(part);
    std::string where;
    auto nameAt = [&](const json& node) -> std::string {
        if (node.is_object() && node.contains("name") && node["name"].is_string())
            return node["name"].get<std::string>();
        return "";
    };
    auto add = [&](const std::string& s) {
        if (!where.empty()) where += ", ";
        where += s;
    };
    const json* node = &doc;
    std::string lastKey;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        const json* next = nullptr;
        // A segment is used as an object key when the object has it. Otherwise, on an array, it
        // must be a whole decimal index below the size. The walk stops at the first segment that
        // resolves neither way, so the place describes only the part that exists.
        if (node->is_object() && node->contains(p)) {
            next = &(*node)[p];
        } else if (node->is_array()) {
            char* end = nullptr;
            unsigned long idx = std::strtoul(p.c_str(), &end, 10);
            if (end && *end == '\0' && idx < node->size()) next = &(*node)[idx];
        }
        if (!next) break;
        // The element's kind comes from the key that led to its array. The element is named by its
        // "name" member, or else by a 1-based number: the element at index 2 of "controls" without
        // a name is "control #3".
        if (node->is_array()) {
            std::string n = nameAt(*next);
            std::string what = lastKey == "panels"     ? "panel"
                               : lastKey == "controls" ? "control"
                               : lastKey == "menus"    ? "menu"
                               : lastKey == "items"    ? "item"
                                                       : "entry";
            add(what + " " + (n.empty() ? "#" + std::to_string(std::stoul(p) + 1) : n));
        } else if (p == "menubar") {
            add("menu bar" + (nameAt(*next).empty() ? "" : " " + nameAt(*next)));
        } else if (p != "panels" && p != "controls" && p != "menus" && p != "items") {
            add("field " + p);
        }
        lastKey = p;
        node = next;
    }
    return where;
}

// With an empty place, "x.json: msg"; otherwise "x.json: panel P: msg".
std::string problem(const std::string& file, const std::string& where, const std::string& msg) {
    return file + ": " + (where.empty() ? "" : where + ": ") + msg;
}

bool isTextKind(CtrlKind k) {
    return k == CtrlKind::String || k == CtrlKind::TextMessage || k == CtrlKind::TextBox;
}
bool isListKind(CtrlKind k) {
    return k == CtrlKind::Ring || k == CtrlKind::ListBox || k == CtrlKind::RadioGroup;
}
bool isRangedKind(CtrlKind k) {
    return k == CtrlKind::Numeric || k == CtrlKind::NumericSlide || k == CtrlKind::SlideIndicator;
}

// " at line L, column C" of the first number beyond the range of a double
// (the parser says what but not where), or "".
std::string overflowPlace(const std::string& text) {
    // Scans the raw text outside string literals, skipping the character after a backslash so that
    // \" does not end a string. Newlines are counted everywhere, so lines inside strings count
    // too.
    bool inString = false;
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        }
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t end = i;
        while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) != nullptr) ++end;
        const std::string number = text.substr(i, end - i);
        if (std::isinf(std::strtod(number.c_str(), nullptr)))
            return " at line " + std::to_string(line) + ", column " +
                   std::to_string(i - lineStart + 1);
        // Jumps past the number just read; the loop's ++i then lands on the character after it.
        i = end - 1;
    }
    return "";
}

// A whole number that fits an int, or false: a double out of int's range
// must never be cast to one.
bool wholeInt(const json& v, int& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // 3.5 fails on trunc, and 3e9 fails above the int maximum.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) ||
        std::trunc(d) != d)
        return false;
    out = static_cast<int>(d);
    return true;
}

// A null limit means that side is unbounded, for example [null, 10, 1] allows anything up to 10.
double limitOf(const json& v, double ifNull) {
    return v.is_null() ? ifNull : v.get<double>();
}

// Checks what the schema cannot say and fills the control.
bool buildControl(const json& j, CtrlDef& c, std::string& msg) {
    c.name = j["name"].get<std::string>();
    // Kind and type are taken straight from their names. The checks below rely on the values these
    // calls leave in c.kind and c.type.
    kindFromName(j["kind"].get<std::string>(), c.kind);
    c.type = defaultDataType(c.kind);
    if (j.contains("type")) {
        // Tables and graphs take a type even though kindHoldsValue is false for them.
        if (!kindHoldsValue(c.kind) && c.kind != CtrlKind::Table && c.kind != CtrlKind::Graph) {
            msg = "a " + j["kind"].get<std::string>() + " holds no value and takes no type";
            return false;
        }
        dataTypeFromName(j["type"].get<std::string>(), c.type);
        // Text kinds must be string. Kinds that are neither text nor list must not be string. Only
        // list kinds may use either, and their items are checked against it below.
        if (isTextKind(c.kind) && c.type != DataType::String) {
            msg = "a " + j["kind"].get<std::string>() + " holds text: its type must be string";
            return false;
        }
        if (!isTextKind(c.kind) && !isListKind(c.kind) && c.type == DataType::String) {
            msg = "a " + j["kind"].get<std::string>() + " holds a number, not a string";
            return false;
        }
    }
    c.label = j.value("label", "");
    c.indicator = j.value("indicator", false);
    c.hidden = j.value("hidden", false);
    c.dimmed = j.value("dimmed", false);
    c.callback = j.value("callback", "");
    c.toolTip = j.value("tooltip", "");
    const auto& rect = j["rect"];
    // The rect is [left, top, width, height], and each entry must pass wholeInt before anything
    // else is read. A value such as 10.5 is reported by the same message as a missing entry.
    if (!rect.is_array() || rect.size() != 4 || !wholeInt(rect[0], c.left) ||
        !wholeInt(rect[1], c.top) || !wholeInt(rect[2], c.width) || !wholeInt(rect[3], c.height)) {
        msg = "rect must hold four whole numbers within the range of an int";
        return false;
    }
    c.hasRect = true;
    if (c.width <= 0 || c.height <= 0) {
        msg = "rect must have a positive width and height";
        return false;
    }
    if (j.contains("colors")) {
        const auto& col = j["colors"];
        if (col.contains("text"))
            c.textColor = std::stoi(col["text"].get<std::string>().substr(1), nullptr, 16);
        if (col.contains("back"))
            c.backColor = std::stoi(col["back"].get<std::string>().substr(1), nullptr, 16);
    }
    if (j.contains("shortcut") && !parseKeyName(j["shortcut"].get<std::string>(), c.shortcutKey)) {
        msg = "shortcut \"" + j["shortcut"].get<std::string>() + "\" is not a key name";
        return false;
    }
    if (j.contains("plots") || j.contains("axis_captions")) {
        if (c.kind != CtrlKind::Graph3D) {
            msg = "only 3D graphs have stored plots and axis captions";
            return false;
        }
        for (const auto& pj : j.value("plots", nlohmann::json::array()))
            c.plots.push_back({pj["name"].get<std::string>(), pj.value("contour_levels", 0)});
        for (const auto& cj : j.value("axis_captions", nlohmann::json::array()))
            c.axisCaptions.push_back(cj.get<std::string>());
    }
    if (j.contains("captions")) {
        if (c.kind != CtrlKind::ToggleButton && c.kind != CtrlKind::Switch) {
            msg = "only toggle buttons and switches have captions";
            return false;
        }
        c.hasCaptions = true;
        // Index 0 is the off caption and index 1 is the on caption.
        c.offText = j["captions"][0].get<std::string>();
        c.onText = j["captions"][1].get<std::string>();
    }
    if (j.contains("range")) {
        if (!isRangedKind(c.kind)) {
            msg = "only numerics and slides have a range";
            return false;
        }
        const auto& r = j["range"];
        c.hasRange = true;
        // The range array is [minimum, maximum, increment]. The order test below runs after both
        // nulls are replaced by infinities, so [null, 5, 1] passes.
        c.minValue = limitOf(r[0], -std::numeric_limits<double>::infinity());
        c.maxValue = limitOf(r[1], std::numeric_limits<double>::infinity());
        c.increment = r[2].get<double>();
        if (c.minValue > c.maxValue) {
            msg = "range minimum is above its maximum";
            return false;
        }
    }
    if (j.contains("items")) {
        if (!isListKind(c.kind)) {
            msg = "only rings, list boxes and radio groups have items";
            return false;
        }
        for (const auto& it : j["items"]) {
            ItemDef item;
            item.label = it[0].get<std::string>();
            bool textItem = it[1].is_string();
            // Each item is [label, value], and its value must match the control's type. A
            // string-typed ring needs text values, and any other type needs numbers.
            if (textItem != (c.type == DataType::String)) {
                msg = "item \"" + item.label + "\" must have a " +
                      (c.type == DataType::String ? "text" : "number") + " value";
                return false;
            }
            if (textItem)
                item.text = it[1].get<std::string>();
            else
                item.number = it[1].get<double>();
            c.items.push_back(item);
        }
    }
    if (j.contains("value")) {
        const auto& v = j["value"];
        if (isTextKind(c.kind)) {
            if (!v.is_string()) {
                msg = "the value of a " + j["kind"].get<std::string>() + " is a text";
                return false;
            }
            c.text = v.get<std::string>();
        } else if (isListKind(c.kind)) {
            // A list's value is an index. The JSON must hold an integer, so 1.0 or 1.5 is refused
            // even where 1 would pass.
            if (!v.is_number_integer()) {
                msg = "the value of a list is the index of its selected item";
                return false;
            }
            c.number = v.get<double>();
        } else if (kindHoldsValue(c.kind)) {
            if (!v.is_number()) {
                msg = "the value of a " + j["kind"].get<std::string>() + " is a number";
                return false;
            }
            c.number = v.get<double>();
        } else {
            msg = "a " + j["kind"].get<std::string>() + " holds no value";
            return false;
        }
    } else if (isListKind(c.kind)) {
        // With no value given, a list selects its first item, or -1 when it has none.
        c.number = c.items.empty() ? -1 : 0;
    }
    if (isListKind(c.kind)) {
        const int n = static_cast<int>(c.items.size());
        const double idx = c.number;
        // Compared as a double: an index such as 5e9 is out of int's range.
        if (n == 0 ? idx != -1.0 : (idx < 0.0 || idx >= n)) {
            msg = "selected index " + json(idx).dump() + " is outside its " + std::to_string(n) +
                  " items" + (n == 0 ? " (an empty list has index -1)" : "");
            return false;
        }
    }
    // Runs last, so it sees the final value. It checks only controls that have a range.
    if (isRangedKind(c.kind) && c.hasRange && (c.number < c.minValue || c.number > c.maxValue)) {
        msg = "value is outside its range";
        return false;
    }
    return true;
}

// Declared here so readPanelFile can call it; it is defined further down, in this file's unnamed
// namespace.
bool buildPanelFile(const std::string& file, json& doc, PanelFileDef& out, std::string& error);

}  // namespace

bool resolvePanelFile(const std::string& fileName, std::string& path, std::string& error) {
    if (fileName.empty()) {
        error = "no panel file named";
        return false;
    }
    // Only a bare file name is accepted. Separators and ".." are refused so that the path cannot
    // leave panelsDirectory().
    if (fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos ||
        fileName.find("..") != std::string::npos) {
        error = fileName + ": refused: a panel file name may not hold a path separator or \"..\"";
        return false;
    }
    std::string base = fileName;
    auto dot = base.find_last_of('.');
    // The last extension is replaced by ".json": "main.uir" and "main" both give "main.json", and
    // "a.b.c" gives "a.b.json". A leading dot is kept, so ".x" gives ".x.json".
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    path = panelsDirectory() + "/" + base + ".json";
    return true;
}

bool readPanelFile(const std::string& path, PanelFileDef& out, std::string& error) {
    std::string file = baseName(path);
    std::string text;
    if (!readText(path, text)) {
        error = file + ": cannot open " + path;
        return false;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // Parse errors report only a byte offset. Other json exceptions, such as a number too
        // large for a double, are caught below and located by overflowPlace.
        error = file + ": not valid JSON (at byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const json::exception& e) {
        // A number beyond the range of a double, among others.
        error = file + ": not readable JSON" + overflowPlace(text) + ": " + e.what();
        return false;
    }
    // The schema is looked up in the panel file's own folder: "panels/x.json" gives "panels", and
    // a bare "x.json" gives ".".
    std::string dir = path.substr(0, path.size() - file.size());
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    if (dir.empty()) dir = ".";
    json schema;
    if (!loadSchema(dir, schema, error)) return false;
    platform::SchemaError se;
    if (!platform::validateJson(schema, doc, se)) {
        error = problem(file, whereText(doc, se.pointer), se.message);
        return false;
    }
    // Reset before building, because buildPanelFile appends to the lists in `out`. An exception
    // resets it again. A plain false return leaves whatever was built before the failure.
    out = PanelFileDef{};
    try {
        return buildPanelFile(file, doc, out, error);
    } catch (const json::exception& e) {
        // The schema should have kept every such case out; a file is never
        // worth a crash.
        out = PanelFileDef{};
        error = file + ": " + e.what();
        return false;
    }
}

namespace {
bool buildPanelFile(const std::string& file, json& doc, PanelFileDef& out, std::string& error) {
    if (doc.contains("panels")) {
        for (std::size_t pi = 0; pi < doc["panels"].size(); ++pi) {
            const auto& pj = doc["panels"][pi];
            PanelDef pd;
            pd.name = pj["name"].get<std::string>();
            pd.title = pj["title"].get<std::string>();
            if (pj.contains("window_title")) pd.windowTitle = pj["window_title"].get<std::string>();
            // The size is [width, height]. It must hold whole ints, a check the schema alone does
            // not make here.
            if (!wholeInt(pj["size"][0], pd.width) || !wholeInt(pj["size"][1], pd.height)) {
                error = problem(file, "panel " + pd.name,
                                "size must hold whole numbers within the range of an int");
                return false;
            }
            // Control names need only be unique within one panel. The check runs after
            // buildControl, so a control that fails its own checks is reported for that failure
            // first.
            std::set<std::string> names;
            for (const auto& cj : pj["controls"]) {
                CtrlDef cd;
                std::string msg;
                std::string where =
                    "panel " + pd.name + ", control " + cj["name"].get<std::string>();
                if (!buildControl(cj, cd, msg)) {
                    error = problem(file, where, msg);
                    return false;
                }
                if (!names.insert(cd.name).second) {
                    error = problem(file, where, "the name is used twice in this panel");
                    return false;
                }
                pd.controls.push_back(std::move(cd));
            }
            out.panels.push_back(std::move(pd));
        }
    }
    if (doc.contains("menubar")) {
        const auto& bj = doc["menubar"];
        MenuBarDef bar;
        bar.name = bj["name"].get<std::string>();
        for (const auto& mj : bj["menus"]) {
            MenuDef md;
            md.name = mj["name"].get<std::string>();
            md.title = mj["title"].get<std::string>();
            for (const auto& ij : mj["items"]) {
                MenuItemDef id;
                id.name = ij["name"].get<std::string>();
                id.text = ij.value("text", "");
                id.separator = ij.value("separator", false);
                id.checked = ij.value("checked", false);
                id.toolTip = ij.value("tooltip", "");
                // Tested through contains("text"), because the value() default of "" above cannot
                // tell a missing text from an empty one.
                if (!id.separator && !ij.contains("text")) {
                    error = problem(
                        file, "menu bar " + bar.name + ", menu " + md.name + ", item " + id.name,
                        "an item needs a text unless it is a separator");
                    return false;
                }
                md.items.push_back(std::move(id));
            }
            bar.menus.push_back(std::move(md));
        }
        out.menuBar = std::move(bar);
    }
    return true;
}
}  // namespace

namespace {
// Named keys accepted and produced besides F1 to F12, single printable characters and hexadecimal
// codes.
struct KeyRow {
    const char* name;
    int code;
};
constexpr KeyRow kKeys[] = {{"Enter", VAL_ENTER_VKEY}, {"Esc", VAL_ESC_VKEY}};
}  // namespace

bool parseKeyName(const std::string& text, int& key) {
    std::string rest = text;
    int mods = 0;
    struct Mod {
        const char* prefix;
        int bit;
    };
    const Mod mods_[] = {{"Ctrl+", VAL_MENUKEY_MODIFIER},
                         {"Shift+", VAL_SHIFT_MODIFIER},
                         {"Alt+", VAL_ALT_MODIFIER}};
    // Strips modifier prefixes in any order, passing over the list again until none matches.
    // "Shift+Ctrl+A" and "Ctrl+Shift+A" give the same code. Case matters here, unlike for the F
    // keys.
    for (bool again = true; again;) {
        again = false;
        for (const auto& m : mods_)
            if (rest.starts_with(m.prefix)) {
                mods |= m.bit;
                rest = rest.substr(std::string(m.prefix).size());
                again = true;
            }
    }
    if (rest.empty()) return false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        char* end = nullptr;
        long v = std::strtol(rest.c_str() + 2, &end, 16);
        // strtol accepts an empty string after "0x", so a bare "0x" is refused by its length. Any
        // character left after the hex digits also refuses the name.
        if (!end || *end || rest.size() == 2) return false;
        key = static_cast<int>(v) | mods;
        return true;
    }
    for (const auto& k : kKeys)
        if (rest == k.name) {
            key = k.code | mods;
            return true;
        }
    // "F1" to "F12" (or lowercase f). "F0", "F13" and "F1x" are refused. A lone "F" has length 1,
    // so it falls through to the single-character case and gives the letter F.
    if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3 && rest.size() >= 2) {
        int n = 0;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            n = n * 10 + (rest[i] - '0');
        }
        if (n < 1 || n > 12) return false;
        key = fKey(n) | mods;
        return true;
    }
    // One printable ASCII character other than space, taken by its code: "a" is 97 and "A" is 65.
    if (rest.size() == 1 && static_cast<unsigned char>(rest[0]) > 32 &&
        static_cast<unsigned char>(rest[0]) < 127) {
        key = static_cast<unsigned char>(rest[0]) | mods;
        return true;
    }
    return false;
}

// Writes modifiers in the fixed order Ctrl, Shift, Alt, so parseKeyName reads the name back to the
// same code. The low 16 bits are taken as the key.
std::string keyName(int key) {
    std::string s;
    if (key & VAL_MENUKEY_MODIFIER) s += "Ctrl+";
    if (key & VAL_SHIFT_MODIFIER) s += "Shift+";
    if (key & VAL_ALT_MODIFIER) s += "Alt+";
    int base = key & 0xFFFF;
    for (const auto& k : kKeys)
        if (base == k.code) return s + k.name;
    for (int n = 1; n <= 12; ++n)
        if (base == fKey(n)) return s + "F" + std::to_string(n);
    if (base > 32 && base < 127) return s + static_cast<char>(base);
    // Any other key is written as at least four hex digits, for example 160 as "0x00A0".
    // parseKeyName reads that form back.
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", base);
    return s + b;
}

}  // namespace hlc::ui
