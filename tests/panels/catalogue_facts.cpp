/*
 * Builds, once, a fixed in-memory catalogue of .uir resource files and what each is expected to
 * contain. Each file has a list of panels and an optional menu bar. Each panel has a name, a
 * caption and its controls in order. Small factory helpers turn a few arguments into a CtrlFact
 * with its kind, data type, label and a default value kept as a string, so numbers pass through
 * num(). ledMainPanel, spectraChannel, spectraArithmetic and concat build rows that several files
 * share. build() appends the files in a fixed order, and files() runs it on first use and returns
 * the same vector afterwards.
 */
#include "catalogue_facts.h"

namespace catalogue {
namespace {

using K = CtrlKind;
using T = DataType;

// Renders a number as the text stored in a CtrlFact value, with no decimals. 1000 becomes "1000"
// and -1 becomes "-1". A fractional value is rounded to a whole number, so 2.6 would be stored as
// "3". Int arguments from toggle, checkBox, onOff and lamp convert to double on the way in.
std::string num(double v) {
    // 32 bytes hold every value passed in this file; snprintf cuts longer text short rather than
    // writing past the buffer.
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}

// Core factory for numeric fields. It stores min, max and step unchanged as a Range of doubles,
// but the starting value only as whole-number text through num. For example, QuickPulser's
// O_F_IN0_0 keeps step 0.5 in its range and "4" as its value. Any field not named here (captions,
// items, indicator and the rest) keeps CtrlFact's own default.
CtrlFact numeric(const std::string& name, T type, const std::string& label, double min, double max,
                 double step, double value) {
    return {.name = name,
            .kind = K::Numeric,
            .type = type,
            .label = label,
            .value = num(value),
            .range = Range{min, max, step}};
}
// Takes the same fields as numeric, including the range and the formatted value, and only changes
// the kind to NumericSlide afterwards. Any change to how numeric fills a control therefore also
// reaches every slide.
CtrlFact slide(const std::string& name, T type, const std::string& label, double min, double max,
               double step, double value) {
    CtrlFact c = numeric(name, type, label, min, max, step, value);
    c.kind = K::NumericSlide;
    return c;
}
// Single-line string field with kind String and data type String. The value is copied as given
// rather than through num, so an empty string stays empty.
CtrlFact text(const std::string& name, const std::string& label, const std::string& value) {
    return {.name = name, .kind = K::String, .type = T::String, .label = label, .value = value};
}
// Same fields as text except the kind is TextBox. The value may contain newlines, as in
// CalibrationLED and ScanConfig.
CtrlFact textBox(const std::string& name, const std::string& label, const std::string& value) {
    return {.name = name, .kind = K::TextBox, .type = T::String, .label = label, .value = value};
}
// Messages carry no label, only the shown text in value, and are flagged as indicators.
CtrlFact message(const std::string& name, const std::string& value) {
    return {
        .name = name, .kind = K::TextMessage, .type = T::String, .value = value, .indicator = true};
}
// Command buttons keep their caption in label, with an Int data type and the value "0". Captions
// such as "__OK" and "__Exit" are stored character for character.
CtrlFact command(const std::string& name, const std::string& caption) {
    return {.name = name, .kind = K::CommandButton, .type = T::Int, .label = caption, .value = "0"};
}
// Toggle button with an Int value and a caption pair. The off string goes first in the pair and
// the on string second, so a starting value of 1 is stored as "1" next to ("OFF", "ON").
CtrlFact toggle(const std::string& name, const std::string& label, const std::string& off,
                const std::string& on, int value) {
    return {.name = name,
            .kind = K::ToggleButton,
            .type = T::Int,
            .label = label,
            .value = num(value),
            .captions = std::make_pair(off, on)};
}
// Check box state as Int text; every use below passes 0 or 1. No caption pair is set.
CtrlFact checkBox(const std::string& name, const std::string& label, int value) {
    return {.name = name, .kind = K::CheckBox, .type = T::Int, .label = label, .value = num(value)};
}
// Same shape as toggle, but the captions are fixed to "Off" and "On". Callers choose only the
// label and the starting state.
CtrlFact onOff(const std::string& name, const std::string& label, int value) {
    return {.name = name,
            .kind = K::Switch,
            .type = T::Int,
            .label = label,
            .value = num(value),
            .captions = std::make_pair("Off", "On")};
}
// LED with an Int value. Unlike onOff it is flagged as an indicator and has no captions.
CtrlFact lamp(const std::string& name, const std::string& label, int value) {
    return {.name = name,
            .kind = K::Led,
            .type = T::Int,
            .label = label,
            .value = num(value),
            .indicator = true};
}
// Decorations record only a name, the Decoration kind and the indicator flag. Type, label and
// value are left at CtrlFact's defaults.
CtrlFact decoration(const std::string& name) {
    return {.name = name, .kind = K::Decoration, .indicator = true};
}
// Ring control whose value is derived from the chosen item. index must be -1 or a position inside
// items, because items[index] is read without a bounds check. With index -1 the value falls back
// to "" for a String ring and "0" for any other type, so the empty PORTCOMBO and COM_POWER rings
// get "". The items vector is taken by value and moved into the fact.
CtrlFact ringOf(const std::string& name, T type, const std::string& label, std::vector<Item> items,
                int index) {
    // The value is read from items here, before the return statement moves items into the fact.
    // Example: the Sensor Gain ring in ledMainPanel with index 4 reads items[4], whose value is
    // "5".
    std::string value = index >= 0 ? items[index].value : (type == T::String ? "" : "0");
    // index is stored next to the derived value, so the fact records both the position and the
    // item text.
    return {.name = name,
            .kind = K::Ring,
            .type = type,
            .label = label,
            .value = value,
            .items = std::move(items),
            .index = index};
}
// 2-D graph: only name, kind and label are set, and type and value stay at their defaults.
CtrlFact graph(const std::string& name, const std::string& label) {
    return {.name = name, .kind = K::Graph, .label = label};
}
// Same as graph, but with the Graph3D kind.
CtrlFact graph3d(const std::string& name, const std::string& label) {
    return {.name = name, .kind = K::Graph3D, .label = label};
}
// Splitters get an Int type and the value "0" but no label.
CtrlFact splitter(const std::string& name) {
    return {.name = name, .kind = K::Splitter, .type = T::Int, .value = "0"};
}

// About menu shared by DefaultMenu, MenuQKLED and MenuTRVO. Each entry pairs an item id with its
// caption. This list keeps two separate manual entries, EXEC_3 and EXEC_4.
const std::vector<MenuItemFact> kAboutLong = {
    {"EXEC_1", "Halcyra WebSite"},
    {"EXEC_3", "Software User Manual"},
    {"EXEC_4", "Hardware User Manual"},
    {"LOAD0_AboutFile", "About Hardware..."},
    {"LOAD0_AboutSoft", "About Software..."},
};
// Shorter About menu used by Graph3DUI, PulserFramesTriger and QuickPulser. It replaces the two
// manual entries with a single EXEC_5 item.
const std::vector<MenuItemFact> kAboutShort = {
    {"EXEC_1", "Halcyra WebSite"},
    {"EXEC_5", "User Manual"},
    {"LOAD0_AboutFile", "About Hardware..."},
    {"LOAD0_AboutSoft", "About Software..."},
};

// The five LED controller main panels differ in a few rows.
enum class Led { T, L, Z, V };

// Builds one LED controller main panel for the given variant. Rows common to all variants come
// first, and each conditional push_back inserts a variant's row at its fixed place, so the order
// of statements is the order of controls. T and L produce 22 controls and a panel named "B_OUD_8";
// Z and V produce 16 controls and a panel named "PANEL". Led::Z is used for two files, which is
// how four variants cover the five panels.
PanelFact ledMainPanel(Led f) {
    // Exactly one of the four flags is true. The conditions below combine them, such as (t || l)
    // for rows that only the T and L panels have.
    const bool t = f == Led::T, l = f == Led::L, z = f == Led::Z, v = f == Led::V;
    // Rows present in every variant, in the order they appear on each panel.
    std::vector<CtrlFact> c = {
        numeric("TIME", T::Int, "", 0, kIntMax, 1, 1000).hidden(),
        message("LED_LEFTPIX", "Led Left").hidden(),
        onOff("RESIZE_V_920", "", 1),
        onOff("Z_D_INQ", "", 0),
        onOff("LGFILD_1_2_0", "Data Log", 0),
    };
    // The Stability switch exists only for T and L. The hidden B_OUD_1 text pushed later contains
    // K_D_INQ_1 in its value.
    if (t || l) c.push_back(onOff("K_D_INQ_1", "Stability", 0));
    c.push_back(lamp("Y_D_OUT_0", "PC Control", 1));
    c.push_back(text("D_S_OUT_0", "DAC", ""));
    c.push_back(text("D_S_OUT", "", ""));
    // The light-sensor reading differs by variant, and each variant gets exactly one form. V gets
    // a String text field D_S_OUT_1. T and L get an Int numeric D_D_OUT_1 up to 50000. Z gets the
    // same name typed UShort, up to 65534.
    if (v) c.push_back(text("D_S_OUT_1", "Light Sensor", ""));
    if (t || l) c.push_back(numeric("D_D_OUT_1", T::Int, "Light Sensor", 0, 50000, 1, 0));
    if (z) c.push_back(numeric("D_D_OUT_1", T::UShort, "Light Sensor", 0, 65534, 1, 0));
    // Gain ring shared by all variants; only the selected index differs. For L, index 3 selects
    // "X8" with value "4". For T, Z and V, index 4 selects "X48" with value "5".
    c.push_back(
        ringOf("G_D_INQ_1", T::Int, "Sensor Gain",
               {{"X1", "1"}, {"X2", "2"}, {"X4", "3"}, {"X8", "4"}, {"X48", "5"}, {"X96", "6"}},
               l ? 3 : 4));
    // Hidden companion of the gain ring, present in every variant, with range kIntMin..kIntMax and
    // value "1".
    c.push_back(numeric("G_D_INQ_0", T::Int, "", kIntMin, kIntMax, 1, 1).hidden());
    // G_S_ONE and K_S_INQ_0 are hidden text rows that only T and L receive.
    if (t || l) {
        c.push_back(text("G_S_ONE", "Send G One", ";0,0;-NO-;").hidden());
        c.push_back(text("K_S_INQ_0", "For Send 0", "1,8").hidden());
    }
    // Exactly one of Y_S_INR (T, L, V) and Y_S_INL (Z) is added, so every variant has one hidden Y
    // row at this position.
    if (t || l || v) c.push_back(text("Y_S_INR", "", "0").hidden());
    if (z) c.push_back(text("Y_S_INL", "Y SEND", "0").hidden());
    // Four hidden B_OUD texts for T and L. They are identical between the two variants except for
    // B_OUD_1's label, which is "B_1" for L and empty for T. The values are stored verbatim.
    if (t || l) {
        c.push_back(text("B_OUD_1", l ? "B_1" : "", "ON=K_D_INQ_1;VA8=").hidden());
        c.push_back(text("B_OUD_7", "InitGain B-- G", "ON=G;OTM=32G_D_INQ_1;").hidden());
        c.push_back(text("B_OUD_9", "Change Stability -K", "ON=K;OTM=81K_D_INQ_1;").hidden());
        c.push_back(text("B_OUD_11", "", "OK=G_D_INQ_10;ALL=;").hidden());
    }
    // Z and V each get a single B_OUD_2 instead, with the same label. The two strings differ only
    // in the two digits before G_D_INQ_1: "32" for Z and "12" for V.
    if (z) c.push_back(text("B_OUD_2", "InitGain B-2", "ON=G;OTM=32G_D_INQ_1;").hidden());
    if (v) c.push_back(text("B_OUD_2", "InitGain B-2", "ON=G;OTM=12G_D_INQ_1;").hidden());
    // The graph decoration name depends on the variant: "GRAPHUI_0_1_3" for T and L, "GRAPHUI_0_1"
    // for Z and V.
    c.push_back(decoration((t || l) ? "GRAPHUI_0_1_3" : "GRAPHUI_0_1"));
    c.push_back(decoration("PORTCOMBOUI"));
    c.push_back(decoration("DECORATION"));
    // The panel name follows the same T/L split, while the caption is "Untitled Panel" for all
    // four variants.
    return {(t || l) ? "B_OUD_8" : "PANEL", "Untitled Panel", c};
}

// Controls for one channel of MainUISpectra, with the channel number appended to each name.
// spectraChannel(1) yields SPC_DRK1, SPC_DTCT1, SPC_INT_TIM1 and so on, ending with the hidden
// P_D_INQ_1 labelled "HIDE LED1". Channel 0 differs in two places: integration time starts at 50
// rather than 0, and the box width label has a space.
std::vector<CtrlFact> spectraChannel(int i) {
    const std::string n = std::to_string(i);
    return {
        checkBox("SPC_DRK" + n, "Dark Correct", 1),
        checkBox("SPC_DTCT" + n, "Detector Nonlinearity", 1),
        numeric("SPC_INT_TIM" + n, T::Int, "Integration Time (msec)", 0, kIntMax, 100,
                i == 0 ? 50 : 0),
        numeric("SPC_BXWDITH" + n, T::Int, i == 0 ? "Box Width" : "BoxWidth", 1, 20, 1, 1),
        numeric("SPC_SCN_AVRG" + n, T::Int, " Scan To Avarage", 1, 20, 1, 1),
        numeric("6_P_D_INQ_" + n, T::Int, "LED Power", 0, 100, 1, 0),
        numeric("P_D_INQ_" + n, T::Int, "HIDE LED" + n, 0, 4095, 1, 0).hidden(),
    };
}

// Four controls for one index, named with a trailing "_<i>". spectraArithmetic(0) yields
// SPC_WORKON_0, SPC_WAVELENGTH_0, SPC_WIDTHW_0 and SPC_CALCULATE_0. Only the names vary with the
// index.
std::vector<CtrlFact> spectraArithmetic(int i) {
    const std::string n = std::to_string(i);
    return {
        checkBox("SPC_WORKON_" + n, "Last Group/Selected Files", 1),
        numeric("SPC_WAVELENGTH_" + n, T::Int, "Wavelength", 200, 1000, 1, 500),
        numeric("SPC_WIDTHW_" + n, T::Int, "FWHM", 5, 500, 1, 10),
        command("SPC_CALCULATE_" + n, "Calculate"),
    };
}

// Flattens groups of controls into one list, keeping the groups and their contents in order. This
// lets MainUISpectra mix helper-made rows with literal ones. parts is taken by value, and each
// element is copied into out.
std::vector<CtrlFact> concat(std::vector<std::vector<CtrlFact>> parts) {
    std::vector<CtrlFact> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Script text shared by HardwareInfo and HardwareInfoOld as the value of their hidden B_OUD_1. The
// %d is stored literally; nothing in this file formats the string.
const char* kHardwareScript =
    "ON=S:2;V:0;V:1;V:102,%d;V:103;V:104;Y:0,1;V:105;V:106;C;D:0,101,0,0;D:0,101,0,2;V:11;"
    "ONE=12S_D_INQ;";

// Appends each file's facts in a fixed order: main panels and menu bars first, then pages, dialogs
// and tools. Each entry holds a file name, its panels (possibly none), and either a menu list or
// std::nullopt for a file with no menu bar.
std::vector<FileFact> build() {
    std::vector<FileFact> f;

    // ---------------------------------------------------- main panels, menu bars
    f.push_back({"DINAMIC_LEDS.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       decoration("PORTCOMBOUI"),
                       message("LED_LEFTPIX", "Text Message").hidden(),
                       numeric("H_D_AL1", T::Int, "", kIntMin, kIntMax, 1, 1000).hidden(),
                       numeric("1_H_D_AL1", T::Int, "", kIntMin, 1, 1, 0),
                   }}},
                 std::nullopt});

    // Starts like DINAMIC_LEDS.uir, with the port combo decoration and the hidden LED_LEFTPIX
    // message. It ends with a WHELL_SPACE decoration instead of the two numerics.
    f.push_back({"DINAMIC_LEDS_WHELL.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       decoration("PORTCOMBOUI"),
                       message("LED_LEFTPIX", "Text Message").hidden(),
                       decoration("WHELL_SPACE"),
                   }}},
                 std::nullopt});

    // Panel with three slides and matching toggles whose names line up: I_D_INR_n goes with
    // 1_I_D_INR_n. 2_ALL has its own "OFF All"/"ON All" captions. The slides do not share a data
    // type: Float for I_D_INR_0, UInt for the other two. Its menu bar includes MENU2 with an empty
    // item list.
    f.push_back(
        {"QK_LED.uir",
         {{"PANEL",
           "QK_LED",
           {
               slide("I_D_INR_0", T::Float, "LED 0", 0, 100, 1, 0),
               slide("I_D_INR_1", T::UInt, "", 0, 100, 1, 0),
               slide("I_D_INR_2", T::UInt, "LED 1", 0, 100, 1, 0),
               toggle("1_I_D_INR_0", "", "OFF", "ON", 0),
               toggle("1_I_D_INR_1", "", "OFF", "ON", 0),
               toggle("1_I_D_INR_2", "", "OFF", "ON", 0),
               toggle("2_ALL", "", "OFF All", "ON All", 0),
               onOff("LG_FILD_1_2_0", "Log file", 0),
               numeric("TIME", T::Int, "", 0, kIntMax, 1, 0).hidden(),
               decoration("PORTCOMBOUI"),
               command("COMMANDBUTTON", "__OK"),
               command("COMMANDBUTTON_2", "__OK"),
               toggle("TOGGLEBUTTON", "", "OFF", "ON", 0),
               slide("NUMERICSLIDE", T::Double, "", -10, 10, 1, 0),
           }}},
         std::vector<MenuFact>{{"MENU1", "Menu 1", {{"ITEM1", "Item 1"}}},
                               {"MENU2", "Menu 2", {}},
                               {"MENU3", "Menu 3", {{"ITEM3", "Item 3"}, {"ITEM2", "Item 2"}}}}});

    // GetProductIn.uir later repeats the first rows of this panel. That file adds a COM port ring
    // and a Cancel button, names its save command SAVE2_LOAD instead of SAVE_LOAD, and has no
    // PORTCOMBOUI decoration.
    f.push_back({"GetProduct.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       message("TEXTMSG", "Configration Hardware"),
                       checkBox("V_D_OUO_2", "Include PhotoSensor", 0),
                       text("V_S_IN2", "", "2").hidden(),
                       command("SAVE_LOAD", "Save Configuration and Reload"),
                       decoration("PORTCOMBOUI"),
                   }}},
                 std::nullopt});

    // Most rows here come from the helpers. The table GR3D_TBL is built directly, since no helper
    // makes a Table, and sets only name and kind before hidden(). The plot-style ring starts at
    // index 4, which is the "Surface" item, so its value is "5". GR3D_BARGRPH and SPLITTER_3 are
    // made into indicators with asIndicator().
    f.push_back(
        {"Graph3DUI.uir",
         {{"PANEL",
           "Untitled Panel",
           {
               graph3d("GR3D_GRPH", ""),
               graph3d("GR3D_SRFCE", ""),
               graph3d("GR3D_BARGRPH", "").asIndicator(),
               graph("GR3D_XFIX", "Const X"),
               graph("GR3D_YFIX", "Const Y"),
               CtrlFact{.name = "GR3D_TBL", .kind = K::Table}.hidden(),
               command("GR3D_BRWSE", "Add File"),
               command("GR3D_CLEAR", "Clear Chart"),
               command("GR3D_CNG_CNST", "Change Const"),
               ringOf("GR3D_CNGSTYL", T::Int, "Plot Style",
                      {{"Line", "1"},
                       {"Point", "2"},
                       {"Line & Point", "3"},
                       {"Hidden Line", "4"},
                       {"Surface", "5"},
                       {"Surface & Line", "6"},
                       {"Surface & Normal", "7"},
                       {"Contours", "8"},
                       {"Surface & Contours", "9"}},
                      4),
               checkBox("GR3D_PRJCTION", "ShowProjection", 0),
               checkBox("GR3D_INVERTX", "Invert X", 0),
               checkBox("GR3D_INVERTY", "InvertY", 0),
               checkBox("AUTO_SCAL", "Axis Auto", 1),
               numeric("GR3D_CONSTX", T::Double, "Const X", -kInf, kInf, 1, 0),
               numeric("GR3D_CONSTY", T::Double, "Const Y", -kInf, kInf, 1, 0),
               numeric("GR3D_ANGLEX", T::Double, "ANgle X", -85, 85, 1, 0),
               numeric("GR3D_ANGLEY", T::Double, "ANgle Y", -85, 85, 1, 0),
               numeric("GR3D_SIZEX", T::UInt, "SizeX", 0, kUIntMax, 1, 0),
               numeric("GR3D_SIZEY", T::UInt, "SizeY", 0, kUIntMax, 1, 0),
               numeric("GR3D_STEPX", T::Double, "StepX", 0, kUIntMax, 1, 0),
               numeric("GR3D_STEPY", T::Double, "StepY", 0, kUIntMax, 1, 0),
               numeric("GR3D_DEVIDE", T::Int,
                       "\u05d7\u05dc\u05d5\u05e7\u05d4 \u05dc\u05de\u05de \u05e9\u05dc "
                       "\u05d4\u05e7\u05d5\u05d1\u05e5",
                       10, 100, 90, 100),
               message("GR3D_GRPH_MINZ", "MIN---"),
               message("GR3D_GRPH_MAXZ", " -----"),
               message("TEXTMSG", "Projection can be alone or together in graph or in new graph "),
               message("TEXTMSG_2", "Decide if you want this option / Or select default"),
               decoration("DECORATION"),
               splitter("SPLITTER"),
               splitter("SPLITTER_2"),
               splitter("SPLITTER_3").asIndicator(),
               decoration("PORTCOMBOUI"),
           }}},
         std::vector<MenuFact>{
             {"MENU1",
              "File",
              {{"MAIN_SAVE3", "nStrobe"}, {"MAIN_SAVE4", "nFire"}, {"EXIT_ALL", "Exit"}}},
             {"MENU2", "About", kAboutShort}}});

    // TRVO_WORK uses the T variant and LED_CTRL_TRVO the L variant; neither file has a menu bar.
    f.push_back({"TRVO_WORK.uir", {ledMainPanel(Led::T)}, std::nullopt});
    f.push_back({"LED_CTRL_TRVO.uir", {ledMainPanel(Led::L)}, std::nullopt});
    // Both ZQDRV-4X-USB files get the Z variant from separate calls. Their panel facts are equal
    // but are not shared objects.
    f.push_back({"ZQDRV-4X-USB.uir", {ledMainPanel(Led::Z)}, std::nullopt});
    f.push_back({"ZQDRV-4X-USB-MOVE.uir", {ledMainPanel(Led::Z)}, std::nullopt});
    // The V variant is the only LED main panel with a menu bar. Its About menu has the same ids as
    // kAboutLong, but two captions are spelled differently, so using the shared list would change
    // them.
    f.push_back({"ZQDRV-4X-USB-TRVO.uir",
                 {ledMainPanel(Led::V)},
                 std::vector<MenuFact>{{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
                                       {"MENU2", "Options", {{"EXEC_2", "Firmware Update"}}},
                                       {"MENU3",
                                        "About",
                                        {{"EXEC_1", "Halcyra WebSite"},
                                         {"EXEC_3", "Software User Manul"},
                                         {"EXEC_4", "Hardware User Manul"},
                                         {"LOAD0_AboutFile", "About Hardware..."},
                                         {"LOAD0_AboutSoft", "About Software..."}}}}});

    // Panel assembled with concat. The order is: a graph decoration, channel 0 and channel 1 rows,
    // run controls, arithmetic rows for 0 and 1, then tools and labels. The hidden B_OUD_0 value
    // contains 6_P_D_INQ_1 and 6_P_D_INQ_0 as text. A rename in spectraChannel would leave that
    // string naming the old controls.
    f.push_back(
        {"MainUISpectra.uir",
         {{"PANEL", "Untitled Panel",
           concat({{decoration("GRAPH_SPC")},
                   spectraChannel(0),
                   spectraChannel(1),
                   {command("SPC_1", "Start Experiment"), command("SPC_STOP", "Stop"),
                    command("SPC_2", "Take BackGround"),
                    numeric("SPC_SYCL", T::Int, "Number of Sycle", 1, 1000, 1, 1),
                    numeric("SPC_TIMEBT", T::Int, "Time  Interval (Sec)", 1, 10000, 10, 10),
                    numeric("SPC_TIME_WAIT_NEXT", T::Int, "", kIntMin, kIntMax, 1, 0),
                    message("TEXTMSG", "Time Next Interval(Sec)"),
                    checkBox("SPC_1SAVE_FILE", "Save to File", 0),
                    text("SPC_PREF", "Prefix File Name", "")},
                   spectraArithmetic(0),
                   spectraArithmetic(1),
                   {checkBox("SPC_FILTER", "  Filter  ", 0),
                    command("SPC_LINE_SUB", "Fit To 0"),
                    command("SPC_WRITE_ARIT", "Save Aritmatics"),
                    command("SPC_DEVIDE_0_1", "DEVIDE LED 0/LED 1"),
                    text("B_OUD_0", "", "ON=SPC_1;SPC_2;6_P_D_INQ_1;6_P_D_INQ_0;OFF=;").hidden(),
                    text("D_S_OUT_0", "FOR_ANME", "").hidden(),
                    decoration("PORTCOMBOUI"),
                    message("SPC_PROGRESS", "No run yet"),
                    message("TEXTMSG_2", "  LED   0  "),
                    message("TEXTMSG_3", "  LED  1  "),
                    message("TEXTMSG_4", "Aritmetic  LED   0  "),
                    message("TEXTMSG_5", "Aritmetic  LED   1"),
                    message("TEXTMSG_6", "Work Options"),
                    message("TEXTMSG_7", "Aritmetic On Files"),
                    decoration("DECORATION"),
                    decoration("DECORATION_2"),
                    decoration("DECORATION_3"),
                    decoration("DECORATION_4"),
                    decoration("DECORATION_5"),
                    decoration("DECORATION_6")}})}},
         std::nullopt});

    // The two channel toggles use the same caption for both states. The hidden B_OUD_0 value names
    // 4_Q and 9_STOPCOMAND, the Start and Stop buttons just above it. STOPCOMAND's value is "Q:0".
    // NSTROB starts at index 0, giving the value "0". MAP1_B_OTC_2 starts at 500000, stored as
    // "500000".
    f.push_back(
        {"PulserFramesTriger.uir",
         {{"PANEL",
           "PulserFrames",
           {
               numeric("Q_D_IN0_1", T::Int, "n Fire Pulses - Pulse at Ch_A", 1, kIntMax, 1, 1),
               numeric("Q_D_IN0_2", T::Int, "n Fire Pulses - Pulse at Ch_B", 1, 500000, 1, 1),
               numeric("Q_F_IN0_0", T::Float, "High Duration [uS]", 1, 5000, 10, 4),
               numeric("B_OTC_2", T::Int, "Fire FPS", 1, 100000, 100, 100),
               numeric("MAP1_B_OTC_2", T::Float, "", -kInf, kInf, 1, 500000).hidden(),
               toggle("2_Q_D_IN0_1", "", "Ch_A Enabled/Disabled", "Ch_A Enabled/Disabled", 1),
               toggle("2_Q_D_IN0_2", "", "Ch_B Enabled/Disabled", "Ch_B Enabled/Disabled", 1),
               checkBox("Q_D_IN0_4", "Output Pulse at 1st Fire", 1),
               ringOf("NSTROB", T::Int, "Output Operation Mode ",
                      {{"Multi-Pulse on n-Fire", "0"},
                       {"Single-Pulse on n-Fire", "1"},
                       {"Single-Pulse Manual", "2"}},
                      0),
               command("4_Q", "Start"),
               command("9_STOPCOMAND", "Stop"),
               text("STOPCOMAND", "StopCommand", "Q:0").hidden(),
               text("B_OUD_0", "_B_OUD_0", "ON=4_Q;OFF=9_STOPCOMAND;").hidden(),
               text("B_OUD_2", "for change MAX of other", "ON=Q_F_IN0_01;VA9=").hidden(),
               text("J_D_ONE", "J ON LOAD", ";4;Q_D_IN0_6;5;Q_D_IN0_4;").hidden(),
               numeric("TIME", T::Int, "", 0, kIntMax, 1, 0).hidden(),
               message("TEXTMSG", " TTL  Out "),
               message("TEXTMSG_2", " Fire  In"),
               decoration("DECORATION_2"),
               decoration("DECORATION_3"),
               decoration("DECORATION_4"),
               decoration("PORTCOMBOUI"),
           }}},
         std::vector<MenuFact>{{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
                               {"MENU2", "About", kAboutShort}}});

    // Uses the same Start/Stop pattern as PulserFramesTriger with the O prefix: 4_O and
    // 9_STOPCOMAND buttons, a hidden STOPCOMAND whose value is "O:0", and a B_OUD_0 naming both
    // buttons. Fractional steps survive in the ranges (0.5 for the duration, 0.1 for the delay)
    // while values are whole numbers. Number of Pulses starts at its minimum, -1, stored as "-1".
    f.push_back({"QuickPulser.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       numeric("O_F_IN0_0", T::Float, "Pulse Durration (uS)", 1, 30000, 0.5, 4),
                       numeric("O_D_IN0_1", T::Int, "Pulse Interval (uS)", 10, 100000, 10, 996),
                       numeric("O_D_IN0_2", T::Int, "Number of Pulses", -1, kIntMax, 1, -1),
                       numeric("O_F_IN0_5", T::Float, "Sync. Delay", 0, 6, 0.1, 0),
                       numeric("5_O_F_IN0_0", T::Float, "maping IN", -kInf, kInf, 1, 10).hidden(),
                       numeric("5_O_F_IN0_5", T::Float, "maping IN", -kInf, kInf, 1, 10).hidden(),
                       numeric("5_O_F_IN0_1", T::Float, "OffMaping", -kInf, kInf, 1, 1).hidden(),
                       checkBox("O_D_IN0_6", "Sync. Invert", 0),
                       checkBox("O_D_IN0_3", "Trigger", 0),
                       checkBox("O_D_IN0_4", "Pulse Invert", 0),
                       command("4_O", "Start"),
                       command("9_STOPCOMAND", "Stop"),
                       text("STOPCOMAND", "StopCommand", "O:0").hidden(),
                       text("B_OUD_0", "_B_OUD_0", "ON=4_O;OFF=9_STOPCOMAND;").hidden(),
                       text("J_D_ONE", "J ON LOAD", ";4;O_D_IN0_6;5;O_D_IN0_4;").hidden(),
                       numeric("TIME", T::Int, "", 0, kIntMax, 1, 0).hidden(),
                       message("TEXTMSG", " Sync Out "),
                       decoration("DECORATION"),
                       decoration("PORTCOMBOUI"),
                   }}},
                 std::vector<MenuFact>{
                     {"MENU1",
                      "File",
                      {{"MAIN_SAVE3", "nStrobe"}, {"MAIN_SAVE4", "nFire"}, {"EXIT_ALL", "Exit"}}},
                     {"MENU2", "About", kAboutShort}}});

    // Rings on this panel hold String item values. N_S_INN_0 starts at index 1, so its value is
    // "DAC". Y_S_INN and d_S_INN start at index 0 and take their first item's value. D_S_INN_1 has
    // no items and index -1, which leaves its value "". The hidden B_OUD_0 value names N_S_INN_1,
    // D_S_INN_1 and SET_SEND, all controls of this panel.
    f.push_back(
        {"SetHardwareInfo.uir",
         {{"PANEL",
           "Hardware Define",
           {
               ringOf("N_S_INN_0", T::String, "Select DAC /PWM",
                      {{" Select Option", "\"\""}, {"DAC", "DAC"}, {"PWM", "PWM"}}, 1),
               ringOf("Y_S_INN", T::String, "Select if have Potentiometer",
                      {{" Select Option", "$#$*&"},
                       {"No Potentiometer", "1,1"},
                       {"With Potentiometer", "1,0"}},
                      0),
               ringOf("d_S_INN", T::String, "Replace A0 A1 of Potentiometer",
                      {{"Select OPT If Need", "$#$*&"},
                       {"A1 to LED0", "1,101,0,2,0"},
                       {"A0 to LED 0", "1,101,0,2,1"}},
                      0),
               ringOf("D_S_INN_1", T::String, "Select Hardware name (*)", {}, -1),
               text("N_S_INN_1", "Set Number LEDS (*)", ""),
               text("S_S_INN_1", "Set LEDS Name( 405,308) with out LED word", ""),
               text("D_S_INN_0", "Fo Set 1 to write", "1,1").hidden(),
               text("S_S_INN_0", "Fo Set 1 to write", "1").hidden(),
               text("C_S_INN_0", "For Set 1 to write NM LEDS", "1").hidden(),
               text("B_OUD_0", "Must Option", "ON=N_S_INN_1;D_S_INN_1;MST=SET_SEND;").hidden(),
               command("SET_SEND", "Send Changes (No DAC/PWM )"),
               checkBox("BROWSE_FILE", "On/Off", 0),
               message("HARDWARE_INFO", "Only for know that this UI isHardware define").hidden(),
               decoration("PORTCOMBOUI"),
           }}},
         std::nullopt});

    // Uses the same Start/Stop pattern as QuickPulser. The Wave Kind ring has item values "0" and
    // "2", not consecutive numbers, and index 0 gives "0".
    f.push_back(
        {"SinusWave.uir",
         {{"PANEL",
           "Untitled Panel",
           {
               numeric("O_D_IN0_0", T::Int, "Freq. (Hz)", 1, 100000, 10, 1),
               numeric("O_D_IN0_1", T::Int, "Number Points", kIntMin, kIntMax, 1, 100),
               numeric("O_D_IN0_2", T::Int, "Number Loops", -1, 5000, 1, -1),
               numeric("O_D_IN0_3", T::Int, "Random Wave", kIntMin, 100, 1, 0),
               ringOf("O_D_IN0_4", T::Int, "Wave Kind", {{"Sinus wave", "0"}, {"masor", "2"}}, 0),
               command("4_O", "Start"),
               command("9_STOPCOMAND", "Stop"),
               text("STOPCOMAND", "StopCommand", "O:0").hidden(),
               text("B_OUD_0", "B CONMAND", "ON=4_O;OFF=9_STOPCOMAND;").hidden(),
               numeric("TIME", T::Int, "", 0, kIntMax, 1, 0).hidden(),
               decoration("PORTCOMBOUI"),
           }}},
         std::nullopt});

    // PROGRESSBAR is built directly, since no helper makes a SlideIndicator. Its value is the
    // literal "26", not passed through num, and its range 0..100 step 1 is set by hand. The "$_"
    // text control has an empty label and an empty value.
    f.push_back({"TestOptions.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       numeric("Q_D_AL0_0", T::Int, "TImeSend  ( ms)", 0, kIntMax, 1, 1000),
                       toggle("1_Q_D_AL0_0", "Send W", "STOP", "SEND", 0),
                       text("I_S_IN0", "SEND I", ""),
                       text("$_", "", ""),
                       graph3d("GRAPH3D", "3D Graph"),
                       graph3d("GRAPH3D_2", "3D Graph"),
                       numeric("NUMERIC", T::Double, "", -kInf, kInf, 1, 0),
                       slide("NUMERICSLIDE", T::Double, "", -10, 10, 1, 0),
                       CtrlFact{.name = "PROGRESSBAR",
                                .kind = K::SlideIndicator,
                                .type = T::Double,
                                .value = "26",
                                .range = Range{0, 100, 1},
                                .indicator = true},
                       message("LED_LEFTPIX", "Text Message").hidden(),
                       decoration("W1HELL_SPACE"),
                       decoration("PORTCOMBOUI"),
                   }}},
                 std::nullopt});

    // Menu-only file: the panel list is empty and all content is in the menu bar. The SEPARATOR
    // entry sets the third item field to true, and kAboutLong supplies the About menu.
    f.push_back({"DefaultMenu.uir",
                 {},
                 std::vector<MenuFact>{{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
                                       {"MENU2",
                                        "Options",
                                        {{"EXEC_2", "Firmware Update"},
                                         {"LOAD0_GetProductIn", "Configuration"},
                                         {"EROR_FIRM", "Firmware Messages"},
                                         {"LOAD0_HardwareInfo", "Hardware Status"},
                                         {"MAIN_LED_NAME", "Change LED Name"},
                                         {"SEPARATOR", "", true},
                                         {"MAIN_PWR_RND", "High Resolution Power"},
                                         {"MAIN_QUICK_ONOF", "Quick On/off LED"}}},
                                       {"MENU3", "About", kAboutLong}}});

    // Menu-only file like DefaultMenu. Its second menu is named MENU1_2, and it has no
    // Configuration or Change LED Name items.
    f.push_back({"MenuQKLED.uir",
                 {},
                 std::vector<MenuFact>{{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
                                       {"MENU1_2",
                                        "Options",
                                        {{"EXEC_2", "Firmware Update"},
                                         {"EROR_FIRM", "Firmware Messages"},
                                         {"LOAD0_HardwareInfo", "Hardware Status"},
                                         {"SEPARATOR", "", true},
                                         {"MAIN_PWR_RND", "High Resolution Power"},
                                         {"MAIN_QUICK_ONOF", "Quick On/Off LED"}}},
                                       {"MENU2", "About", kAboutLong}}});

    // Third menu-only file. LOAD0_HardwareInfo is captioned "Firmware Status" here, and the
    // separator is followed by a single Calibration item.
    f.push_back({"MenuTRVO.uir",
                 {},
                 std::vector<MenuFact>{{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
                                       {"MENU1_2",
                                        "Options",
                                        {{"EXEC_2", "Firmware Update"},
                                         {"EROR_FIRM", "Firmware Messages"},
                                         {"LOAD0_HardwareInfo", "Firmware Status"},
                                         {"SEPARATOR", "", true},
                                         {"LOAD0_CalibrationLED", "Calibration"}}},
                                       {"MENU2", "About", kAboutLong}}});

    // ---------------------------------------------------- pages, dialogs, tools
    f.push_back({"AboutFile.uir",
                 {{"PANEL",
                   "About Hardware",
                   {
                       text("V_S_IN1", "Send V 1", "1").hidden(),
                       text("V_S_IN0", "Send V 0", "0").hidden(),
                       text("S_S_IN0", "Send S", "2").hidden(),
                       message("V_S_OUO_0", " "),
                       message("V_S_OUO_1", " "),
                       message("S_S_OU1_1", " "),
                       message("TEXTMSG", "Product Name:"),
                       message("QQQQ", "Firmware Version:"),
                       message("TEXTMSG_2", "LEDs WL:"),
                       message("TEXTMSG_3", "Halcyra"),
                       command("EXIT_PAGE", "__OK"),
                   }}},
                 std::vector<MenuFact>{{"File", "File", {{"EXIT", "Exit"}}},
                                       {"MENU1", "Help", {{"ABOUT", "About"}}}}});

    // Software about page: one OK button and three messages, with no menu bar.
    f.push_back({"AboutSoft.uir",
                 {{"PANEL",
                   "About software",
                   {
                       command("EXIT_PAGE", "__OK"),
                       message("SET_SOFTNAME", "Text Message"),
                       message("TEXTMSG", "Halcyra"),
                       message("TEXTMSG_3", "Copyright Halcyra. All rights reserved."),
                   }}},
                 std::nullopt});

    // Calibration page whose panel is named B_OUD_50 rather than PANEL. The long TEXTBOX value is
    // one string with embedded newlines, joined from adjacent literals. B_OUD_2's value contains
    // the names EXIT_PAGE, 9_SEND_CALIBRATION, B_OT0_5_0 and MSG_FINISH, so those control names
    // are tied to that text.
    f.push_back(
        {"CalibrationLED.uir",
         {{"B_OUD_50",
           "Calibration",
           {
               textBox("TEXTBOX", " ",
                       "The Photosensor Gain Calibration is required each time different LED head "
                       "is connected to the TRVO controller.\n"
                       "The calibration process will turn the LED On to the maximum power for few "
                       "seconds and then shut Off.\n"
                       "WARNING: Possibly hazardous optical radiation will be emitted from this "
                       "product\n"
                       "The process takes about a minute\n"
                       "!!! Please keep safe !!!\n"
                       "\n"
                       "Wait until FINISH"),
               toggle("9_SEND_CALIBRATION", "", "Start Calibration", "In Working....", 0),
               textBox("SEND_CALIBRATION", "SEND_CALIBRATION", "K:1,7,1").hidden(),
               command("B_OT0_5_0", "__OK").hidden(),
               message("MSG_FINISH", "Calibration Finished").hidden(),
               command("EXIT_PAGE", "Close"),
               text("B_OUD_2", "",
                    "ON=EXIT_PAGE5;VA9=9_SEND_CALIBRATION5;B_OT0_5_01;MSG_FINISH31@;")
                   .hidden(),
               text("B_OUD_12", "", "ON=;ON9=B_OT0_5_01;").hidden(),
           }}},
         std::nullopt});

    // The PORTCOMBO ring has no items and index -1, so its value is "". EXIT_BUTTON is one of only
    // two controls in the catalogue given a callback, ExitCallBak; the other is the matching
    // button in GraphUI.
    f.push_back({"COMCombo.uir",
                 {{"PANEL",
                   " ",
                   {
                       ringOf("PORTCOMBO", T::String, "Select COM port", {}, -1),
                       message("CONNECT_STATUS", " "),
                       command("EXIT_BUTTON", "__Exit").withCallback("ExitCallBak"),
                   }}},
                 std::nullopt});

    // The names 5O_3_ALL_OUT and 9_COMMANDSEND end with the names of the controls 3_ALL_OUT and
    // COMMANDSEND on the same panel.
    f.push_back({"DebugFile.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       textBox("3_ALL_OUT", "Output", ""),
                       checkBox("5O_3_ALL_OUT", "Stop Autoscroll", 0),
                       text("COMMANDSEND", "Command:", ""),
                       command("9_COMMANDSEND", "Send"),
                       numeric("DEBUG_OPT", T::Int, "OptDebug", kIntMin, 20, 1, 0),
                       command("EXIT_PAGE", "Close"),
                   }}},
                 std::nullopt});

    // The message value contains an embedded newline, kept as written.
    f.push_back({"DialogLEDClose.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       message("TEXTMSG", "The LED button is off. \nPress on LED button."),
                       checkBox("NT_SHOW_AGAIN", "Not show again this message", 0),
                       command("EXIT_DIALOG", "__OK"),
                   }}},
                 std::nullopt});

    // ERR_LIST is written as a plain CtrlFact, since no helper makes a ListBox. It gets an Int
    // type and the value "0", like the helpers' Int controls.
    f.push_back({"ErrorDialog.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       CtrlFact{.name = "ERR_LIST",
                                .kind = K::ListBox,
                                .type = T::Int,
                                .label = "Messages",
                                .value = "0"},
                       command("EXIT_PAGE", "Close"),
                   }}},
                 std::nullopt});

    // Compared with GetProduct, this panel adds an empty COM_POWER ring (value "") and a Cancel
    // button. It drops the PORTCOMBOUI decoration and renames the save command SAVE2_LOAD.
    f.push_back({"GetProductIn.uir",
                 {{"PANEL",
                   "Configuration",
                   {
                       message("TEXTMSG", "Configration Hardware"),
                       checkBox("V_D_OUO_2", "Include PhotoSensor", 0),
                       ringOf("COM_POWER", T::String, "Select COM port", {}, -1),
                       text("V_S_IN2", "", "2").hidden(),
                       command("SAVE2_LOAD", "Save Configuration and Reload"),
                       // Ours, not the catalogue's: a way out that saves nothing.
                       command("EXIT_PAGE", "Cancel"),
                   }}},
                 std::nullopt});

    // The hidden 4_P text has an empty label and value. AUTO_SCAL reuses the name from Graph3DUI
    // and likewise starts checked.
    f.push_back({"GraphSpectrum.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       graph("GRAPH1", "AAA"),
                       command("GRAPH_ADD_FILE", "Add File"),
                       command("CLEAR_GRAPH", "Clear Chart"),
                       checkBox("AUTO_SCAL", "Axis Auto", 1),
                       text("4_P", "", "").hidden(),
                   }}},
                 std::nullopt});

    // The only file in build() with two panels. PANELCOMBO repeats COMCombo's three controls in a
    // different order. PANELGRAPH holds the graph with its X scale, clear, run toggle and Y
    // autoscale controls.
    f.push_back({"GraphUI.uir",
                 {{"PANELCOMBO",
                   " ",
                   {
                       command("EXIT_BUTTON", "__Exit").withCallback("ExitCallBak"),
                       ringOf("PORTCOMBO", T::String, "Select COM port", {}, -1),
                       message("CONNECT_STATUS", " "),
                   }},
                  {"PANELGRAPH",
                   "Untitled Panel",
                   {
                       graph("GRAPH1", "AAA"),
                       numeric("TIME_GRAPH", T::Int, "X Scale Min.", 1, 120, 1, 10),
                       command("CLEAR_GRAPH", "Clear Chart"),
                       toggle("RUN_STOP_GRAPH", "", "Graph OFF", "Graph ON", 0),
                       checkBox("AUTO_SCAL", "Y Axis Auto", 1),
                   }}},
                 std::nullopt});

    // Several names here contain '$' characters, such as d$D_C101$0$2$_R0; they are kept as
    // literal strings. The two numerics with minimum -1 start at that minimum, stored as "-1".
    f.push_back({"HardwareInfo.uir",
                 {{"PANEL",
                   "Hardware Info",
                   {
                       text("B_OUD_1", "Send Net", kHardwareScript).hidden(),
                       text("V_S_OUO_1", "Hardware", ""),
                       text("V_S_OUO_3", "Is a consul", ""),
                       text("S_S_OU1_1", "LEDs:", ""),
                       textBox("V_S_OUO_2", "PhotoSensor_LEDS(Need Order=1) ", " "),
                       textBox("V$S_OUT_CXB$_R0", "DACs Status", ""),
                       numeric("V_D_OUO_5", T::Int, "Temparture 0", 0, 12, 1, 0),
                       numeric("C_D_OU1_1", T::Int, "Num. LEDS", 0, 12, 1, 0),
                       text("Y$S_C1_M0", "Order New", ""),
                       text("d$S_C101$0$0$_R0", " No Potentiometer", ""),
                       numeric("d$D_C101$0$2$_R0", T::Int, "A0 To LED0", -1, kIntMax, 1, -1),
                       numeric("Y$D_C1_R2", T::Int, "Expender", -1, kIntMax, 1, -1),
                       command("WRITE_CTRL_HD", "Save to File"),
                       command("EXIT_PAGE", "__OK"),
                   }}},
                 std::nullopt});

    // Shares the script and most rows with HardwareInfo.uir. Instead of that file's last text and
    // numeric rows, it lists four Int rings with explicit "-1" first items. Each ring starts at
    // index 0, so its value is "-1".
    f.push_back({"HardwareInfoOld.uir",
                 {{"PANEL",
                   "Hardware Info",
                   {
                       text("B_OUD_1", "Send Net", kHardwareScript).hidden(),
                       text("V_S_OUO_1", "Hardware", ""),
                       textBox("V_S_OUO_2", "PhotoSensor_LEDS(Need Order=1) ", " "),
                       text("V_S_OUO_3", "Is a consul", ""),
                       text("S_S_OU1_1", "LEDs:", ""),
                       textBox("V$S_OUT_CXB$_R0", "DACs Status", ""),
                       numeric("V_D_OUO_5", T::Int, "Temparture 0", 0, 12, 1, 0),
                       numeric("C_D_OU1_1", T::Int, "Num. LEDS", 0, 12, 1, 0),
                       command("WRITE_CTRL_HD", "Save to File"),
                       command("EXIT_PAGE", "__OK"),
                       ringOf("Y$D_OUT_C1_R2", T::Int, "Expender",
                              {{"-", "-1"}, {"No Expander", "0"}, {"WithExpander", "1"}}, 0),
                       ringOf("Y$D_OUT_C1_R0", T::Int, "Order",
                              {{"-", "-1"}, {"Old Order", "0"}, {"New Order", "1"}}, 0),
                       ringOf("d$D_OUT_C101$0$2$_R0", T::Int, "A1 to LED",
                              {{"-", "-1"}, {"A1 to LED 0", "0"}, {"A0 to LED 0", "1"}}, 0),
                       ringOf("d$D_OUT_C101$0$0$_R0", T::Int, "Potentiometer",
                              {{"-", "-1"}, {"NO POT", "1"}, {"POT", "0"}}, 0),
                   }}},
                 std::nullopt});

    // The TEXTBOX uses the same two-line string as both its label and its value.
    f.push_back({"ScanConfig.uir",
                 {{"PANEL",
                   "Untitled Panel",
                   {
                       checkBox("__INI_1", "Ziro/No Ziro", 0),
                       textBox("TEXTBOX",
                               "Take ziro point - Not check the checkbox\n"
                               "Not scan the ziro point - check the  checkbox ",
                               "Take ziro point - Not check the checkbox\n"
                               "Not scan the ziro point - check the  checkbox "),
                       command("EXIT_PAGE", "__OK"),
                   }}},
                 std::nullopt});

    // Rings take their values from their start index: S_D_INQ at index 5 gives "6", E_D_INQ_1 at 0
    // gives "1", E_D_INQ_3 at 0 gives "0", and SCN_SETRADUIS at 0 gives "0". The hidden B_OUD
    // scripts are text boxes here, not text fields. E_D_ONE1's value lists the four E_D_INQ_n
    // names.
    f.push_back(
        {"ScanFile.uir",
         {{"PANEL",
           "Untitled Panel",
           {
               command("SCN_SCN", "SCAN"),
               command("5_SCN_SCN", "STOP"),
               numeric("SCN_SIZEX", T::UInt, "Size X [mm]", 0, kUIntMax, 1, 0),
               numeric("SCN_SIZEY", T::UInt, "Size Y [mm]", 0, kIntMax, 1, 0),
               numeric("SCN_STEPX", T::Double, "StepX [mm]", -kInf, kInf, 1, 0),
               numeric("SCN_STEPY", T::Double, "StepY [mm]", -kInf, kInf, 1, 0),
               checkBox("SCN_MAKERADUS", "Scan Only Radius", 0),
               ringOf("SCN_SETRADUIS", T::Int, "Out Radus Value",
                      {{"As Nearest", "0"}, {"Set 0", "1"}}, 0),
               checkBox("SCN_GETUV", "Look At UV", 0),
               text("SCN_X_Y", "Get Info", ""),
               command("SCN_UP", "UP"),
               command("SCN_DOWN", "DOWN"),
               command("SCN_LEFT", "LEFT"),
               command("SCN_RIGHT", "RIGHT"),
               slide("R_D_OUT_0", T::Int, "Sensor Val.", 0, 30000, 1, 0),
               numeric("R_D_AL1", T::Int, "Send R every time", kIntMin, kIntMax, 1, 1000),
               numeric("1_R_D_AL1", T::Int, "", kIntMin, 1, 1, 1),
               ringOf("S_D_INQ", T::Int, " Gain:",
                      {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}}, 5),
               command("X_D_INQ", "Set Default Gain"),
               numeric("E_D_INQ_0", T::Int, "LED 0 for E command", kIntMin, kIntMax, 1, 1),
               numeric("E_D_INQ_2", T::Int, "LED 0 for E command", kIntMin, kIntMax, 1, 0),
               ringOf("E_D_INQ_1", T::Int, "Time Integration",
                      {{"50ms", "1"},
                       {"100ms", "2"},
                       {"150ms", "3"},
                       {"200ms", "4"},
                       {"250ms", "5"},
                       {"300ms", "6"},
                       {"350ms", "7"},
                       {"400ms", "8"}},
                      0),
               ringOf("E_D_INQ_3", T::Int, "Time Misurement",
                      {{"50ms", "0"},
                       {"100ms", "1"},
                       {"200ms", "2"},
                       {"500(default)", "3"},
                       {"1000ms", "4"},
                       {"2000ms", "5"}},
                      0),
               checkBox("Z_D_INQ", "debug Mode", 0),
               textBox("B_OUD_0", "B for change to other", "ON=X;OTM=12S_D_INQ;").hidden(),
               textBox("B_OUD_2", "B At Begin ", "ON=S:-1;ONE=12S_D_INQ;").hidden(),
               textBox("B_OUD_3", "B At Begin 2", "ON=E:2,0;ONE=10E_D_INQ_1;20E_D_INQ_3;").hidden(),
               text("E_D_ONE1", "", ";;E_D_INQ_0;;E_D_INQ_1;;E_D_INQ_2;;E_D_INQ_3;").hidden(),
               command("EXIT_PAGE", "CLOSE"),
               message("TEXTMSG", "Scan Params"),
               message("TEXTMSG_2", "Move to Center"),
               message("SCN_PROGRESS", "No scan yet"),
               message("TEXTMSG_3", "Sensor Parameters"),
               decoration("DECORATION"),
               decoration("DECORATION_2"),
               decoration("DECORATION_3"),
               decoration("DECORATION_4"),
           }}},
         // "Save Picture..." and "Save Grid as CSV..." are the program's own
         // additions: the map's export, beside the catalogue's "Load Scan".
         std::vector<MenuFact>{{"MENU1",
                                "Scan",
                                {{"LOAD2_ScanFile", "Load Scan"},
                                 {"SEPARATOR_3", "", true},
                                 {"GR3D_SAVEPIC", "Save Picture..."},
                                 {"GR3D_SAVECSV", "Save Grid as CSV..."}}},
                               {"MENU1_4",
                                "View",
                                {{"GR3D_BCKGRND", "Change Background"},
                                 {"GR3D_AUTOSCAL", "Change AutoScal", false, true},
                                 {"GR3D_INTR", "Change Interpolate"},
                                 {"GR3D_NMCOLORS", "Set Number Colors"},
                                 {"GR3D_SCALTO0", "Scal To 0"},
                                 {"GR3D_SHOWTBL", "Show Table"},
                                 {"SEPARATOR", "", true},
                                 {"GR3D_ORGINAL", "SHow Orginal"},
                                 {"GR3D_NIRMUL1", "Normalize to Max"},
                                 {"GR3D_NIRMUL2", "Power normalize"},
                                 {"GR3D_NIRMUL3", "Show Irradiance"}}},
                               {"MENU1_3",
                                "Options",
                                {{"EXEC_2", "Firmware Update"},
                                 {"EROR_FIRM", "Firmware Errors"},
                                 {"SEPARATOR_2", "", true},
                                 {"LOAD_ScanConfig", "Scan Config"}}},
                               {"MENU1_2",
                                "About",
                                {{"EXEC_1", "Halcyra WebSite"},
                                 {"EXEC_3", "Software User Manual"},
                                 {"EXEC_4", "Hardware User Manual"}}}}});

    // WLL_RADIO is a plain CtrlFact, since no helper makes a RadioGroup. It has an Int type and
    // the value "0". The panel caption is empty.
    f.push_back({"WhellUI.uir",
                 {{"PANEL",
                   "",
                   {
                       CtrlFact{.name = "WLL_RADIO",
                                .kind = K::RadioGroup,
                                .type = T::Int,
                                .label = "Select Slot",
                                .value = "0"},
                       decoration("DECORATION"),
                   }}},
                 std::nullopt});
    // Runs only inside the static initialiser in files(), so the list is assembled once.
    return f;
}

}  // namespace

// Returns the catalogue. The function-local static is built on the first call, and the language
// guarantees that initialisation runs once even if several threads make that first call together.
// Later calls return a reference to the same vector, which lives until program exit. Callers get
// only const access.
const std::vector<FileFact>& files() {
    static const std::vector<FileFact> f = build();
    return f;
}

}  // namespace catalogue
