// Every control name of every shipped panel file goes through the grammar:
// only the names we know to be plain (decorations, texts, buttons with their
// own callbacks, text sources found by other names) match no rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/naming.h"
#include "platform/panel_file.h"
#include "platform/ui.h"

namespace hlc::engine {
namespace {

// Does nothing and returns 0; SetUp registers it under the name "ExitCallBak" before any panel is
// loaded, so that name has a function to resolve to.
int exitCallback(int, int, int, void*, int, int) {
    return 0;
}

// Each test starts and ends with a reset UI model and reads its panels from the "panels" folder
// under the build directory.
class ShippedPanels : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the directory and callback are set, so no state left by an
        // earlier test reaches this one.
        ui::resetModel();
        dir_ = std::string(HLC_BINARY_DIR) + "/panels";
        ui::setPanelsDirectory(dir_);
        ui::registerCallbackName("ExitCallBak", &exitCallback);
    }
    void TearDown() override { ui::resetModel(); }

    // Constant names of every control of every panel, with where they live.
    std::map<std::string, std::string> loadAllNames() {
        // Keyed by constant name: emplace keeps the first resource a name was seen in, so a name
        // shared by two panels is listed once, under the first file in sorted order.
        std::map<std::string, std::string> names;
        std::vector<std::filesystem::path> files;
        // Every ".json" file except "panel.schema.json" is read as a panel file.
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().extension() == ".json" && e.path().filename() != "panel.schema.json")
                files.push_back(e.path());
        // directory_iterator has no fixed order; sorting makes the resource recorded for a
        // duplicate name the same on every run.
        std::sort(files.begin(), files.end());
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; an empty folder is reported here, not only as missing names later.
        EXPECT_FALSE(files.empty()) << dir_;
        for (const auto& path : files) {
            ui::PanelFileDef def;
            std::string error;
            // A file that fails to read is reported, and its panels are still tried with whatever
            // def holds.
            EXPECT_TRUE(ui::readPanelFile(path.string(), def, error)) << error;
            // The resource is named from the file stem, e.g. "ScanFile.json" is loaded as
            // "ScanFile.uir".
            const std::string resource = path.stem().string() + ".uir";
            // Panel numbers are 1-based, one for each entry of def.panels: three entries load
            // panels 1, 2 and 3.
            for (int n = 1; n <= static_cast<int>(def.panels.size()); ++n) {
                const int panel = ui::LoadPanel(0, resource, n);
                EXPECT_GE(panel, 1) << resource << " " << n << ": " << ui::lastError();
                if (panel < 1) continue;
                for (int id : ui::ctrlIds(panel)) {
                    std::string name;
                    ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, name);
                    names.emplace(name, resource);
                }
                // Each panel is discarded once its names are read, so handles do not pile up
                // across files.
                ui::DiscardPanel(panel);
            }
        }
        return names;
    }

    std::string dir_;
};

// Checks both ways that the set of names matching no rule equals the reviewed list.
TEST_F(ShippedPanels, OnlyKnownPlainNamesMatchNoRule) {
    // Reviewed one by one: none of these has a grammar shape the binding
    // would act on. Text sources ("COMMANDSEND", "STOPCOMAND",
    // "SEND_CALIBRATION", "MSG_FINISH") are found through other names;
    // "PORTCOMBOUI" is placed by start-up, not by binding.
    const std::set<std::string> expectedPlain = {
        "$_",           "AUTO_SCAL",      "COMMANDBUTTON",    "COMMANDBUTTON_2",
        "COMMANDSEND",  "CONNECT_STATUS", "DECORATION",       "DECORATION_2",
        "DECORATION_3", "DECORATION_4",   "DECORATION_5",     "DECORATION_6",
        "ERR_LIST",     "EXIT_BUTTON",    "LG_FILD_1_2_0",    "MSG_FINISH",
        "NUMERIC",      "NUMERICSLIDE",   "PORTCOMBO",        "PORTCOMBOUI",
        "PROGRESSBAR",  "QQQQ",           "SEND_CALIBRATION", "SPLITTER",
        "SPLITTER_2",   "SPLITTER_3",     "STOPCOMAND",       "TEXTBOX",
        "TEXTMSG",      "TEXTMSG_2",      "TEXTMSG_3",        "TEXTMSG_4",
        "TEXTMSG_5",    "TEXTMSG_6",      "TEXTMSG_7",        "TOGGLEBUTTON",
        "W1HELL_SPACE", "WLL_RADIO",
    };
    std::set<std::string> plain;
    for (const auto& [name, file] : loadAllNames()) {
        const NameClass k = classifyName(name);
        // Every shipped name must classify without being truncated, plain or not.
        EXPECT_FALSE(k.truncated) << file << ": " << name;
        if (k.plain()) plain.insert(name);
    }
    // A name that matches no rule but is not in the list fails here.
    for (const std::string& n : plain)
        EXPECT_TRUE(expectedPlain.count(n)) << n << " matches no rule";
    // A listed name fails here if it now matches a rule, and also if no shipped panel has it any
    // more.
    for (const std::string& n : expectedPlain)
        EXPECT_TRUE(plain.count(n)) << n << " is expected plain but matches a rule";
}

TEST_F(ShippedPanels, KnownNamesClassifyPrecisely) {
    const auto names = loadAllNames();
    // Each name is first checked to be in a shipped panel, so the classifications below are about
    // real controls.
    for (const char* n : {"G_D_INQ_1", "d$D_C101$0$2$_R0", "1_I_D_INR_0", "B_OUD_0"})
        EXPECT_TRUE(names.count(n)) << n << " is in no shipped panel";

    const NameClass gain = classifyName("G_D_INQ_1");
    EXPECT_EQ(gain.name, kGainName);
    ASSERT_TRUE(gain.has(BindRule::Command));
    EXPECT_EQ(gain.command.letter, 'G');
    EXPECT_EQ(gain.command.type, kTypeInteger);
    EXPECT_EQ(gain.command.kind, 'Q');
    EXPECT_TRUE(gain.command.hasIndex);
    EXPECT_EQ(gain.command.index, 1);
    EXPECT_TRUE(gain.command.onRequest);
    EXPECT_EQ(gain.command.callback, CommandCallback::CallBackSetSend);

    // The run-time power controls of the LED columns.
    char power[kNameBufferSize];
    // The name is built with snprintf into a kNameBufferSize buffer instead of taken from a panel
    // file; with 0 it gives "P_F_INW_0".
    std::snprintf(power, sizeof power, "P_F_INW_%d", 0);
    const NameClass p = classifyName(power);
    ASSERT_TRUE(p.has(BindRule::Command));
    EXPECT_EQ(p.command.letter, 'P');
    EXPECT_EQ(p.command.type, kTypeReal);
    EXPECT_EQ(p.command.kind, 'W');
    EXPECT_EQ(p.command.index, 0);
    EXPECT_TRUE(p.command.hasIndex);
    EXPECT_EQ(p.command.waitMode, 1);
    EXPECT_FALSE(p.has(BindRule::Output));

    // The "$" separators come back as commas in the marker: "C101$0$2$" gives "101,0,2,".
    const NameClass marked = classifyName("d$D_C101$0$2$_R0");
    ASSERT_TRUE(marked.has(BindRule::Output));
    EXPECT_EQ(marked.output.letter, 'd');
    EXPECT_EQ(marked.output.rule, FieldRule::Marked);
    EXPECT_EQ(marked.output.marker, "101,0,2,");
    EXPECT_EQ(marked.output.markerFields, 1);
    EXPECT_EQ(marked.output.option, kOptionMarked | kOptionFieldR);
    EXPECT_EQ(marked.output.index, 0);
    EXPECT_EQ(marked.output.mode(), kModePlain);

    const NameClass enable = classifyName("1_I_D_INR_0");
    // A companion carries no bind rule: rules stays 0 while the companion holds the kind, letter
    // and index.
    EXPECT_EQ(enable.rules, 0u);
    EXPECT_EQ(enable.companion.kind, CompanionKind::Enable);
    EXPECT_EQ(enable.companion.letter, 'I');
    EXPECT_EQ(enable.companion.index, 0);
    EXPECT_TRUE(enable.companion.requestsLetter);

    const NameClass script = classifyName("B_OUD_0");
    EXPECT_TRUE(script.has(BindRule::Script));
    EXPECT_EQ(script.script.slot, 0);
    EXPECT_TRUE(script.script.slotInRange());

    // Every shipped name ending in "_ONE" must be a one-shot whose letter is the name's first
    // character; the count proves the loop is not empty.
    int oneShots = 0;
    for (const auto& [name, file] : names) {
        // The size check comes first, because compare with a start past the end of the string
        // throws.
        const bool endsOne = name.size() >= 4 && name.compare(name.size() - 4, 4, "_ONE") == 0;
        if (!endsOne) continue;
        ++oneShots;
        const NameClass k = classifyName(name);
        EXPECT_TRUE(k.has(BindRule::OneShot)) << file << ": " << name;
        EXPECT_EQ(k.oneShot.flags(), kOneShotFlag) << name;
        EXPECT_EQ(k.oneShot.letter, name[0]);
    }
    EXPECT_GE(oneShots, 1) << "no shipped name ends with _ONE";
}

}  // namespace
}  // namespace hlc::engine
