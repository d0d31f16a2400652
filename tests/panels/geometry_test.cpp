// Every shipped panel reads cleanly: controls on the 8-pixel grid, inside
// their panel, nothing overlapping (labels and slider readouts included),
// frames either apart or nested, placeholders free for the windows placed
// over them, texts that fit their controls, room for the run-time LED
// columns, and embedded windows the size of their placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/panel_file.h"
#include "platform/ui.h"

using namespace hlc::ui;

namespace {

std::string shippedDir() {
    return std::string(HLC_BINARY_DIR) + "/panels";
}

// A rough text width for the system font at its usual size; layouts leave
// room beyond it.
constexpr int kCharWidth = 7;
constexpr int kLabelLine = 16;  // height of one label line above a control

int textWidth(const std::string& s) {
    int n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;  // count code points, not bytes
    return n * kCharWidth;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        auto nl = s.find('\n', start);
        out.push_back(s.substr(start, nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

struct Box {
    int x, y, w, h;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

bool intersects(const Box& a, const Box& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}
bool inside(const Box& a, const Box& b) {
    return a.x >= b.x && a.y >= b.y && a.right() <= b.right() && a.bottom() <= b.bottom();
}
Box bounding(const std::vector<Box>& bs) {
    int x0 = bs[0].x, y0 = bs[0].y, x1 = bs[0].right(), y1 = bs[0].bottom();
    for (const Box& b : bs) {
        x0 = std::min(x0, b.x);
        y0 = std::min(y0, b.y);
        x1 = std::max(x1, b.right());
        y1 = std::max(y1, b.bottom());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool captionInside(CtrlKind k) {
    return k == CtrlKind::CommandButton || k == CtrlKind::CheckBox || k == CtrlKind::TextMessage ||
           k == CtrlKind::Led;
}

// What a control covers on screen: its body, its label (above it, centred when
// wider; beside a lamp), and a numeric slide's readout (right of a horizontal
// slide, under a vertical one).
std::vector<Box> footprint(const CtrlDef& c) {
    std::vector<Box> out{{c.left, c.top, c.width, c.height}};
    if (!c.label.empty() && c.kind == CtrlKind::Led) {
        out.push_back({c.left + c.width, c.top, 4 + textWidth(c.label), c.height});
    } else if (!c.label.empty() && !captionInside(c.kind)) {
        int lw = 0;
        auto ls = lines(c.label);
        for (const auto& l : ls) lw = std::max(lw, textWidth(l));
        const int lh = kLabelLine * static_cast<int>(ls.size());
        if (lw <= c.width)
            out.push_back({c.left, c.top - lh, c.width, lh});
        else
            out.push_back({c.left + c.width / 2 - lw / 2, c.top - lh, lw, lh});
    }
    if (c.kind == CtrlKind::NumericSlide) {
        if (c.height > c.width)
            out.push_back({c.left + c.width / 2 - 24, c.top + c.height, 48, 28});
        else
            out.push_back({c.left + c.width, c.top, 56, c.height});
    }
    return out;
}

std::string buttonText(std::string s) {
    for (auto p = s.find("__"); p != std::string::npos; p = s.find("__")) s.erase(p, 2);
    return s;
}

// Whether the control's own text fits in its body.
bool textFits(const CtrlDef& c) {
    switch (c.kind) {
        case CtrlKind::CheckBox:
            return 24 + textWidth(c.label) <= c.width;
        case CtrlKind::CommandButton:
            return 16 + textWidth(buttonText(c.label)) <= c.width;
        case CtrlKind::ToggleButton:
            return 16 + std::max(textWidth(c.offText), textWidth(c.onText)) <= c.width;
        case CtrlKind::TextMessage: {
            auto ls = lines(c.text);
            int w = 0;
            for (const auto& l : ls) w = std::max(w, textWidth(l));
            return w <= c.width && kLabelLine * static_cast<int>(ls.size()) <= c.height;
        }
        case CtrlKind::Ring:
            return std::all_of(c.items.begin(), c.items.end(), [&](const ItemDef& i) {
                return 32 + textWidth(i.label) <= c.width;
            });
        default:
            return true;
    }
}

bool isPlaceholder(const std::string& name) {
    return name.find("PORTCOMBOUI") != std::string::npos ||
           name.find("GRAPH") != std::string::npos || name.find("WHELL_SP") != std::string::npos ||
           name.find("W1HELL_SP") != std::string::npos;
}

struct Loaded {
    std::string file;
    PanelDef panel;
};

std::vector<Loaded> shippedPanels() {
    std::vector<Loaded> out;
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(shippedDir()))
        if (e.path().extension() == ".json" && e.path().filename() != "panel.schema.json")
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        PanelFileDef def;
        std::string error;
        EXPECT_TRUE(readPanelFile(path.string(), def, error)) << error;
        for (auto& p : def.panels) out.push_back({path.filename().string(), p});
    }
    return out;
}

void PrintTo(const Loaded& l, std::ostream* os) {
    *os << l.file << " " << l.panel.name;
}

const CtrlDef* find(const PanelDef& p, const std::string& name) {
    for (const auto& c : p.controls)
        if (c.name == name) return &c;
    return nullptr;
}

class Geometry : public ::testing::TestWithParam<Loaded> {};

TEST_P(Geometry, ControlsSitOnTheGridInsideThePanel) {
    const auto& [file, p] = GetParam();
    const Box panel{0, 0, p.width, p.height};
    for (const auto& c : p.controls) {
        SCOPED_TRACE(file + " " + c.name);
        EXPECT_EQ(c.left % 8, 0);
        EXPECT_EQ(c.top % 8, 0);
        EXPECT_EQ(c.width % 8, 0);
        EXPECT_EQ(c.height % 8, 0);
        const Box covered =
            c.hidden ? Box{c.left, c.top, c.width, c.height} : bounding(footprint(c));
        EXPECT_TRUE(inside(covered, panel))
            << "covers " << covered.x << "," << covered.y << " " << covered.w << "x" << covered.h;
        if (!c.hidden) {
            EXPECT_TRUE(textFits(c)) << "its text is clipped";
        }
    }
}

TEST_P(Geometry, VisibleControlsDoNotOverlap) {
    const auto& [file, p] = GetParam();
    std::vector<const CtrlDef*> shown;
    for (const auto& c : p.controls)
        if (!c.hidden && c.kind != CtrlKind::Decoration) shown.push_back(&c);
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            for (const Box& a : footprint(*shown[i]))
                for (const Box& b : footprint(*shown[j]))
                    EXPECT_FALSE(intersects(a, b))
                        << file << ": " << shown[i]->name << " overlaps " << shown[j]->name;
}

TEST_P(Geometry, FramesHoldWholeControlsAndPlaceholdersStayFree) {
    const auto& [file, p] = GetParam();
    for (const auto& d : p.controls) {
        if (d.kind != CtrlKind::Decoration || d.hidden) continue;
        const Box frame{d.left, d.top, d.width, d.height};
        for (const auto& c : p.controls) {
            if (c.hidden || &c == &d) continue;
            const Box other{c.left, c.top, c.width, c.height};
            if (c.kind == CtrlKind::Decoration) {
                // Frames lie apart or one within the other, never across.
                if (intersects(frame, other)) {
                    EXPECT_TRUE(inside(frame, other) || inside(other, frame))
                        << file << ": frames " << d.name << " and " << c.name << " cross";
                }
                continue;
            }
            const Box covered = bounding(footprint(c));
            if (!intersects(covered, frame)) continue;
            if (isPlaceholder(d.name))
                ADD_FAILURE() << file << ": " << c.name << " stands on placeholder " << d.name;
            else
                EXPECT_TRUE(inside(covered, frame))
                    << file << ": " << c.name << " sticks out of frame " << d.name;
        }
    }
}

// The LED columns are built from LED_LEFTPIX's left, top and width: sliders 300
// high at pitch 113, their switches 345 below, "On All"/"Off All" under the last
// switch. For 1 to 8 channels (4 beside a strip chart: those panels are laid out
// to fit a 1366 pixel wide screen, and more columns push the chart right) that
// area must be free of every other control (the builder would move "On All"
// aside) and the strip chart must already lie right of it (it would be moved).
class LedRoom : public ::testing::TestWithParam<Loaded> {};

TEST_P(LedRoom, LedColumnsHaveRoomForTheirChannels) {
    const auto& [file, p] = GetParam();
    const CtrlDef* ref = find(p, "LED_LEFTPIX");
    ASSERT_NE(ref, nullptr);
    const Box panel{0, 0, p.width, p.height};
    const int L = ref->left, T = ref->top, W = ref->width;
    bool chart = false;
    for (const auto& c : p.controls) chart = chart || c.name.find("GRAPHUI") != std::string::npos;
    const int most = chart ? 4 : 8;
    for (int n = 1; n <= most; ++n) {
        const int R = (n + n / 2) * 100;
        const int S = R < W ? L + (W - R) / 2 + (n == 1 ? 39 : 0) : L + 39;
        const int left = S - 35;
        const int right = S - 35 + (n - 1) * 113 + 78;
        const Box area{left, T - 20, right - left, 476};
        EXPECT_TRUE(inside(area, panel)) << file << ": " << n << " columns leave the panel";
        for (const auto& c : p.controls) {
            if (&c == ref) continue;
            EXPECT_FALSE(intersects(area, {c.left, c.top, c.width, c.height}))
                << file << ": " << c.name << " stands where " << n << " LED columns go";
            if (c.name.find("GRAPHUI") != std::string::npos ||
                c.name.find("GRAPH_SPC") != std::string::npos) {
                EXPECT_GE(c.left, right) << file << ": " << n << " columns would move " << c.name;
            }
        }
    }
}

std::string testName(const ::testing::TestParamInfo<Loaded>& info) {
    std::string n =
        info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.panel.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

std::vector<Loaded> ledPanels() {
    std::vector<Loaded> out;
    for (auto& l : shippedPanels())
        if (find(l.panel, "LED_LEFTPIX")) out.push_back(l);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Geometry, ::testing::ValuesIn(shippedPanels()), testName);
INSTANTIATE_TEST_SUITE_P(Shipped, LedRoom, ::testing::ValuesIn(ledPanels()), testName);

// Windows embedded over a placeholder take its rectangle (the port selector
// and the graph windows inset by 2 on every side), so they are drawn at the
// size they were designed for.
TEST(EmbeddedWindows, FitTheirPlaceholders) {
    auto panelOf = [](const std::string& file, int n) {
        PanelFileDef def;
        std::string error;
        EXPECT_TRUE(readPanelFile(shippedDir() + "/" + file, def, error)) << error;
        return def.panels.at(n - 1);
    };
    const PanelDef port = panelOf("COMCombo.json", 1);
    const PanelDef chart = panelOf("GraphUI.json", 2);
    const PanelDef spectrum = panelOf("GraphSpectrum.json", 1);
    const PanelDef wheel = panelOf("WhellUI.json", 1);
    EXPECT_EQ(panelOf("GraphUI.json", 1).width, port.width);
    EXPECT_EQ(panelOf("GraphUI.json", 1).height, port.height);
    int placeholders = 0;
    for (const auto& [file, p] : shippedPanels()) {
        for (const auto& c : p.controls) {
            SCOPED_TRACE(file + " " + c.name);
            if (c.name == "PORTCOMBOUI") {
                ++placeholders;
                EXPECT_GE(c.width - 4, port.width);
                EXPECT_GE(c.height - 4, port.height);
            } else if (c.name.find("GRAPHUI") != std::string::npos) {
                ++placeholders;
                EXPECT_EQ(c.width - 4, chart.width);
                EXPECT_EQ(c.height - 4, chart.height);
            } else if (c.name.find("GRAPH_SPC") != std::string::npos) {
                ++placeholders;
                EXPECT_EQ(c.width - 4, spectrum.width);
                EXPECT_EQ(c.height - 4, spectrum.height);
            } else if (c.name.find("WHELL_SP") != std::string::npos) {
                ++placeholders;
                EXPECT_EQ(c.width, wheel.width);
                EXPECT_EQ(c.height, wheel.height);
            }
        }
    }
    // 16 port places, 5 strip charts, 1 spectrum window, 1 wheel.
    EXPECT_EQ(placeholders, 23);
}

// The strip chart's switch ("RESIZE_V_<n>") narrows the panel by n when it
// hides the chart: the chart must fill exactly that strip at the right, so
// hiding it cuts nothing else off and showing it leaves no gap.
TEST(ChartSwitch, HidingTheChartCutsOnlyTheChart) {
    int switches = 0;
    for (const auto& [file, p] : shippedPanels()) {
        const CtrlDef* toggle = nullptr;
        const CtrlDef* chart = nullptr;
        for (const auto& c : p.controls) {
            if (c.name.starts_with("RESIZE_V_")) toggle = &c;
            if (c.name.find("GRAPHUI") != std::string::npos) chart = &c;
        }
        if (!toggle) continue;
        ++switches;
        SCOPED_TRACE(file);
        ASSERT_NE(chart, nullptr);
        const int narrowed = p.width - std::stoi(toggle->name.substr(9));
        EXPECT_EQ(chart->left, narrowed);
        for (const auto& c : p.controls) {
            if (!c.hidden && &c != chart) {
                EXPECT_LE(c.left + c.width, narrowed) << c.name << " is cut off without the chart";
            }
        }
    }
    EXPECT_EQ(switches, 5);
}

}  // namespace

namespace {

// A control the user can read or set, with no label, says in its tool tip
// what it is (and its unit): an unlabeled spin box or switch is a riddle. The
// test panel of the catalogue is no user's panel.
TEST(ShippedPanels, ControlsWithoutALabelSayWhatTheyAre) {
    const std::set<CtrlKind> needNames = {
        CtrlKind::Numeric, CtrlKind::NumericSlide, CtrlKind::SlideIndicator,
        CtrlKind::String,  CtrlKind::Switch,       CtrlKind::Led,
        CtrlKind::Ring};
    for (const auto& [file, p] : shippedPanels()) {
        if (file == "TestOptions.json") continue;
        for (const auto& c : p.controls) {
            if (c.hidden || !needNames.count(c.kind)) continue;
            const bool labeled = c.label.find_first_not_of(' ') != std::string::npos;
            EXPECT_TRUE(labeled || !c.toolTip.empty()) << file << ": " << c.name;
        }
    }
}

}  // namespace
