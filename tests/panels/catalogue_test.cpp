// The shipped panel files hold exactly what the program relies on: panels,
// controls in order with kinds, types, labels, values, ranges, items,
// captions, flags and callbacks, and the menu bars. Each file is loaded
// through the real loader from the build's panels folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue_facts.h"
#include "platform/ui.h"

using namespace hlc::ui;
using catalogue::FileFact;

namespace catalogue {
// Test names print the file, not the bytes of the fact.
void PrintTo(const FileFact& f, std::ostream* os) {
    *os << f.file;
}
}  // namespace catalogue

namespace {

// Does nothing and returns 0. SetUp registers it under the name ExitCallBak, and the exit-button
// test compares a control's bound callback against this function's address.
int exitCallback(int, int, int, void*, int, int) {
    return 0;
}

// Panels are read from the panels folder under HLC_BINARY_DIR. The folder test scans this same
// folder, so what is loaded and what is counted always agree.
std::string shippedDir() {
    return std::string(HLC_BINARY_DIR) + "/panels";
}

// Each test starts from an empty model and points the loader at the shipped folder. It registers
// the exit handler before any panel is loaded. TearDown resets the model again, so panels and
// registrations from one test never reach the next.
class PanelsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        setPanelsDirectory(shippedDir());
        registerCallbackName("ExitCallBak", &exitCallback);
    }
    void TearDown() override { resetModel(); }

    // Resource numbers count from 1 within a file. A handle below 1 fails the test with the
    // loader's last error, but it is still returned, so later calls in the same test receive the
    // bad handle.
    int load(const std::string& file, int resource = 1) {
        int p = LoadPanel(0, file, resource);
        EXPECT_GE(p, 1) << file << ": " << lastError();
        return p;
    }
    // Looks a control up by its constant name. A result below 1 fails the test, naming the
    // control, and is returned unchanged.
    int ctrl(int panel, const std::string& name) {
        int c = ctrlFromName(panel, name);
        EXPECT_GE(c, 1) << name;
        return c;
    }
};

// Uses the same setup and teardown as PanelsFixture, but is parameterised by one FileFact per
// catalogued file.
class Catalogue : public ::testing::TestWithParam<FileFact> {
protected:
    void SetUp() override {
        resetModel();
        setPanelsDirectory(shippedDir());
        registerCallbackName("ExitCallBak", &exitCallback);
    }
    void TearDown() override { resetModel(); }
};

// Name, kind, type, label, value, visibility, indicator flag and callback name are checked for
// every control. Range and captions are checked only when the fact carries them, and index and
// items only for list-like kinds. Every control must have a positive width and height.
void expectControl(int p, int id, const catalogue::CtrlFact& c, const std::string& where) {
    SCOPED_TRACE(where + " " + c.name);
    CtrlSnapshot s;
    // An ASSERT inside a void helper returns only from this helper. A failed snapshot therefore
    // skips this control's checks, while the caller goes on to the next control.
    ASSERT_TRUE(snapshotCtrl(p, id, s));
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.label, c.label);
    // Float values are compared by value, so a fact text of "1.50" and a stored 1.5 both give 1.5
    // after std::stod and match.
    if (c.type == DataType::Float) {
        // Compared as numbers: the point is the value, not how a float is printed.
        double v = 0;
        GetCtrlVal(p, id, v);
        EXPECT_EQ(v, std::stod(c.value));
    } else {
        EXPECT_EQ(valueText(p, id), c.value);
    }
    EXPECT_EQ(s.visible, c.visible);
    EXPECT_EQ(s.indicator, c.indicator);
    std::string callbackName;
    GetCtrlAttribute(p, id, Attr::CallbackName, callbackName);
    EXPECT_EQ(callbackName, c.callback);
    if (c.range) {
        // Min and max must match exactly. The step uses EXPECT_DOUBLE_EQ, which accepts a
        // difference of up to four units in the last place, e.g. a 0.1 step reached by different
        // arithmetic.
        EXPECT_EQ(s.minValue, c.range->min);
        EXPECT_EQ(s.maxValue, c.range->max);
        EXPECT_DOUBLE_EQ(s.increment, c.range->step);
    }
    if (c.captions) {
        EXPECT_EQ(s.offText, c.captions->first);
        EXPECT_EQ(s.onText, c.captions->second);
    }
    // Only rings, list boxes and radio groups have a selected index and items. For any other kind,
    // the fact's default index of -1 and its empty items are never compared.
    if (c.kind == CtrlKind::Ring || c.kind == CtrlKind::ListBox || c.kind == CtrlKind::RadioGroup) {
        EXPECT_EQ(s.index, c.index);
        // Stops on a count mismatch before the loop below could index s.items past its end.
        ASSERT_EQ(s.items.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(s.items[i].label, c.items[i].label) << "item " << i;
            EXPECT_EQ(s.items[i].value, c.items[i].value) << "item " << i;
        }
    }
    EXPECT_GT(s.width, 0);
    EXPECT_GT(s.height, 0);
}

// Every catalogued panel of the file is loaded and checked in turn. The remaining panel count and
// the menu bar are checked afterwards.
TEST_P(Catalogue, FileHoldsTheCataloguedContent) {
    const FileFact& f = GetParam();
    for (std::size_t n = 0; n < f.panels.size(); ++n) {
        const auto& pf = f.panels[n];
        const std::string where = f.file + " panel " + std::to_string(n + 1);
        // The first PanelFact is resource 1, so panel n of the fact is loaded as resource n + 1.
        int p = LoadPanel(0, f.file, static_cast<int>(n) + 1);
        ASSERT_GE(p, 1) << lastError();
        std::string s;
        GetPanelAttribute(p, Attr::ConstantName, s);
        EXPECT_EQ(s, pf.name) << where;
        GetPanelAttribute(p, Attr::Title, s);
        EXPECT_EQ(s, pf.title) << where;
        // ctrlIds gives the controls in load order. Asserting that the names equal the fact's
        // order also proves that ids and pf.controls have the same length and pair up by position,
        // which the loop below relies on.
        std::vector<int> ids = ctrlIds(p);
        std::vector<std::string> names;
        for (int id : ids) {
            GetCtrlAttribute(p, id, Attr::ConstantName, s);
            names.push_back(s);
        }
        std::vector<std::string> expected;
        for (const auto& c : pf.controls) expected.push_back(c.name);
        ASSERT_EQ(names, expected) << where;
        for (std::size_t i = 0; i < ids.size(); ++i)
            expectControl(p, ids[i], pf.controls[i], where);
    }
    // No panel beyond the catalogued ones.
    EXPECT_EQ(LoadPanel(0, f.file, static_cast<int>(f.panels.size()) + 1), UIE_ResourceNotFound);

    // Only menu bar resource 1 is requested. A file whose fact has no menuBar must report
    // UIE_ResourceNotFound. Otherwise the bar must load and match its menus and items in order.
    int bar = LoadMenuBar(0, f.file, 1);
    if (!f.menuBar) {
        EXPECT_EQ(bar, UIE_ResourceNotFound) << f.file;
        return;
    }
    ASSERT_GE(bar, 1) << lastError();
    MenuBarSnapshot mb;
    ASSERT_TRUE(snapshotMenuBar(bar, mb));
    EXPECT_EQ(mb.name, "BAR");
    // An equal menu count is asserted before the loop indexes both sides by m.
    ASSERT_EQ(mb.menus.size(), f.menuBar->size());
    for (std::size_t m = 0; m < mb.menus.size(); ++m) {
        const auto& want = (*f.menuBar)[m];
        const auto& got = mb.menus[m];
        SCOPED_TRACE(f.file + " menu " + want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.title, want.title);
        ASSERT_EQ(got.items.size(), want.items.size());
        for (std::size_t i = 0; i < want.items.size(); ++i) {
            EXPECT_EQ(got.items[i].name, want.items[i].name);
            EXPECT_EQ(got.items[i].separator, want.items[i].separator) << want.items[i].name;
            // A separator's text is not compared; only its name, separator flag and checked state
            // must match.
            if (!want.items[i].separator) {
                EXPECT_EQ(got.items[i].text, want.items[i].text);
            }
            EXPECT_EQ(got.items[i].checked, want.items[i].checked) << want.items[i].name;
        }
    }
}

// Each test is named after the file up to its first dot, with '-' turned into '_'. For example,
// "ZQDRV-4X-USB-MOVE.uir" becomes "ZQDRV_4X_USB_MOVE", since gtest parameter names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Catalogue, ::testing::ValuesIn(catalogue::files()),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             n = n.substr(0, n.find('.'));
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// Every .json in the folder except panel.schema.json counts as one shipped file, renamed to the
// .uir name the program opens (Graph3DUI.json becomes Graph3DUI.uir). Both sides are sets, so a
// file listed twice in the catalogue would bring the count below 34.
TEST(CatalogueFolder, HoldsExactlyTheCataloguedFiles) {
    std::set<std::string> shipped;
    for (const auto& e : std::filesystem::directory_iterator(shippedDir())) {
        const auto name = e.path().filename().string();
        if (e.path().extension() == ".json" && name != "panel.schema.json")
            shipped.insert(e.path().stem().string() + ".uir");
    }
    std::set<std::string> catalogued;
    for (const auto& f : catalogue::files()) catalogued.insert(f.file);
    EXPECT_EQ(catalogued.size(), 34u);
    EXPECT_EQ(shipped, catalogued);
}

// ------------------------------------------------------------ edge cases

using CatalogueEdges = PanelsFixture;

// Both controls are set to 4000000000. SCN_SIZEX keeps it, while SCN_SIZEY is clamped to
// 2147483647. Reading X into an unsigned checks that the value survives beyond the int range, not
// just its text.
TEST_F(CatalogueEdges, ScanSizeYStopsAtIntMaxWhileSizeXReachesUIntMax) {
    int p = load("ScanFile.uir");
    int x = ctrl(p, "SCN_SIZEX"), y = ctrl(p, "SCN_SIZEY");
    SetCtrlVal(p, x, 4000000000.0);
    SetCtrlVal(p, y, 4000000000.0);
    EXPECT_EQ(valueText(p, x), "4000000000");
    EXPECT_EQ(valueText(p, y), "2147483647");
    unsigned big = 0;
    GetCtrlVal(p, x, big);
    EXPECT_EQ(big, 4000000000u);
}

// The lookup goes from value to index to label, so it checks which label each item value carries,
// whatever the order of the items.
TEST_F(CatalogueEdges, NoPotIsOneAndPotIsZeroInTheOldHardwarePage) {
    int p = load("HardwareInfoOld.uir");
    int r = ctrl(p, "d$D_OUT_C101$0$0$_R0");
    int index = -1;
    GetIndexFromValue(p, r, "1", index);
    std::string label;
    GetLabelFromIndex(p, r, index, label);
    EXPECT_EQ(label, "NO POT");
    GetIndexFromValue(p, r, "0", index);
    GetLabelFromIndex(p, r, index, label);
    EXPECT_EQ(label, "POT");
}

// With step 90 between 10 and 100, 100 - 90 = 10 lands on the minimum, and 10 - 90 = -80 is
// clamped back to 10. That leaves two reachable values.
TEST_F(CatalogueEdges, DivisorStepsBy90BetweenItsLimits) {
    int p = load("Graph3DUI.uir");
    int d = ctrl(p, "GR3D_DEVIDE");
    double inc = 0, lo = 0, hi = 0;
    GetCtrlAttribute(p, d, Attr::Increment, inc);
    GetCtrlAttribute(p, d, Attr::MinValue, lo);
    GetCtrlAttribute(p, d, Attr::MaxValue, hi);
    EXPECT_EQ(inc, 90);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 100);
    // One step down from the initial 100 reaches the minimum; nothing lies beyond.
    EXPECT_EQ(valueText(p, d), "100");
    SetCtrlVal(p, d, 100 - inc);
    EXPECT_EQ(valueText(p, d), "10");
    SetCtrlVal(p, d, 10 - inc);
    EXPECT_EQ(valueText(p, d), "10");
    // The Hebrew label is kept byte for byte.
    std::string label;
    GetCtrlAttribute(p, d, Attr::Label, label);
    EXPECT_EQ(label,
              "\xd7\x97\xd7\x9c\xd7\x95\xd7\xa7\xd7\x94 \xd7\x9c\xd7\x9e\xd7\x9e \xd7\xa9\xd7\x9c "
              "\xd7\x94\xd7\xa7\xd7\x95\xd7\x91\xd7\xa5");
}

// For each 3D graph, the stored plots must all be present by name yet hold no data. Axis captions
// are compared in axis order, and plot 1's contour level count must be 5 for the bar graph and 0
// for the other two.
TEST_F(CatalogueEdges, The3DGraphsCarryTheirStoredPlotsAndCaptions) {
    const int p = load("Graph3DUI.uir");
    const struct {
        const char* name;
        std::vector<std::string> plots;
        int legendLevels;  // contour levels of plot 1
        std::vector<std::string> captions;
    } cases[] = {
        {"GR3D_GRPH", {"Plot-1", "Plot-FIXY", "Plot-FIXX"}, 0, {"X [mm]", "Y[mm]", "Z[mm]"}},
        {"GR3D_SRFCE", {"Plot-1", "Plot-FIXY", "Plot-FIXX"}, 0, {"X [mm]", "Y[mm]", "Z[mm]"}},
        {"GR3D_BARGRPH", {"Plot-1"}, 5, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<const Graph3DContent> g;
        ASSERT_TRUE(g3d::snapshot(p, ctrl(p, c.name), g));
        std::vector<std::string> plots, captions;
        for (const auto& plot : g->plots) {
            plots.push_back(plot.name);
            EXPECT_TRUE(plot.empty());
        }
        for (const auto& axis : g->axes) captions.push_back(axis.caption);
        EXPECT_EQ(plots, c.plots);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(g->plots[0].contourLevels, c.legendLevels);
    }
    // The stored plots take drawings at once: the map draws into plot 1.
    const float x[] = {0, 1}, y[] = {0, 1}, z[] = {1, 2, 3, 4};
    // The surface uses a 2 by 2 grid, so z holds 2 * 2 = 4 values. Plot 1 exists and returns 0;
    // GR3D_GRPH has three plots, so plot 4 returns g3d::kNoSuchPlot.
    EXPECT_EQ(g3d::drawSurface(p, ctrl(p, "GR3D_GRPH"), 1, x, 2, y, 2, z), 0);
    EXPECT_EQ(g3d::drawSurface(p, ctrl(p, "GR3D_GRPH"), 4, x, 2, y, 2, z), g3d::kNoSuchPlot);
}

struct SensorCase {
    const char* file;
    DataType type;
    const char* clampedTo;  // a too-large reading as the display keeps it
};

// Each case loads its file's first panel and writes 70000 to D_D_OUT_1. The kept value, 65534 or
// 50000, lies below its type's own limit (65535, 2147483647), so the clamp comes from a limit set
// on the control itself.
class LightSensorType : public PanelsFixture, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(LightSensorType, HoldsItsTypeAndLimit) {
    const SensorCase& c = GetParam();
    int p = load(c.file);
    int id = ctrl(p, "D_D_OUT_1");
    int type = 0;
    GetCtrlAttribute(p, id, Attr::DataType, type);
    EXPECT_EQ(static_cast<DataType>(type), c.type);
    SetCtrlVal(p, id, 70000);
    EXPECT_EQ(valueText(p, id), c.clampedTo);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LightSensorType,
    ::testing::Values(SensorCase{"ZQDRV-4X-USB.uir", DataType::UShort, "65534"},
                      SensorCase{"ZQDRV-4X-USB-MOVE.uir", DataType::UShort, "65534"},
                      SensorCase{"TRVO_WORK.uir", DataType::Int, "50000"},
                      SensorCase{"LED_CTRL_TRVO.uir", DataType::Int, "50000"}));

struct GainCase {
    const char* file;
    const char* shown;  // label of the selected item
    const char* sent;   // its value
};

class InitialGain : public PanelsFixture, public ::testing::WithParamInterface<GainCase> {};

// Reads the index selected at load and shows its label. valueText gives that item's value:
// LED_CTRL_TRVO starts at X8, which carries 4, and the other files start at X48, which carries 5.
TEST_P(InitialGain, StartsWhereTheCatalogueSays) {
    const GainCase& c = GetParam();
    int p = load(c.file);
    int g = ctrl(p, "G_D_INQ_1");
    int index = -1;
    GetCtrlIndex(p, g, index);
    std::string label;
    GetLabelFromIndex(p, g, index, label);
    EXPECT_EQ(label, c.shown);
    EXPECT_EQ(valueText(p, g), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Files, InitialGain,
                         ::testing::Values(GainCase{"LED_CTRL_TRVO.uir", "X8", "4"},
                                           GainCase{"TRVO_WORK.uir", "X48", "5"},
                                           GainCase{"ZQDRV-4X-USB.uir", "X48", "5"},
                                           GainCase{"ZQDRV-4X-USB-MOVE.uir", "X48", "5"},
                                           GainCase{"ZQDRV-4X-USB-TRVO.uir", "X48", "5"}));

struct EmptyListCase {
    const char* file;
    int resource;
    const char* control;
};

class EmptyList : public PanelsFixture, public ::testing::WithParamInterface<EmptyListCase> {};

// These lists load with index -1 and no items. String-typed lists then get the values COM1 to
// COM5, and others get the integers 0 to 4. Index 4 must read "COM5" or "4", which requires the
// five inserts at position -1 to keep their insertion order.
TEST_P(EmptyList, LoadsWithIndexMinusOneAndTakesItemsAtRunTime) {
    const EmptyListCase& c = GetParam();
    int p = load(c.file, c.resource);
    int id = ctrl(p, c.control);
    int index = 0, count = -1;
    GetCtrlIndex(p, id, index);
    GetNumListItems(p, id, count);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(count, 0);
    // Filled as the program fills it, the list selects what it is told.
    int type = 0;
    GetCtrlAttribute(p, id, Attr::DataType, type);
    for (int i = 0; i < 5; ++i) {
        if (static_cast<DataType>(type) == DataType::String)
            ASSERT_EQ(InsertListItem(p, id, -1, "COM" + std::to_string(i + 1),
                                     "COM" + std::to_string(i + 1)),
                      0);
        else
            ASSERT_EQ(InsertListItem(p, id, -1, "Slot " + std::to_string(i), i), 0);
    }
    ASSERT_EQ(SetCtrlIndex(p, id, 4), 0);
    EXPECT_EQ(valueText(p, id), static_cast<DataType>(type) == DataType::String ? "COM5" : "4");
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyList,
                         ::testing::Values(EmptyListCase{"COMCombo.uir", 1, "PORTCOMBO"},
                                           EmptyListCase{"GraphUI.uir", 1, "PORTCOMBO"},
                                           EmptyListCase{"GetProductIn.uir", 1, "COM_POWER"},
                                           EmptyListCase{"SetHardwareInfo.uir", 1, "D_S_INN_1"},
                                           EmptyListCase{"WhellUI.uir", 1, "WLL_RADIO"}));

// Each stored text, including leading semicolons, must come back unchanged. Its reported length
// must equal the expected text's byte count.
TEST_F(CatalogueEdges, ScriptsKeepLeadingSeparatorsAndPlaceholders) {
    struct Case {
        const char* file;
        const char* control;
        const char* text;
    };
    const Case cases[] = {
        {"TRVO_WORK.uir", "G_S_ONE", ";0,0;-NO-;"},
        {"ScanFile.uir", "E_D_ONE1", ";;E_D_INQ_0;;E_D_INQ_1;;E_D_INQ_2;;E_D_INQ_3;"},
        {"HardwareInfo.uir", "B_OUD_1",
         "ON=S:2;V:0;V:1;V:102,%d;V:103;V:104;Y:0,1;V:105;V:106;C;D:0,101,0,0;D:0,101,0,2;V:11;"
         "ONE=12S_D_INQ;"},
        {"CalibrationLED.uir", "B_OUD_2",
         "ON=EXIT_PAGE5;VA9=9_SEND_CALIBRATION5;B_OT0_5_01;MSG_FINISH31@;"},
    };
    for (const Case& c : cases) {
        int p = load(c.file);
        int id = ctrl(p, c.control);
        std::string text;
        GetCtrlVal(p, id, text);
        EXPECT_EQ(text, c.text) << c.file << " " << c.control;
        int length = 0;
        GetCtrlValStringLength(p, id, length);
        EXPECT_EQ(length, static_cast<int>(std::string(c.text).size()));
        // Each panel is discarded before the next case loads its file.
        DiscardPanel(p);
    }
}

TEST_F(CatalogueEdges, SameNameDiffersBetweenFiles) {
    // EXIT_PAGE is "__OK" on the about page and "CLOSE" on the scan page;
    // B_OUD_0 is a string on one panel and a text box on another.
    int about = load("AboutSoft.uir");
    int scan = load("ScanFile.uir");
    std::string a, b;
    GetCtrlAttribute(about, ctrl(about, "EXIT_PAGE"), Attr::Label, a);
    GetCtrlAttribute(scan, ctrl(scan, "EXIT_PAGE"), Attr::Label, b);
    EXPECT_EQ(a, "__OK");
    EXPECT_EQ(b, "CLOSE");
    // Kind is read back as an int and cast to CtrlKind before the comparison. B_OUD_0 is looked up
    // separately in each panel's handle.
    int spectra = load("MainUISpectra.uir");
    int k1 = 0, k2 = 0;
    GetCtrlAttribute(spectra, ctrl(spectra, "B_OUD_0"), Attr::Kind, k1);
    GetCtrlAttribute(scan, ctrl(scan, "B_OUD_0"), Attr::Kind, k2);
    EXPECT_EQ(static_cast<CtrlKind>(k1), CtrlKind::String);
    EXPECT_EQ(static_cast<CtrlKind>(k2), CtrlKind::TextBox);
}

// For resource 1 of COMCombo and GraphUI, EXIT_BUTTON's bound function must be exitCallback
// itself. This shows that the name stored in the file was resolved through registerCallbackName.
TEST_F(CatalogueEdges, ExitButtonRunsTheRegisteredExitHandler) {
    for (auto [file, resource] : {std::pair{"COMCombo.uir", 1}, std::pair{"GraphUI.uir", 1}}) {
        int p = load(file, resource);
        int exit = ctrl(p, "EXIT_BUTTON");
        CtrlCallbackPtr fn = nullptr;
        void* data = nullptr;
        getCtrlCallback(p, exit, fn, data);
        EXPECT_EQ(fn, &exitCallback) << file;
    }
}

}  // namespace
