// The naming grammar: what a control's constant name makes of it. A pure
// classification (no panel access), so binding and its tests share one
// reading of a name. Also the value conversions a value type selects: the
// wire text of a command value and the display value of a reply text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlc::engine {

// ------------------------------------------------------------------ limits
inline constexpr std::size_t kMaxNameLength = 49;  // binding reads names into 50-char buffers
inline constexpr std::size_t kNameBufferSize = kMaxNameLength + 1;
inline constexpr std::size_t kIndexedNameLength = 9;  // names this long carry an index
inline constexpr std::size_t kIndexPosition = 8;
inline constexpr std::size_t kCompanionIndexPosition = 10;  // index of the referred name
inline constexpr int kMaxElementIndex = 31;
inline constexpr int kMaxElements = kMaxElementIndex + 1;
inline constexpr int kMaxScriptSlot = 5;
inline constexpr std::size_t kMaxMarkerLength = 19;  // marker texts are 20-char buffers
inline constexpr int kPlainFieldWidth = 5;           // plain field n: 5 chars from 1 + 6n
inline constexpr int kPlainFieldStride = 6;

// Value types (position 2).
inline constexpr char kTypeInteger = 'D';
inline constexpr char kTypeReciprocal = 'G';
inline constexpr char kTypeReal = 'F';
inline constexpr char kTypeText = 'S';
inline constexpr char kTypeEmpty = '0';

// Letter scaling when an element's scale is 0 or 1.
inline constexpr char kPowerLetter = 'P';
inline constexpr int kPowerFullScale = 4095;
inline constexpr char kCurrentLetter = 'I';
inline constexpr int kCurrentFullScale = 1023;
inline constexpr int kCurrentPercent = 100;

inline constexpr char kDebugTextLetter = '3';  // output entries that receive every line

// Output record modes and option bits, as the binding record stores them.
inline constexpr int kModePlain = 0;
inline constexpr int kModeKeyed = 1;
inline constexpr int kModeOffset = 2;
inline constexpr int kModePowerReading = -100;
inline constexpr int kOptionMarked = 0x08;
inline constexpr int kOptionFieldM = 0x10;
inline constexpr int kOptionFieldR = 0x20;
inline constexpr int kOptionTextBox = 0x40;

// One-shot flag bits returned by binding.
inline constexpr int kOneShotFlag = 1;        // "_ONE"
inline constexpr int kOneShotAtBindFlag = 2;  // "_ONE1"

// Names fixed features read elsewhere.
inline constexpr std::string_view kPowerReadingName = "P_F_INW";
inline constexpr std::string_view kPowerReadingChannelName = "P_F_INW_%d";
inline constexpr std::string_view kProductListName = "D_S_INN_1";
inline constexpr std::string_view kPhotoSensorName = "V_D_OUO_2";
inline constexpr std::string_view kGainName = "G_D_INQ_1";
inline constexpr std::string_view kMapReciprocalPrefix = "MAP1_";
inline constexpr std::string_view kMapProductPrefix = "MAP0_";

// ------------------------------------------------------------ the four tests
bool beginsWith(std::string_view name, std::string_view text);
bool contains(std::string_view name, std::string_view text);
// The first occurrence of text starts at p.
bool atPosition(std::string_view name, std::string_view text, std::size_t p);
bool equals(std::string_view name, std::string_view text);

// Decimal digits from pos on (no sign, no blanks); 0 when there are none.
// Saturates instead of overflowing, so a huge index is simply out of range.
int numberAt(std::string_view name, std::size_t pos);

// ------------------------------------------------------------ first pass
// The first-pass rules in the order binding tries them.
enum class BindRule : std::uint8_t {
    DebugOpt,        // contains "DEBUG_OPT"; ends
    BrowseFile,      // contains "BROWSE_FILE"; ends
    ExitPage,        // begins with "EXIT_PAGE" (acts only with a page owner)
    NtShowAgain,     // begins with "NT_SHOW_AGAIN"
    ExitDialog,      // begins with "EXIT_DIALOG"
    IniEntry,        // "_INI_" at position 1
    SetSoftName,     // begins with "SET_SOFTNAME"
    LogSwitch,       // contains "LGFIL"; ends
    WriteCtrlHd,     // contains "WRITE_CTRL_HD"; ends
    LedLeftPix,      // contains "LED_LEFTPIX"
    Time,            // equals "TIME"
    ComPower,        // begins with "COM_POWER"
    Resize,          // contains "RESIZE_"
    SaveAndReload2,  // begins with "SAVE2_LOAD"
    SaveAndReload,   // begins with "SAVE_LOAD"
    WheelPlace,      // contains "WHELL_SP"
    Strobe,          // contains "NSTROB"
    Graph,           // contains "GRAPH"; see GraphPlace for whether it ends
    OneShot,         // contains "_ONE"
    AllIn,           // contains "2_ALL"
    Scan,            // begins with "SCN_"
    Spectrum,        // begins with "SPC_"; ends
    Graph3D,         // begins with "GR3D_"
    Inquiry,         // "_AL0" or "_AL1" at position 3
    HardwareInfo,    // begins with "HARDWARE_INFO"
    SetSend,         // begins with "SET_SEND"
    Command,         // "_IN" at position 3
    Output,          // contains "_OUT", "_OUO" or "_OU1", or "$" at position 1
    Script,          // begins with "B_OUD_"
    ScriptRun,       // begins with "B_OTH_" or "B_OT0_"
    ScriptMaximum,   // begins with "B_OTC_" or "B_O1C_"
    Count
};

// Rules after which binding tries nothing more for the control.
bool ruleEndsControl(BindRule rule);

// What the 2D graph module does with a "GRAPH" control (only while it has
// not set up its window yet; afterwards the rule is passed over).
enum class GraphPlace : std::uint8_t {
    None,
    SpectrumWindow,  // "GRAPH_SPC": window built at the control, binding goes on
    Window,          // "GRAPHUI": window built at the control, ends
    Plain,           // any other: plain graph at the control, ends
};

// What a commit on a command control does (the callback binding installs).
enum class CommandCallback : std::uint8_t {
    None,
    CallBackSetSend,          // "W", "Q": request the letter, set the changed flag
    CallBackSetSendNoChange,  // "N": request the letter only
    CallBackAllIN,            // any other kind: must-fill check, changed flag
};

struct CommandControl {
    char letter = 0;
    char type = 0;
    char kind = 0;          // '\0' for a 6-character name
    bool hasIndex = false;  // 9 or more characters; without one it opens its own group
    int index = 0;
    bool indexInRange = true;  // 0..31; others are ignored by binding
    bool onRequest = false;    // "W", "Q", "N"
    bool bothSweeps = false;   // "L"
    int waitMode = 0;          // 1 for "W" and "R"
    CommandCallback callback = CommandCallback::None;
};

enum class FieldRule : std::uint8_t { Plain, Keyed, Offset, Marked };

struct OutputControl {
    char letter = 0;
    char type = 0;
    FieldRule rule = FieldRule::Plain;
    int index = -1;          // -1: the name has none
    bool debugText = false;  // letter "3": every reply line as debug text
    // Marked names only.
    int option = 0;        // kOptionMarked plus kOptionFieldM / kOptionFieldR
    int markerFields = 0;  // "C" fields; each takes a marker slot, the last is the entry's
    std::string marker;    // last "C" field, "$" read as ",", cut to kMaxMarkerLength
    std::vector<std::string> markers;  // every "C" field's text, in order
    // The record's mode (marked entries keep 0 and work by their option bits).
    int mode() const;
};

struct PeriodicInquiry {
    char letter = 0;
    char type = 0;
    bool alwaysOn = false;  // "_AL1"
    int enable() const { return alwaysOn ? -1 : 0; }
};

struct OneShotControl {
    char letter = 0;
    bool atBinding = false;  // "_ONE1": sent at the end of the binding walk
    int flags() const { return kOneShotFlag | (atBinding ? kOneShotAtBindFlag : 0); }
};

struct ScriptControl {
    int slot = -1;  // digit at position 6; -1 when it is not a digit
    bool slotInRange() const { return slot >= 0 && slot <= kMaxScriptSlot; }
};

struct ScriptButton {        // "B_OTH_"/"B_OT0_" and "B_OTC_"/"B_O1C_"
    int slot = -1;           // digit at position 6; -1 when it is not a digit
    int value = 0;           // "B_OTH_"/"B_OT0_": number from position 8, else 0
    bool mainPanel = false;  // "B_OT0_", "B_O1C_": act on the main panel's scripts
};

// Second pass: a companion refers to another registration by the rest of
// its name. At most one kind applies to a name.
enum class CompanionKind : std::uint8_t {
    None,
    Enable,          // "1_", "2_" (not "2_ALL"): element or inquiry switch
    Trigger,         // "4_": groups of the letter become on-request
    Scale,           // "5_": scale of an element
    OptionWord,      // "5O_": option word of an output entry
    Mirror,          // "6_": copies its integer value to the named control
    RawText,         // "9_": queues a text control for sending unchanged
    ScriptConstant,  // "MAP1_"/"MAP0_": conversion constant of a script maximum control;
                     // not bound, looked up by name on commit
};

struct Companion {
    CompanionKind kind = CompanionKind::None;
    char letter = 0;  // referred letter (position 2; position 3 for "5O_")
    int index = 0;    // "1_", "2_", "5_": from position 10 when the rest has 9+ chars
    bool indexInRange = true;
    bool requestsLetter = false;  // "1_": its commit may request the letter
    bool reciprocal = false;      // "MAP1_": the constant is divided by the value
    std::string referred;         // the rest of the name ("6_", "9_", "MAP1_", "MAP0_")
};

// Every reading of one constant name binding needs. The detail structs are
// meaningful when their rule (or companion kind) applies.
struct NameClass {
    std::string name;  // as binding reads it: at most kMaxNameLength characters
    bool truncated = false;

    std::uint64_t rules = 0;  // BindRule bits the first pass reaches, in rule order
    bool has(BindRule r) const { return (rules >> static_cast<unsigned>(r)) & 1u; }

    // Reserved-name details.
    int iniEntry = 0;             // IniEntry: the number from position 6
    bool logWithoutTime = false;  // LogSwitch: contains "LGFILE"
    GraphPlace graph = GraphPlace::None;
    bool graph3DItself = false;  // Graph3D: begins with "GR3D_GRPH"

    CommandControl command;
    OutputControl output;
    PeriodicInquiry inquiry;
    OneShotControl oneShot;
    ScriptControl script;
    ScriptButton scriptButton;  // ScriptRun and ScriptMaximum
    Companion companion;

    // True when no rule and no companion applies: the control stays as the
    // panel file defined it.
    bool plain() const { return rules == 0 && companion.kind == CompanionKind::None; }
};

NameClass classifyName(std::string_view name);

// "9_" text sources: a control whose whole name occurs first at position 2
// of the companion's name.
bool isRawTextSource(std::string_view companionName, std::string_view candidateName);

// ------------------------------------------------------------ conversions
// Float to int with C's truncation/rounding, but saturating: NaN gives 0 and
// out-of-range values the nearest int, never undefined behaviour.
int truncateToInt(float v);
int roundHalfAwayToInt(float v);

// Integer value of a "D" or "G" element on the wire. Single precision,
// truncated toward zero. A "G" value of 0 with a scale sends 0, and letter "P"
// with a control maximum of 0 sends 0, instead of an undefined number.
int wireInteger(char type, char letter, int value, float scale, int maximum);
// Integer value of an "F" element on the wire: single precision, rounded half
// away from zero (same guard for a maximum of 0).
int wireReal(char letter, float value, float scale, int maximum);

// What a control holds, read the way the element's type needs it.
struct ControlReading {
    int integer = 0;    // "D", "G"
    float real = 0.0f;  // "F"
    std::string text;   // "S"
    int maximum = 0;    // the control's maximum read as an integer (letter "P")
};
// Wire text of one element: "%d" for "D", "G", "F"; the text for "S"; empty
// for "0" and unknown types.
std::string wireText(char type, char letter, float scale, const ControlReading& control);

// Integer value of an element (e.g. a periodic inquiry's period, read with scale 0):
// scale neither 0 nor 1: value × scale rounded; "P" rounded; "I" truncated.
int elementIntValue(char letter, int value, float scale, int maximum);

// C's integer and real value of a reply text, locale-independent: leading
// blanks skipped, a sign accepted, the longest number prefix read, 0 when
// there is none. Integers saturate.
int textToInt(std::string_view text);
float textToReal(std::string_view text);

enum class DisplayKind : std::uint8_t { None, Integer, Real, Text };
struct DisplayValue {
    DisplayKind kind = DisplayKind::None;  // None: the control is left unchanged
    int integer = 0;
    float real = 0.0f;
    std::string text;
};
// The value a reply text gives an output control of the type.
DisplayValue displayValue(char type, std::string_view text, float scale, bool textBox);

// The control value a saved wire text (section "SAVE") gives back: the
// inverse of the element's conversion for sending. A "5_" scale is divided
// back; "P" on a control whose maximum is not 4095 and "I" come back as whole
// numbers of the control's unit. Where the inverse falls between two values,
// the one whose wire form is not above the saved one is taken, so a restore
// never sends more than was saved. Text comes back as it is, the value of
// other letters unchanged. Kind None (leave the control as it is) for types
// without a display conversion ("G", "0") and for "P" on a maximum of 0.
DisplayValue restoredValue(char type, char letter, float scale, int maximum,
                           std::string_view saved);

}  // namespace hlc::engine
