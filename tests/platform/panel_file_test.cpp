// Panel files: the loader checks each file against the schema and the rules
// the schema cannot state, and names file, panel, control and problem.
#include "platform/panel_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/json_schema.h"
#include "platform/ui.h"

namespace fs = std::filesystem;
using namespace hlc::ui;

namespace {

// Has the six-parameter signature that registerCallbackName accepts and always returns 0. SetUp
// registers it as "ExitCallBak", so panel files in these tests may name that callback, while a
// name such as "Nope" stays unknown.
int exitLike(int, int, int, void*, int, int) {
    return 0;
}

// Gives each test a fresh model and its own panels folder under the system temporary folder. A
// copy of panel.schema.json from the source tree's panels folder sits beside the panel files the
// test writes.
class PanelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first keeps panels from an earlier test out of counts such as
        // allPanels().size().
        resetModel();
        // The folder name joins the pid and the test name. For example, pid 4242 running
        // FileLevelProblems gives "hlc-panels-4242-FileLevelProblems", so concurrent runs and
        // separate tests never share files.
        dir = fs::temp_directory_path() /
              ("hlc-panels-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name by an earlier run that stopped before TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(HLC_TEST_SOURCE_DIR) / "../panels/panel.schema.json",
                      dir / "panel.schema.json");
        // From here on, a name passed to LoadPanel or LoadMenuBar is looked up in this folder.
        // "Good.uir" is served from "Good.json".
        setPanelsDirectory(dir.string());
        registerCallbackName("ExitCallBak", &exitLike);
    }
    void TearDown() override {
        resetModel();
        // Cleared so that later code does not resolve names into the folder removed on the next
        // line.
        setPanelsDirectory("");
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any load reads it.
        std::ofstream(dir / name) << text;
    }
    // One panel with the given controls (a JSON array body).
    void writePanel(const std::string& name, const std::string& controls) {
        // Wraps the controls in a single panel named PANEL of size 200 by 100. An empty controls
        // string gives a valid file with one panel and no controls.
        write(name, R"({"panels":[{"name":"PANEL","title":"T","size":[200,100],"controls":[)" +
                        controls + "]}]}");
    }
    fs::path dir;
};

// Resource number 1 is the first panel in the file. The handle remembers the .uir name it was
// asked for, not the .json file it was read from.
TEST_F(PanelFiles, LoadsControlsInOrderWithTheirFacts) {
    writePanel("Good.json", R"J(
      {"name":"O_D_IN0_0","kind":"numeric","type":"int","label":"Freq. (Hz)","value":1,
       "range":[1,100000,10],"rect":[8,8,80,24]},
      {"name":"O_D_IN0_4","kind":"ring","type":"int","label":"Wave Kind","value":1,
       "items":[["Sinus wave",0],["masor",2]],"rect":[8,40,80,24]},
      {"name":"B_OUD_0","kind":"string","type":"string","value":"ON=4_O;OFF=9_STOPCOMAND;",
       "hidden":true,"rect":[8,72,80,24]},
      {"name":"T","kind":"toggle_button","captions":["OFF","ON"],"shortcut":"F3",
       "tooltip":"Strip chart on or off","rect":[8,8,8,8]},
      {"name":"N","kind":"numeric","type":"double","range":[null,null,1],"rect":[1,1,1,1]})J");
    // A result of 1 or more is a panel handle. A negative result is an error code, and lastError()
    // holds the text naming file, control and problem.
    int p = LoadPanel(0, "Good.uir", 1);
    ASSERT_GE(p, 1) << lastError();
    std::vector<std::string> names;
    // ctrlIds returns controls in the order they appear in the file, which the list of constant
    // names below checks.
    for (int id : ctrlIds(p)) {
        std::string n;
        GetCtrlAttribute(p, id, Attr::ConstantName, n);
        names.push_back(n);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"O_D_IN0_0", "O_D_IN0_4", "B_OUD_0", "T", "N"}));
    int freq = ctrlFromName(p, "O_D_IN0_0");
    // "range" is read as minimum, maximum and increment: [1,100000,10] gives 1, 100000 and 10.
    double min = 0, max = 0, inc = 0;
    GetCtrlAttribute(p, freq, Attr::MinValue, min);
    GetCtrlAttribute(p, freq, Attr::MaxValue, max);
    GetCtrlAttribute(p, freq, Attr::Increment, inc);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 100000);
    EXPECT_EQ(inc, 10);
    int ring = ctrlFromName(p, "O_D_IN0_4");
    // A ring's "value" in the file is an index into "items". Index 1 picks ["masor",2], so the
    // control's value reads as 2. The variable starts at -1 so that a call that writes nothing
    // fails the check.
    int v = -1;
    GetCtrlVal(p, ring, v);
    EXPECT_EQ(v, 2);  // index 1 -> value of "masor"
    int script = ctrlFromName(p, "B_OUD_0");
    // Starts at 1 so that only a real write of 0 by GetCtrlAttribute passes, which shows
    // "hidden":true was applied.
    int visible = 1;
    GetCtrlAttribute(p, script, Attr::Visible, visible);
    EXPECT_EQ(visible, 0);
    int toggle = ctrlFromName(p, "T");
    std::string on;
    GetCtrlAttribute(p, toggle, Attr::OnText, on);
    EXPECT_EQ(on, "ON");
    int key = 0;
    GetCtrlAttribute(p, toggle, Attr::ShortcutKey, key);
    // The text "F3" becomes the key code fKey(3).
    EXPECT_EQ(key, fKey(3));
    std::string tip;
    GetCtrlAttribute(p, toggle, Attr::ToolTip, tip);
    EXPECT_EQ(tip, "Strip chart on or off");
    // tip still holds the toggle's text, so reading "" proves that a control without a tooltip
    // reports an empty one rather than leaving the variable unchanged.
    GetCtrlAttribute(p, freq, Attr::ToolTip, tip);
    EXPECT_EQ(tip, "");
    double lo = 0;
    GetCtrlAttribute(p, ctrlFromName(p, "N"), Attr::MinValue, lo);
    // A null bound in "range" leaves that side open. The minimum reads as negative infinity.
    EXPECT_TRUE(std::isinf(lo) && lo < 0);
    EXPECT_EQ(panelFileName(p), "Good.uir");
}

// Every broken file must fail as a whole. The call returns a negative code, the message starts
// with the file name, it contains each expected fragment, and no panel is left registered.
TEST_F(PanelFiles, BrokenFilesAreRefusedWithFileControlAndProblem) {
    // mustMention lists the substrings the error text must contain, usually the control and the
    // field or value at fault. "X5" must mention "index 2", for example.
    struct Case {
        const char* what;
        std::string controls;
        std::vector<std::string> mustMention;
    } cases[] = {
        {"unknown kind", R"({"name":"X1","kind":"knob","rect":[0,0,9,9]})", {"control X1", "knob"}},
        {"missing rect", R"({"name":"X2","kind":"led"})", {"control X2", "rect"}},
        {"unknown field",
         R"({"name":"X3","kind":"led","rect":[0,0,9,9],"colour":"red"})",
         {"control X3", "colour"}},
        {"range too short",
         R"({"name":"X4","kind":"numeric","range":[0,1],"rect":[0,0,9,9]})",
         {"control X4", "range"}},
        {"index outside items",
         R"({"name":"X5","kind":"ring","type":"int","value":2,"items":[["a",1]],"rect":[0,0,9,9]})",
         {"control X5", "index 2"}},
        {"value outside range",
         R"({"name":"X6","kind":"numeric","type":"int","value":200,"range":[0,100,1],"rect":[0,0,9,9]})",
         {"control X6", "range"}},
        {"text in a numeric",
         R"({"name":"X7","kind":"numeric","value":"5","rect":[0,0,9,9]})",
         {"control X7", "number"}},
        {"text item in a number ring",
         R"({"name":"X8","kind":"ring","type":"int","value":0,"items":[["a","b"]],"rect":[0,0,9,9]})",
         {"control X8", "item \"a\""}},
        {"duplicate name",
         R"({"name":"D","kind":"led","rect":[0,0,9,9]},{"name":"D","kind":"led","rect":[0,0,9,9]})",
         {"control D", "twice"}},
        {"bad name", R"({"name":"A B","kind":"led","rect":[0,0,9,9]})", {"control A B", "match"}},
        {"unknown callback",
         R"({"name":"E","kind":"command_button","callback":"Nope","rect":[0,0,9,9]})",
         {"control E", "Nope"}},
        {"stored plots on a graph",
         R"({"name":"P1","kind":"graph","plots":[{"name":"A"}],"rect":[0,0,9,9]})",
         {"control P1", "3D graphs"}},
        {"stored plot without a name",
         R"({"name":"P2","kind":"graph3d","plots":[{"contour_levels":5}],"rect":[0,0,9,9]})",
         {"control P2", "name"}},
        {"four axis captions",
         R"({"name":"P3","kind":"graph3d","axis_captions":["a","b","c","d"],"rect":[0,0,9,9]})",
         {"control P3", "axis_captions"}},
        {"bad shortcut",
         R"({"name":"S","kind":"command_button","shortcut":"F99","rect":[0,0,9,9]})",
         {"control S", "F99"}},
        // Issue 13, faults 22 and 23: numbers and texts the parsers could not
        // take are reported with file and place, never a crash and never a
        // double cast to an int out of its range.
        {"number beyond a double",
         R"({"name":"F1","kind":"numeric","value":1e356,"rect":[0,0,9,9]})",
         {"JSON at line 1, column", "1e356"}},
        {"rect beyond an int",
         R"({"name":"F2","kind":"led","rect":[0,0,1e300,9]})",
         {"control F2", "rect"}},
        {"rect fraction",
         R"({"name":"F3","kind":"led","rect":[0,0,9.5,9]})",
         {"control F3", "rect"}},
        {"ring index beyond an int",
         R"({"name":"F4","kind":"ring","type":"int","value":5000000000,"items":[["a",1]],"rect":[0,0,9,9]})",
         {"control F4", "index 5000000000"}},
        {"ring index below an int",
         R"({"name":"F5","kind":"ring","type":"int","value":-5000000000,"items":[["a",1]],"rect":[0,0,9,9]})",
         {"control F5", "index -5000000000"}},
        {"30 KB colour",
         R"({"name":"F6","kind":"led","colors":{"back":"#)" + std::string(30000, 'a') +
             R"("},"rect":[0,0,9,9]})",
         {"control F6", "match"}},
        {"30 KB callback name",
         R"({"name":"F7","kind":"command_button","callback":")" + std::string(30000, 'a') +
             R"(","rect":[0,0,9,9]})",
         {"control F7"}},
    };
    // Bad.json is overwritten for each case, so every load sees only that case's controls.
    for (const auto& c : cases) {
        writePanel("Bad.json", c.controls);
        // The panel count is taken before the load so that a partly built panel left by a failed
        // load would show up as a difference.
        int before = static_cast<int>(allPanels().size());
        int p = LoadPanel(0, "Bad.uir", 1);
        EXPECT_LT(p, 0) << c.what;
        std::string err = lastError();
        // rfind with start position 0 matches only at the start, so this checks that the message
        // begins with "Bad.json: ".
        EXPECT_EQ(err.rfind("Bad.json: ", 0), 0u) << c.what << ": " << err;
        for (const auto& m : c.mustMention)
            EXPECT_NE(err.find(m), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(static_cast<int>(allPanels().size()), before) << c.what;  // nothing half-loaded
    }
}

// Different causes map to different codes. Text that does not parse as JSON gives UIE_BadFile, and
// a missing file gives UIE_FileNotFound with the .json name in the message. A resource number or
// menu bar the file lacks gives UIE_ResourceNotFound, and valid JSON with no panels ("{}") gives
// UIE_BadFile.
TEST_F(PanelFiles, FileLevelProblems) {
    write("NotJson.json", "{\"panels\": [");
    EXPECT_EQ(LoadPanel(0, "NotJson.uir", 1), UIE_BadFile);
    EXPECT_NE(lastError().find("NotJson.json: not valid JSON"), std::string::npos);
    EXPECT_EQ(LoadPanel(0, "Missing.uir", 1), UIE_FileNotFound);
    EXPECT_NE(lastError().find("Missing.json"), std::string::npos);
    writePanel("One.json", "");
    // The file holds exactly one panel, so resource 2 does not exist. The file has no "menubar"
    // key, so menu bar 1 does not exist either.
    EXPECT_EQ(LoadPanel(0, "One.uir", 2), UIE_ResourceNotFound);
    EXPECT_EQ(LoadMenuBar(0, "One.uir", 1), UIE_ResourceNotFound);
    write("Empty.json", "{}");
    EXPECT_EQ(LoadPanel(0, "Empty.uir", 1), UIE_BadFile);
}

// Names with a subfolder, a parent reference with either separator, an absolute path, ".." alone,
// or even ".." inside a single name are all refused. The refusal comes before any lookup, since
// "sub/Inner.json" really exists.
TEST_F(PanelFiles, NamesCannotLeaveThePanelsFolder) {
    fs::create_directories(dir / "sub");
    writePanel("sub/Inner.json", "");
    writePanel("Outer.json", "");
    for (const char* name :
         {"sub/Inner.uir", "../Outer.uir", "..\\Outer.uir", "/etc/passwd", "..", "a..b.uir"}) {
        EXPECT_EQ(LoadPanel(0, name, 1), UIE_FileNotFound) << name;
        EXPECT_NE(lastError().find("refused"), std::string::npos) << name;
    }
    // After the refusals, a plain name inside the folder still loads.
    EXPECT_GE(LoadPanel(0, "Outer.uir", 1), 1);
}

TEST_F(PanelFiles, MenuBarWithSeparatorsAndChecks) {
    write("Menu.json", R"({"menubar":{"name":"BAR","menus":[
        {"name":"MENU1","title":"File","items":[{"name":"EXIT_ALL","text":"Exit"}]},
        {"name":"MENU2","title":"Options","items":[
           {"name":"MAIN_LED_NAME","text":"Change LED Name"},
           {"name":"SEPARATOR","separator":true},
           {"name":"MAIN_PWR_RND","text":"High Resolution Power","checked":true,
            "tooltip":"Power in DAC counts"}]},
        {"name":"MENU3","title":"Empty","items":[]}]}})");
    // A panel must exist first. LoadMenuBar attaches the bar to that panel, and GetPanelMenuBar
    // returns the bar later.
    int p = NewPanel(0, "main", 0, 0, 100, 100);
    int bar = LoadMenuBar(p, "Menu.uir", 1);
    ASSERT_GE(bar, 1) << lastError();
    // The snapshot lists menus and items in file order. The separator counts as an item, which is
    // why "Options" has three.
    MenuBarSnapshot snap;
    ASSERT_TRUE(snapshotMenuBar(bar, snap));
    ASSERT_EQ(snap.menus.size(), 3u);
    EXPECT_EQ(snap.name, "BAR");
    EXPECT_EQ(snap.menus[1].title, "Options");
    ASSERT_EQ(snap.menus[1].items.size(), 3u);
    EXPECT_TRUE(snap.menus[1].items[1].separator);
    EXPECT_TRUE(snap.menus[1].items[2].checked);
    // An empty "items" array still gives a menu, just one with no items.
    EXPECT_TRUE(snap.menus[2].items.empty());
    // A tool tip comes from the file; items without one have none.
    std::string tip;
    EXPECT_EQ(GetMenuBarAttribute(bar, snap.menus[1].items[2].id, Attr::ToolTip, tip), 0);
    EXPECT_EQ(tip, "Power in DAC counts");
    EXPECT_EQ(GetMenuBarAttribute(bar, snap.menus[1].items[0].id, Attr::ToolTip, tip), 0);
    EXPECT_EQ(tip, "");
    // Setting a tooltip on an item that had none succeeds and reads back.
    EXPECT_EQ(SetMenuBarAttribute(bar, snap.menus[1].items[0].id, Attr::ToolTip, "Names"), 0);
    EXPECT_EQ(GetMenuBarAttribute(bar, snap.menus[1].items[0].id, Attr::ToolTip, tip), 0);
    EXPECT_EQ(tip, "Names");
    // Menus themselves carry none.
    EXPECT_EQ(GetMenuBarAttribute(bar, snap.menus[1].id, Attr::ToolTip, tip), UIE_InvalidAttribute);
    EXPECT_EQ(GetPanelMenuBar(p), bar);
    // The file holds only a menu bar, so asking it for panel 1 gives UIE_ResourceNotFound.
    EXPECT_EQ(LoadPanel(0, "Menu.uir", 1), UIE_ResourceNotFound);  // no panel in it
}

// Each failing document must report a JSON Pointer to the place at fault, plus a non-empty
// message. A missing required "a" is reported at the root. 10 breaks the $ref'd maximum of 9 at
// "/a/1", and 1.5 is not an integer at "/a/0". "z" is outside the enum at "/b", and "q" is refused
// by additionalProperties at "/q". 1.5 matches neither oneOf branch at "/c".
TEST(JsonSchema, KeywordsReportWhereAndWhat) {
    using nlohmann::json;
    json schema = json::parse(R"({
      "type":"object","required":["a"],"additionalProperties":false,
      "properties":{
        "a":{"type":"array","minItems":1,"items":{"$ref":"#/$defs/n"}},
        "b":{"enum":["x","y"]},
        "c":{"oneOf":[{"type":"string"},{"type":"integer"}]}},
      "$defs":{"n":{"type":"integer","minimum":0,"maximum":9}}})");
    struct Case {
        const char* doc;
        bool ok;
        const char* pointer;
    } cases[] = {
        {R"({"a":[1,2]})", true, ""},          {R"({})", false, ""},
        {R"({"a":[]})", false, "/a"},          {R"({"a":[1,10]})", false, "/a/1"},
        {R"({"a":[1.5]})", false, "/a/0"},     {R"({"a":[1],"b":"z"})", false, "/b"},
        {R"({"a":[1],"q":1})", false, "/q"},   {R"({"a":[1],"c":"s"})", true, ""},
        {R"({"a":[1],"c":1.5})", false, "/c"},
    };
    for (const auto& c : cases) {
        hlc::platform::SchemaError e;
        EXPECT_EQ(hlc::platform::validateJson(schema, json::parse(c.doc), e), c.ok) << c.doc;
        if (!c.ok) {
            EXPECT_EQ(e.pointer, c.pointer) << c.doc << " " << e.message;
            EXPECT_FALSE(e.message.empty());
        }
    }
    hlc::platform::SchemaError e;
    // A $ref to a definition that does not exist fails validation with a message containing
    // "unknown"; it is not skipped.
    EXPECT_FALSE(hlc::platform::validateJson(json::parse(R"({"$ref":"#/nowhere"})"), json(1), e));
    EXPECT_NE(e.message.find("unknown"), std::string::npos);
}

// Issue 13, fault 22: patterns are matched without recursion, so a long text
// costs time in proportion to its length and no stack.
TEST(JsonSchema, PatternsMatchAsTheyRead) {
    using nlohmann::json;
    // 100000 characters, long enough that a matcher needing stack depth per character would fail.
    const std::string longName(100000, 'a');
    struct Case {
        const char* pattern;
        std::string text;
        bool ok;
    } cases[] = {
        {"^[A-Za-z0-9_$]+$", "A_D_IN0", true},
        {"^[A-Za-z0-9_$]+$", "A B", false},
        {"^[A-Za-z0-9_$]+$", "", false},
        {"^#[0-9A-Fa-f]{6}$", "#00ff00", true},
        {"^#[0-9A-Fa-f]{6}$", "#00ff0", false},
        {"^#[0-9A-Fa-f]{6}$", "#00ff000", false},
        {"^[A-Za-z_][A-Za-z0-9_]*$", "_x1", true},
        {"^[A-Za-z_][A-Za-z0-9_]*$", "1x", false},
        {"^[A-Za-z_][A-Za-z0-9_]*$", longName, true},
        {"^[A-Za-z_][A-Za-z0-9_]*$", longName + "-", false},
        {"b+c", "aaabbbcx", true},
        {"b+c", "aaacx", false},
        {"^a{2,3}$", "aaa", true},
        {"^a{2,3}$", "aaaa", false},
        {"^a{2,}b?$", "aaaaab", true},
        {"^a.c$", "abc", true},
        {"^a.c$", "a\nc", false},
        {"^\\d\\w\\s[^x-z]$", "1a y", false},
        {"^\\d\\w\\s[^x-z]$", "1a w", true},
        {"^[-a]x\\.$", "-x.", true},
        {"x*$", "anything", true},
    };
    // Each case wraps its pattern in a string schema. Matching is unanchored unless ^ or $ is
    // written: "b+c" is found inside "aaabbbcx". "." does not match a newline, [^x-z] refuses "y",
    // a leading "-" in a class is literal, and "x*$" matches any text through an empty match at
    // the end.
    for (const auto& c : cases) {
        hlc::platform::SchemaError e;
        const json schema = {{"type", "string"}, {"pattern", c.pattern}};
        EXPECT_EQ(hlc::platform::validateJson(schema, json(c.text), e), c.ok)
            << c.pattern << " " << c.text.substr(0, 20) << " " << e.message;
    }
    // What the matcher does not take is a bad schema, not a mismatch.
    for (const char* bad : {"(a|b)", "a**", "[abc", "a{3,2}", "+a", "a\\"}) {
        hlc::platform::SchemaError e;
        const json schema = {{"type", "string"}, {"pattern", bad}};
        EXPECT_FALSE(hlc::platform::validateJson(schema, json("a"), e)) << bad;
        EXPECT_NE(e.message.find("not valid"), std::string::npos) << bad << " " << e.message;
    }
}

TEST(JsonSchema, IntegersBeyondAnyIntegerTypeAreCheckedWithoutACast) {
    using nlohmann::json;
    const json schema = {{"type", "integer"}, {"maximum", 8000}};
    hlc::platform::SchemaError e;
    // 1e300 is a whole number, so it is checked against the maximum and fails with "at most"; it
    // is not refused by the type check.
    EXPECT_FALSE(hlc::platform::validateJson(schema, json::parse("1e300"), e));
    EXPECT_NE(e.message.find("at most"), std::string::npos) << e.message;
    // 2.5 has a fraction, so it is not an integer. 2.0 is whole, so it counts as one and passes.
    EXPECT_FALSE(hlc::platform::validateJson(schema, json::parse("2.5"), e));
    EXPECT_TRUE(hlc::platform::validateJson(schema, json::parse("2.0"), e));
}

}  // namespace
