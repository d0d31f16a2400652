// The shipped panel files hold exactly what the program relies on: names in
// order, kinds, types, values, labels, items, callbacks. Each file is loaded
// through the real loader from the build's panels folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"

using namespace hlc::ui;

namespace {

int exitCallback(int, int, int, void*, int, int) { return 0; }

struct CtrlFact {
    const char* name;
    CtrlKind kind;
    DataType type;
    const char* label;
    const char* value;  // valueText after loading
    bool visible = true;
};

struct PanelFact {
    const char* file;
    int resource;
    const char* panelName;
    const char* title;
    std::vector<CtrlFact> controls;
};

const std::vector<PanelFact>& facts() {
    static const std::vector<PanelFact> f = {
        {"GetProduct.uir",
         1,
         "PANEL",
         "Untitled Panel",
         {
             {"TEXTMSG", CtrlKind::TextMessage, DataType::String, "", "Configration Hardware"},
             {"V_D_OUO_2", CtrlKind::CheckBox, DataType::Int, "Include PhotoSensor", "0"},
             {"V_S_IN2", CtrlKind::String, DataType::String, "", "2", false},
             {"SAVE_LOAD", CtrlKind::CommandButton, DataType::Int, "Save Configuration and Reload",
              "0"},
             {"PORTCOMBOUI", CtrlKind::Decoration, DataType::None, "", ""},
         }},
        {"COMCombo.uir",
         1,
         "PANEL",
         " ",
         {
             {"PORTCOMBO", CtrlKind::Ring, DataType::String, "Select COM port", ""},
             {"CONNECT_STATUS", CtrlKind::TextMessage, DataType::String, "", " "},
             {"EXIT_BUTTON", CtrlKind::CommandButton, DataType::Int, "__Exit", "0"},
         }},
    };
    return f;
}

class Catalogue : public ::testing::TestWithParam<PanelFact> {
protected:
    void SetUp() override {
        resetModel();
        setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        registerCallbackName("ExitCallBak", &exitCallback);
    }
    void TearDown() override { resetModel(); }
};

TEST_P(Catalogue, FileHoldsTheCataloguedControls) {
    const PanelFact& f = GetParam();
    int p = LoadPanel(0, f.file, f.resource);
    ASSERT_GE(p, 1) << lastError();
    std::string s;
    GetPanelAttribute(p, Attr::ConstantName, s);
    EXPECT_EQ(s, f.panelName);
    GetPanelAttribute(p, Attr::Title, s);
    EXPECT_EQ(s, f.title);
    std::vector<int> ids = ctrlIds(p);
    ASSERT_EQ(ids.size(), f.controls.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const CtrlFact& c = f.controls[i];
        CtrlSnapshot snap;
        ASSERT_TRUE(snapshotCtrl(p, ids[i], snap));
        EXPECT_EQ(snap.name, c.name) << f.file << " #" << i;
        EXPECT_EQ(snap.kind, c.kind) << c.name;
        EXPECT_EQ(snap.type, c.type) << c.name;
        EXPECT_EQ(snap.label, c.label) << c.name;
        EXPECT_EQ(snap.text, c.value) << c.name;
        EXPECT_EQ(snap.visible, c.visible) << c.name;
        EXPECT_GT(snap.width, 0) << c.name;
        EXPECT_GT(snap.height, 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Catalogue, ::testing::ValuesIn(facts()),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

TEST(CatalogueDetails, PortRingLoadsEmptyWithIndexMinusOne) {
    resetModel();
    setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
    registerCallbackName("ExitCallBak", &exitCallback);
    int p = LoadPanel(0, "COMCombo.uir", 1);
    ASSERT_GE(p, 1) << lastError();
    int ring = ctrlFromName(p, "PORTCOMBO");
    int index = 0, count = -1;
    GetCtrlIndex(p, ring, index);
    GetNumListItems(p, ring, count);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(count, 0);
    // The exit button names its callback in the file.
    int exit = ctrlFromName(p, "EXIT_BUTTON");
    std::string cbName;
    GetCtrlAttribute(p, exit, Attr::CallbackName, cbName);
    EXPECT_EQ(cbName, "ExitCallBak");
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    GetCtrlCallback(p, exit, fn, data);
    EXPECT_EQ(fn, &exitCallback);
    // The port panel fits the placeholder it is placed over.
    int gp = LoadPanel(0, "GetProduct.uir", 1);
    ASSERT_GE(gp, 1) << lastError();
    int w = 0, h = 0, pw = 0, ph = 0;
    GetCtrlAttribute(gp, ctrlFromName(gp, "PORTCOMBOUI"), Attr::Width, w);
    GetCtrlAttribute(gp, ctrlFromName(gp, "PORTCOMBOUI"), Attr::Height, h);
    GetPanelAttribute(p, Attr::Width, pw);
    GetPanelAttribute(p, Attr::Height, ph);
    EXPECT_LE(pw, w);
    EXPECT_LE(ph, h);
    resetModel();
}

}  // namespace
