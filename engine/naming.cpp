/*
 * Sorts control constant names into binding rules with the details each rule needs, and converts
 * values between a control's units and the integers or texts exchanged with the controller.
 * classifyName cuts the name to kMaxNameLength and tries every rule in a fixed order. It sets one
 * bit per match, and a match on a rule that ruleEndsControl lists stops the rules after it.
 * Companion prefixes are then classified independently. The sending conversions (wireInteger,
 * wireReal, wireText) apply a control's own scale first, else the power or current letter rule.
 * displayValue turns a reply into a control value, and restoredValue inverts the sending rules for
 * a saved wire value.
 */
#include "engine/naming.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace hlc::engine {

bool beginsWith(std::string_view name, std::string_view text) {
    return name.starts_with(text);
}
bool contains(std::string_view name, std::string_view text) {
    return name.find(text) != std::string_view::npos;
}
// True only when the first occurrence starts at p, so a name with the text both before p and at p
// does not match.
bool atPosition(std::string_view name, std::string_view text, std::size_t p) {
    return name.find(text) == p;
}
bool equals(std::string_view name, std::string_view text) {
    return name == text;
}

// Reads the decimal digits from pos up to the first non-digit. A position past the end or with no
// digit gives 0, and values above INT_MAX stop at INT_MAX. Example: "AB12x" at position 2 gives
// 12.
int numberAt(std::string_view name, std::size_t pos) {
    long long v = 0;
    for (std::size_t i = pos; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        v = v * 10 + (name[i] - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

// These rules claim the whole control: once one matches in classifyName, no later rule there can
// match, although companions are still classified.
bool ruleEndsControl(BindRule rule) {
    switch (rule) {
        case BindRule::DebugOpt:
        case BindRule::BrowseFile:
        case BindRule::LogSwitch:
        case BindRule::WriteCtrlHd:
        case BindRule::Spectrum:
            return true;
        default:
            return false;
    }
}

// Marked and Plain outputs both map to kModePlain; only the rule chosen in classifyOutput decides
// the mode.
int OutputControl::mode() const {
    switch (rule) {
        case FieldRule::Keyed:
            return kModeKeyed;
        case FieldRule::Offset:
            return kModeOffset;
        default:
            return kModePlain;
    }
}

namespace {

// Returns '\0' past the end, so short names compare against fixed positions without reading out of
// bounds.
char at(std::string_view s, std::size_t i) {
    return i < s.size() ? s[i] : '\0';
}

int digitAt(std::string_view s, std::size_t i) {
    char c = at(s, i);
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

bool indexInRange(int index) {
    return index >= 0 && index <= kMaxElementIndex;
}

// The letter is taken from position 0, the type from position 2 and the kind character from
// position 6. Names shorter than kIndexedNameLength get index 0. "W" and "Q" send on request, "N"
// does the same without the change mark, "L" runs in both sweeps, and every other kind uses the
// all-in callback.
void classifyCommand(std::string_view n, CommandControl& c) {
    c.letter = at(n, 0);
    c.type = at(n, 2);
    c.kind = at(n, 6);
    c.hasIndex = n.size() >= kIndexedNameLength;
    c.index = c.hasIndex ? numberAt(n, kIndexPosition) : 0;
    c.indexInRange = indexInRange(c.index);
    switch (c.kind) {
        case 'W':
        case 'Q':
            c.onRequest = true;
            c.callback = CommandCallback::CallBackSetSend;
            break;
        case 'N':
            c.onRequest = true;
            c.callback = CommandCallback::CallBackSetSendNoChange;
            break;
        case 'L':
            c.bothSweeps = true;
            c.callback = CommandCallback::CallBackAllIN;
            break;
        default:
            c.callback = CommandCallback::CallBackAllIN;
            break;
    }
    // "R" waits like "W" but is not sent on request, because it falls to the default branch above.
    c.waitMode = (c.kind == 'W' || c.kind == 'R') ? 1 : 0;
}

// Fields are separated by '_'. Each "C" field adds a marker of at most kMaxMarkerLength characters
// with '$' turned into ',', and marker keeps the last one. "M" and "R" set their option bit and
// take the digit after the letter as index (0 without a digit), so a later M or R field overrides
// the index.
void classifyMarked(std::string_view n, OutputControl& o) {
    o.rule = FieldRule::Marked;
    o.option = kOptionMarked;
    o.index = -1;
    // "X$T_OUT_..." keeps its fields after "_OUT", "X$T_..." right after the type.
    std::size_t pos = at(n, 4) == 'O' ? 7 : 3;
    while (pos < n.size()) {
        std::size_t end = n.find('_', pos);
        if (end == std::string_view::npos) end = n.size();
        std::string_view field = n.substr(pos, end - pos);
        pos = end + 1;
        if (field.empty()) continue;
        switch (field[0]) {
            case 'C': {
                ++o.markerFields;
                o.marker.assign(field.substr(1, kMaxMarkerLength));
                for (char& ch : o.marker)
                    if (ch == '$') ch = ',';
                o.markers.push_back(o.marker);
                break;
            }
            case 'M':
                o.option |= kOptionFieldM;
                o.index = digitAt(field, 1) < 0 ? 0 : digitAt(field, 1);
                break;
            case 'R':
                o.option |= kOptionFieldR;
                o.index = digitAt(field, 1) < 0 ? 0 : digitAt(field, 1);
                break;
            default:
                break;  // other codes mean nothing
        }
    }
}

// Names with '$' at position 1 go to classifyMarked. For the rest, the index is -1 unless the name
// is long enough to carry one. "_OU1" is tested before "_OUO", so a name holding both is Offset.
void classifyOutput(std::string_view n, OutputControl& o) {
    o.letter = at(n, 0);
    o.type = at(n, 2);
    o.debugText = o.letter == kDebugTextLetter;
    if (atPosition(n, "$", 1)) {
        classifyMarked(n, o);
        return;
    }
    o.index = n.size() >= kIndexedNameLength ? numberAt(n, kIndexPosition) : -1;
    if (contains(n, "_OU1"))
        o.rule = FieldRule::Offset;
    else if (contains(n, "_OUO"))
        o.rule = FieldRule::Keyed;
    else
        o.rule = FieldRule::Plain;
}

// Index of the name a companion refers to: position 10 when the rest (from
// position 2) has 9 or more characters.
int companionIndex(std::string_view n) {
    // Callers only pass names that start with a two-character prefix, so the length is at least 2
    // here.
    return n.size() - 2 >= kIndexedNameLength ? numberAt(n, kCompanionIndexPosition) : 0;
}

// Prefixes are tested in order and the first that matches decides the kind. "2_ALL" is kept out of
// Enable because classifyName treats it as the AllIn rule, and only the "1_" form requests its
// letter. indexInRange is computed whatever the kind.
void classifyCompanion(std::string_view n, Companion& c) {
    if (beginsWith(n, "1_") || (beginsWith(n, "2_") && !beginsWith(n, "2_ALL"))) {
        c.kind = CompanionKind::Enable;
        c.letter = at(n, 2);
        c.index = companionIndex(n);
        c.requestsLetter = beginsWith(n, "1_");
    } else if (beginsWith(n, "4_")) {
        c.kind = CompanionKind::Trigger;
        c.letter = at(n, 2);
    } else if (beginsWith(n, "5_")) {
        c.kind = CompanionKind::Scale;
        c.letter = at(n, 2);
        c.index = companionIndex(n);
    } else if (beginsWith(n, "5O_")) {
        c.kind = CompanionKind::OptionWord;
        c.letter = at(n, 3);
    } else if (beginsWith(n, "6_")) {
        c.kind = CompanionKind::Mirror;
        c.referred.assign(n.substr(2));
    } else if (beginsWith(n, "9_")) {
        c.kind = CompanionKind::RawText;
        c.referred.assign(n.substr(2));
    } else if (beginsWith(n, kMapReciprocalPrefix) || beginsWith(n, kMapProductPrefix)) {
        c.kind = CompanionKind::ScriptConstant;
        c.reciprocal = beginsWith(n, kMapReciprocalPrefix);
        c.referred.assign(n.substr(kMapReciprocalPrefix.size()));
    }
    c.indexInRange = indexInRange(c.index);
}

}  // namespace

// Unlike the other rules, a non-ending rule does not block later ones. A name with "_IN" at
// position 3 and "_OUT" gets both Command and Output, while a name containing "DEBUG_OPT" gets
// DebugOpt alone.
NameClass classifyName(std::string_view full) {
    NameClass r;
    r.truncated = full.size() > kMaxNameLength;
    const std::string_view n = full.substr(0, kMaxNameLength);
    r.name.assign(n);

    bool ended = false;
    // Returns whether the rule matched, so each caller fills the rule's details only on a match.
    auto rule = [&](BindRule which, bool matches) {
        if (ended || !matches) return false;
        r.rules |= std::uint64_t{1} << static_cast<unsigned>(which);
        if (ruleEndsControl(which)) ended = true;
        return true;
    };

    rule(BindRule::DebugOpt, contains(n, "DEBUG_OPT"));
    rule(BindRule::BrowseFile, contains(n, "BROWSE_FILE"));
    rule(BindRule::ExitPage, beginsWith(n, "EXIT_PAGE"));
    rule(BindRule::NtShowAgain, beginsWith(n, "NT_SHOW_AGAIN"));
    rule(BindRule::ExitDialog, beginsWith(n, "EXIT_DIALOG"));
    // The setting number starts at position 6, right after the "_INI_" that sits at position 1.
    if (rule(BindRule::IniEntry, atPosition(n, "_INI_", 1))) r.iniEntry = numberAt(n, 6);
    rule(BindRule::SetSoftName, beginsWith(n, "SET_SOFTNAME"));
    // Any "LGFIL" name is a log switch; the flag is set only when the longer "LGFILE" occurs.
    if (rule(BindRule::LogSwitch, contains(n, "LGFIL"))) r.logWithoutTime = contains(n, "LGFILE");
    rule(BindRule::WriteCtrlHd, contains(n, "WRITE_CTRL_HD"));
    rule(BindRule::LedLeftPix, contains(n, "LED_LEFTPIX"));
    rule(BindRule::Time, equals(n, "TIME"));
    rule(BindRule::ComPower, beginsWith(n, "COM_POWER"));
    rule(BindRule::Resize, contains(n, "RESIZE_"));
    rule(BindRule::SaveAndReload2, beginsWith(n, "SAVE2_LOAD"));
    rule(BindRule::SaveAndReload, beginsWith(n, "SAVE_LOAD"));
    rule(BindRule::WheelPlace, contains(n, "WHELL_SP"));
    rule(BindRule::Strobe, contains(n, "NSTROB"));
    // "GRAPH_SPC" is checked before "GRAPHUI", and any other "GRAPH" name is a plain graph.
    if (rule(BindRule::Graph, contains(n, "GRAPH"))) {
        r.graph = contains(n, "GRAPH_SPC") ? GraphPlace::SpectrumWindow
                  : contains(n, "GRAPHUI") ? GraphPlace::Window
                                           : GraphPlace::Plain;
    }
    if (rule(BindRule::OneShot, contains(n, "_ONE"))) {
        r.oneShot.letter = at(n, 0);
        r.oneShot.atBinding = contains(n, "_ONE1");
    }
    rule(BindRule::AllIn, contains(n, "2_ALL"));
    rule(BindRule::Scan, beginsWith(n, "SCN_"));
    rule(BindRule::Spectrum, beginsWith(n, "SPC_"));
    if (rule(BindRule::Graph3D, beginsWith(n, "GR3D_")))
        r.graph3DItself = beginsWith(n, "GR3D_GRPH");
    // Only the exact text "_AL0" or "_AL1" at position 3 counts, and "_AL1" makes the inquiry
    // always on.
    const bool al0 = atPosition(n, "_AL0", 3);
    if (rule(BindRule::Inquiry, al0 || atPosition(n, "_AL1", 3))) {
        r.inquiry.letter = at(n, 0);
        r.inquiry.type = at(n, 2);
        r.inquiry.alwaysOn = !al0;
    }
    rule(BindRule::HardwareInfo, beginsWith(n, "HARDWARE_INFO"));
    rule(BindRule::SetSend, beginsWith(n, "SET_SEND"));
    if (rule(BindRule::Command, atPosition(n, "_IN", 3))) classifyCommand(n, r.command);
    if (rule(BindRule::Output, contains(n, "_OUT") || contains(n, "_OUO") || contains(n, "_OU1") ||
                                   atPosition(n, "$", 1)))
        classifyOutput(n, r.output);
    // The slot is the character after "B_OUD_"; it is -1 when that character is not a digit.
    if (rule(BindRule::Script, beginsWith(n, "B_OUD_"))) r.script.slot = digitAt(n, 6);
    const bool run = beginsWith(n, "B_OTH_") || beginsWith(n, "B_OT0_");
    if (rule(BindRule::ScriptRun, run)) {
        r.scriptButton.slot = digitAt(n, 6);
        r.scriptButton.value = n.size() >= kIndexedNameLength ? numberAt(n, kIndexPosition) : 0;
        r.scriptButton.mainPanel = beginsWith(n, "B_OT0_");
    }
    // This rule shares the scriptButton record with ScriptRun. The prefixes differ, so a single
    // name fills it only once.
    if (rule(BindRule::ScriptMaximum, beginsWith(n, "B_OTC_") || beginsWith(n, "B_O1C_"))) {
        r.scriptButton.slot = digitAt(n, 6);
        r.scriptButton.mainPanel = beginsWith(n, "B_O1C_");
    }

    // The second pass tries companions whatever the first pass did.
    classifyCompanion(n, r.companion);
    return r;
}

// The candidate must first occur at position 2, directly after the companion's two-character
// prefix. For example, "9_TXT_A" matches "TXT" but not "XT", which first occurs at 3. An empty
// candidate never matches.
bool isRawTextSource(std::string_view companionName, std::string_view candidateName) {
    return companionName.find(candidateName) == 2 && !candidateName.empty();
}

// ------------------------------------------------------------ conversions

int truncateToInt(float v) {
    // NaN gives 0, and values beyond the int range saturate at INT_MAX or INT_MIN before the cast
    // truncates toward zero.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

int roundHalfAwayToInt(float v) {
    if (std::isnan(v)) return 0;
    // std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return truncateToInt(std::round(v));
}

namespace {

bool scaleApplies(float scale) {
    // Both 0 and 1 mean the control has no scale of its own.
    return scale != 0.0f && scale != 1.0f;
}

// Letter rules in single precision; `ok` false when the control maximum is 0.
float letterScaled(char letter, float v, int maximum, bool& ok) {
    // For the power letter, a value v at maximum M becomes v * kPowerFullScale / M, so v == M
    // sends exactly kPowerFullScale. A maximum of 0 reports failure instead of dividing by zero.
    ok = true;
    if (letter == kPowerLetter) {
        if (maximum == kPowerFullScale) return v;
        if (maximum == 0) {
            ok = false;
            return 0.0f;
        }
        return v * static_cast<float>(kPowerFullScale) / static_cast<float>(maximum);
    }
    if (letter == kCurrentLetter)
        return v * static_cast<float>(kCurrentFullScale) / static_cast<float>(kCurrentPercent);
    return v;
}

}  // namespace

int wireInteger(char type, char letter, int value, float scale, int maximum) {
    // The scale comes first. For the reciprocal type, scale 1000 with value 8 sends 125 and value
    // 0 sends 0; otherwise scale 10 with value 7 sends 70, truncated. Without a scale, a power
    // value at full scale goes out as the exact int, with no float round trip.
    const float v = static_cast<float>(value);
    if (scaleApplies(scale)) {
        if (type == kTypeReciprocal) return value == 0 ? 0 : truncateToInt(scale / v);
        return truncateToInt(v * scale);
    }
    if (letter != kPowerLetter && letter != kCurrentLetter) return value;
    if (letter == kPowerLetter && maximum == kPowerFullScale) return value;
    bool ok = false;
    const float r = letterScaled(letter, v, maximum, ok);
    return ok ? truncateToInt(r) : 0;
}

int wireReal(char letter, float value, float scale, int maximum) {
    // Real values are rounded, not truncated: at scale 10, 4.46 becomes 44.6 and is sent as 45.
    if (scaleApplies(scale)) return roundHalfAwayToInt(value * scale);
    bool ok = false;
    const float r = letterScaled(letter, value, maximum, ok);
    return ok ? roundHalfAwayToInt(r) : 0;
}

// Integer and reciprocal types read c.integer, reals read c.real and text goes out as it is. Any
// other type gives an empty string.
std::string wireText(char type, char letter, float scale, const ControlReading& c) {
    switch (type) {
        case kTypeInteger:
        case kTypeReciprocal:
            return std::to_string(wireInteger(type, letter, c.integer, scale, c.maximum));
        case kTypeReal:
            return std::to_string(wireReal(letter, c.real, scale, c.maximum));
        case kTypeText:
            return c.text;
        default:
            return {};
    }
}

// Unlike wireInteger, a scaled value is rounded and there is no reciprocal type. At scale 0.5,
// value 3 gives 2 here, but wireInteger gives 1.
int elementIntValue(char letter, int value, float scale, int maximum) {
    const float v = static_cast<float>(value);
    if (scaleApplies(scale)) return roundHalfAwayToInt(v * scale);
    if (letter == kPowerLetter) {
        if (maximum == kPowerFullScale) return value;
        bool ok = false;
        const float r = letterScaled(letter, v, maximum, ok);
        return ok ? roundHalfAwayToInt(r) : 0;
    }
    if (letter == kCurrentLetter) {
        bool ok = false;
        return truncateToInt(letterScaled(letter, v, maximum, ok));
    }
    return value;
}

namespace {

std::string_view skipBlanks(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
    return t.substr(i);
}

}  // namespace

// Takes an optional sign and the digits up to the first non-digit, so "12abc" gives 12 and text
// without digits gives 0. Results outside the int range saturate.
int textToInt(std::string_view text) {
    std::string_view t = skipBlanks(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    long long v = 0;
    for (std::size_t i = 0; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        // Stopping one past INT_MAX keeps v small while still letting "-2147483648" come out as
        // INT_MIN exactly.
        if (v > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float textToReal(std::string_view text) {
    std::string_view t = skipBlanks(text);
    // from_chars takes no "+" (and "+-1" is no number for C either).
    if (!t.empty() && t[0] == '+' && (t.size() < 2 || t[1] != '-')) t.remove_prefix(1);
    float v = 0.0f;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // A number beyond single precision counts as no number.
    return res.ec == std::errc() ? v : 0.0f;
}

// A reply's real value is multiplied by the entry's scale, while integers are shown as received.
// The "\r\n" added for text boxes makes each reply start a line of its own.
DisplayValue displayValue(char type, std::string_view text, float scale, bool textBox) {
    DisplayValue d;
    switch (type) {
        case kTypeInteger:
            d.kind = DisplayKind::Integer;
            d.integer = textToInt(text);
            break;
        case kTypeReal:
            d.kind = DisplayKind::Real;
            d.real = textToReal(text);
            if (scaleApplies(scale)) d.real *= scale;
            break;
        case kTypeText:
            d.kind = DisplayKind::Text;
            d.text.assign(text);
            if (textBox) d.text += "\r\n";
            break;
        default:
            break;  // "G", "0" and unknown types leave the control unchanged
    }
    return d;
}

// Finds a control value whose sent wire value does not exceed the saved one. Text is restored as
// it is, and types other than integer and real leave the control unchanged. When no rule alters
// the value, the saved text is simply parsed.
DisplayValue restoredValue(char type, char letter, float scale, int maximum,
                           std::string_view saved) {
    DisplayValue d;
    if (type == kTypeText) {
        d.kind = DisplayKind::Text;
        d.text.assign(saved);
        return d;
    }
    if (type != kTypeInteger && type != kTypeReal) return d;
    const bool real = type == kTypeReal;
    // Wire units per unit of the control's value, in the order the sending
    // rules apply them; 0 when the value goes out as it is.
    double factor = 0.0;
    if (scaleApplies(scale)) {
        factor = scale;
    } else if (letter == kPowerLetter && maximum != kPowerFullScale) {
        if (maximum == 0) return d;  // every value is sent as 0: nothing to invert
        factor = static_cast<double>(kPowerFullScale) / maximum;
    } else if (letter == kCurrentLetter) {
        factor = static_cast<double>(kCurrentFullScale) / kCurrentPercent;
    }
    if (factor == 0.0) {
        d.kind = real ? DisplayKind::Real : DisplayKind::Integer;
        if (real)
            d.real = textToReal(saved);
        else
            d.integer = textToInt(saved);
        return d;
    }
    const double wire = real ? static_cast<double>(textToReal(saved)) : textToInt(saved);
    auto toInt = [](double v) {
        if (std::isnan(v)) return 0;
        return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    // Replays the sending rule for a candidate, so every accepted value is checked against what
    // would actually go out.
    auto sent = [&](double v) -> double {
        return real ? wireReal(letter, static_cast<float>(v), scale, maximum)
                    : wireInteger(type, letter, toInt(v), scale, maximum);
    };
    // Example: scale 10 with saved "45" gives 4.5.
    const double exact = wire / factor;
    auto accept = [&](double v) {
        d.kind = real ? DisplayKind::Real : DisplayKind::Integer;
        if (real)
            d.real = static_cast<float>(v);
        else
            d.integer = toInt(v);
    };
    if (real && scaleApplies(scale)) {
        // A scaled real keeps its fraction (4.5 saved as 45 at scale 10);
        // single precision may land one step above, so step back.
        float v = static_cast<float>(exact);
        // Steps toward the side that sends less, one float step at a time. After four steps
        // without success the control is left unchanged.
        const float away = factor > 0 ? -INFINITY : INFINITY;
        for (int step = 0; step < 4; ++step) {
            if (sent(v) <= wire) {
                accept(v);
                return d;
            }
            v = std::nextafter(v, away);
        }
        return d;
    }
    // Whole numbers: the nearest, else the neighbour on the side that sends
    // less (below for a positive factor, above for a negative one).
    for (double v : {std::round(exact), std::floor(exact), std::ceil(exact)}) {
        if (sent(v) <= wire) {
            accept(v);
            return d;
        }
    }
    return d;
}

}  // namespace hlc::engine
