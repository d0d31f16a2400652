#pragma once
// A world for the script tests: the panel model, a binding record of our own
// on a panel we build or load from the shipped files, the deferred actions
// the scripts queue, and the commits they simulate.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/main_work.h"
#include "engine/scripts.h"
#include "platform/ui.h"

namespace hlc::engine::testing {

struct DeferredCall {
    int panel = 0;
    int kind = 0;
    int control = 0;
    int onMainThread = 0;
    bool operator==(const DeferredCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const DeferredCall& d) {
    return os << "{panel " << d.panel << ", kind " << d.kind << ", control " << d.control
              << ", main " << d.onMainThread << "}";
}

// Commits seen by countingCallback: the control, and its value at the moment
// of the commit (a simulated commit must come after the value is set).
struct CommitLog {
    struct Commit {
        int control = 0;
        int event = 0;
        double value = 0.0;
    };
    std::mutex mutex;
    std::vector<Commit> commits;

    std::vector<Commit> take() {
        std::lock_guard<std::mutex> g(mutex);
        std::vector<Commit> out;
        out.swap(commits);
        return out;
    }
};

inline int countingCallback(int panel, int control, int event, void* data, int, int) {
    auto* log = static_cast<CommitLog*>(data);
    double value = 0.0;
    ui::GetCtrlVal(panel, control, value);
    std::lock_guard<std::mutex> g(log->mutex);
    log->commits.push_back({control, event, value});
    return 0;
}

class ScriptWorld {
public:
    void setUp() {
        ui::resetModel();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        MainWorking_INIT_POINTERS();
        setDeferredActionHandler([this](int panel, int kind, int control, int onMain) {
            std::lock_guard<std::mutex> g(mutex_);
            deferred_.push_back({panel, kind, control, onMain});
        });
        record.panel = 0;
        record.owner = &MainWork;
        B_working_INIT_POINTERS(&record.script);
    }
    void tearDown() {
        setDeferredActionHandler({});
        MainWorking_INIT_POINTERS();
        ui::resetModel();
    }

    // A panel of our own as the record's panel.
    int newPanel() {
        panel = ui::NewPanel(0, "scripts", 0, 0, 400, 600);
        record.panel = panel;
        return panel;
    }
    // A shipped panel as the record's panel, its scripts parsed the way
    // binding parses them ("B_OUD_" + slot digit at position 6).
    int load(const std::string& file) {
        panel = ui::LoadPanel(0, file, 1);
        EXPECT_GE(panel, 1) << file << ": " << ui::lastError();
        record.panel = panel;
        parseAll(record);
        return panel;
    }
    static void parseAll(PanelWork& r) {
        for (int id : ui::ctrlIds(r.panel)) {
            std::string name;
            ui::GetCtrlAttribute(r.panel, id, ui::Attr::ConstantName, name);
            if (name.rfind("B_OUD_", 0) != 0) continue;
            const int slot =
                name.size() > 6 && name[6] >= '0' && name[6] <= '9' ? name[6] - '0' : -1;
            B_working_InitB_Command(&r.script, &r, id, slot);
        }
    }

    int add(const std::string& name, ui::CtrlKind kind = ui::CtrlKind::String,
            ui::DataType type = ui::DataType::None, int onPanel = 0) {
        const int p = onPanel ? onPanel : panel;
        const int id = ui::NewCtrl(p, kind, name, 0, 0, type);
        EXPECT_GE(id, 1) << name;
        EXPECT_EQ(ui::SetCtrlAttribute(p, id, ui::Attr::ConstantName, name), 0);
        return id;
    }
    // A script control holding `text`, parsed into `slot`.
    int script(int slot, const std::string& text) {
        const int id = add("B_OUD_" + std::to_string(slot < 0 ? 9 : slot));
        EXPECT_EQ(ui::SetCtrlVal(panel, id, text), 0);
        B_working_InitB_Command(&record.script, &record, id, slot);
        return id;
    }

    int id(const std::string& name) const {
        const int c = ui::ctrlFromName(panel, name);
        EXPECT_GE(c, 1) << name;
        return c;
    }
    int attr(const std::string& name, ui::Attr a) const {
        int v = -12345;
        EXPECT_EQ(ui::GetCtrlAttribute(panel, id(name), a, v), 0) << name;
        return v;
    }
    void setAttr(const std::string& name, ui::Attr a, int v) const {
        EXPECT_EQ(ui::SetCtrlAttribute(panel, id(name), a, v), 0) << name;
    }
    bool dimmed(const std::string& name) const { return attr(name, ui::Attr::Dimmed) != 0; }
    bool visible(const std::string& name) const { return attr(name, ui::Attr::Visible) != 0; }
    int colour(const std::string& name) const { return attr(name, ui::Attr::BackColor); }
    double number(const std::string& name) const {
        double v = -12345.0;
        EXPECT_EQ(ui::GetCtrlVal(panel, id(name), v), 0) << name;
        return v;
    }
    double maximum(const std::string& name) const {
        double v = -12345.0;
        EXPECT_EQ(ui::GetCtrlAttribute(panel, id(name), ui::Attr::MaxValue, v), 0) << name;
        return v;
    }
    void countCommits(const std::string& name) {
        ASSERT_EQ(ui::InstallCtrlCallback(panel, id(name), &countingCallback, &commits), 0);
    }

    std::vector<DeferredCall> takeDeferred() {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<DeferredCall> out;
        out.swap(deferred_);
        return out;
    }

    // Controls of a list up to its terminator.
    static std::vector<int> list(const int* controls) {
        std::vector<int> out;
        for (int i = 0; i <= kScriptListSize && controls[i] != 0; ++i) out.push_back(controls[i]);
        return out;
    }

    PanelWork record;
    int panel = 0;
    CommitLog commits;

private:
    std::mutex mutex_;
    std::vector<DeferredCall> deferred_;
};

}  // namespace hlc::engine::testing
