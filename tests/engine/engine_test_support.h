#pragma once
// The engine tests' fixture: a fresh link and engine over a pseudo-terminal
// the test plays the controller on, the shipped panel files, and readable
// dumps of a binding record's tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "platform/frontend.h"
#include "platform/threads.h"
#include "tests/link/link_test_support.h"

namespace hlc::engine::testing {

using link::testing::RawPty;
using platform::testing::waitUntil;

inline int exitCallbackForTests(int, int, int, void*, int, int) {
    return 0;
}

// A front-end that records the message boxes and runs what is posted to it
// when the test says so.
class RecordingFrontEnd : public ui::FrontEnd {
public:
    int run() override { return 0; }
    void quit(int) override {}
    void post(std::function<void()> fn) override {
        std::lock_guard<std::mutex> g(mutex_);
        queue_.push_back(std::move(fn));
    }
    void message(const std::string& title, const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        messages_.push_back(title + ": " + text);
    }
    int confirm(const std::string&, const std::string&) override { return 0; }
    int prompt(const std::string& title, const std::string&, int, std::string& response) override {
        std::lock_guard<std::mutex> g(mutex_);
        prompts_.push_back(title);
        if (!promptAnswer_) return 0;
        response = *promptAnswer_;
        return 1;
    }
    // The next prompts are answered OK with this text (nullopt: cancelled).
    void answerPromptWith(std::optional<std::string> text) {
        std::lock_guard<std::mutex> g(mutex_);
        promptAnswer_ = std::move(text);
    }
    std::vector<std::string> prompts() {
        std::lock_guard<std::mutex> g(mutex_);
        return prompts_;
    }
    int fileSelect(const ui::FileDialogRequest& request, std::vector<std::string>& paths) override {
        std::lock_guard<std::mutex> g(mutex_);
        fileTitles_.push_back(request.title);
        if (nextFile_.empty()) return ui::VAL_NO_FILE_SELECTED;
        paths = {nextFile_};
        return ui::VAL_NEW_FILE_SELECTED;
    }
    // Runs what was posted so far (main thread).
    void runPosted() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> g(mutex_);
            now.swap(queue_);
        }
        for (auto& fn : now) fn();
    }
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> g(mutex_);
        return messages_;
    }
    std::vector<std::string> fileTitles() {
        std::lock_guard<std::mutex> g(mutex_);
        return fileTitles_;
    }
    // Forgets everything; queued calls are dropped, which releases a thread
    // waiting for one of them.
    void reset() {
        std::vector<std::function<void()>> dropped;
        std::lock_guard<std::mutex> g(mutex_);
        dropped.swap(queue_);
        messages_.clear();
        fileTitles_.clear();
        prompts_.clear();
        promptAnswer_.reset();
        nextFile_.clear();
    }
    void answerFileDialogWith(const std::string& path) {
        std::lock_guard<std::mutex> g(mutex_);
        nextFile_ = path;
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::vector<std::string> messages_;
    std::vector<std::string> fileTitles_;
    std::string nextFile_;
    std::vector<std::string> prompts_;
    std::optional<std::string> promptAnswer_;
};

// What a control is made of in a panel a test builds.
struct CtrlSpec {
    std::string name;
    ui::CtrlKind kind = ui::CtrlKind::Numeric;
    ui::DataType type = ui::DataType::Int;
    double value = 0.0;
    std::string text;      // string controls
    double maximum = 0.0;  // numerics: the range's maximum when not 0
};

class EngineTest : public link::testing::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        ui::registerCallbackName("ExitCallBak", &exitCallbackForTests);
        resetModuleHandOver();
        setDeferredActionHandler({});
        MainWorking_INIT_POINTERS();
        platform::markMainThread();
        frontEnd.reset();
        ui::setFrontEnd(&frontEnd);
    }
    void TearDown() override {
        MainWorking_INIT_POINTERS();  // stops the engine's threads
        ui::setFrontEnd(nullptr);
        frontEnd.reset();
        resetModuleHandOver();
        setDeferredActionHandler({});
        LinkTest::TearDown();
    }

    // Opens COM1 on a fresh pseudo-terminal the test reads.
    void openPort() {
        ASSERT_TRUE(pty.ok());
        setPort(1, pty.path());
        ASSERT_EQ(PortWork_Init(&PortWork, 1), 1);
    }
    // The lines the program wrote, each with its line end, until `count`
    // arrived or the time ran out.
    std::vector<std::string> written(std::size_t count, int timeoutMs = 5000) {
        std::vector<std::string> lines;
        std::string pending;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (lines.size() < count && std::chrono::steady_clock::now() < end) {
            pending += pty.receive(1, 50);
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                lines.push_back(pending.substr(0, nl + 1));
                pending.erase(0, nl + 1);
            }
        }
        if (!pending.empty()) lines.push_back(pending);
        return lines;
    }
    // Whatever the program writes within `ms` (nothing expected).
    std::string writtenWithin(int ms) { return pty.receiveFor(ms); }

    int load(const std::string& file) {
        const int panel = ui::LoadPanel(0, file, 1);
        EXPECT_GT(panel, 0) << file << ": " << ui::lastError();
        return panel;
    }
    int ctrl(int panel, const std::string& name) {
        const int id = ui::ctrlFromName(panel, name);
        EXPECT_GT(id, 0) << name;
        return id;
    }

    // A top-level panel with the controls in this order.
    int build(const std::vector<CtrlSpec>& specs) {
        const int panel = ui::NewPanel(0, "test", 0, 0, 600, 800);
        int top = 0;
        for (const CtrlSpec& c : specs) {
            const int id = ui::NewCtrl(panel, c.kind, c.name, top, 0, c.type);
            top += 30;
            EXPECT_GT(id, 0) << c.name;
            ui::SetCtrlAttribute(panel, id, ui::Attr::ConstantName, c.name);
            if (c.maximum != 0.0) ui::SetCtrlAttribute(panel, id, ui::Attr::MaxValue, c.maximum);
            if (c.type == ui::DataType::String)
                ui::SetCtrlVal(panel, id, c.text);
            else
                ui::SetCtrlVal(panel, id, c.value);
        }
        return panel;
    }
    void setValue(int panel, const std::string& name, double value) {
        EXPECT_EQ(ui::SetCtrlVal(panel, ctrl(panel, name), value), 0) << name;
    }
    void setText(int panel, const std::string& name, const std::string& text) {
        EXPECT_EQ(ui::SetCtrlVal(panel, ctrl(panel, name), text), 0) << name;
    }
    // A commit as the callback sees it from a user.
    void commit(int panel, const std::string& name) {
        ui::CallCtrlCallback(panel, ctrl(panel, name), ui::EVENT_COMMIT, 0, 0);
    }
    // Binds a panel as the main panel.
    int bindMain(int panel) {
        MainWork.main.panel = panel;
        return MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
    }

    RawPty pty;
    // Lives for the whole run: a pool task of a finished test may still post.
    RecordingFrontEnd& frontEnd = sharedFrontEnd();

private:
    static RecordingFrontEnd& sharedFrontEnd() {
        static RecordingFrontEnd* fe = new RecordingFrontEnd();
        return *fe;
    }
};

inline std::string nameOf(int panel, int control) {
    return control > 0 ? constantName(panel, control) : std::to_string(control);
}

// "group Q flags=9 wait=0 0:F:Q_F_IN0_0*1 1:D:Q_D_IN0_1/2_Q_D_IN0_1" — the
// element, its type, control, enable control after "/", scale after "*"
// when it is not 1.
inline std::string describeGroup(int panel, const GroupRecord& g, const char* what) {
    std::ostringstream s;
    s << what << ' ' << g.letter << " flags=" << g.flags << " wait=" << g.waitMode;
    if (std::string(what) == "inquiry") s << " period=" << g.period;
    for (int e = 0; e < kMaxElements; ++e) {
        if (g.control[e] == 0 && g.enable[e] == 0) continue;
        s << ' ' << e << ':' << g.type[e] << ':' << nameOf(panel, g.control[e]);
        if (g.enable[e] != 0) s << '/' << nameOf(panel, g.enable[e]);
        if (g.scale[e] != 1.0f) s << '*' << g.scale[e];
    }
    return s.str();
}

inline std::vector<std::string> describeTables(const PanelWork& r) {
    std::vector<std::string> out;
    for (int i = 0; i < r.groupCount; ++i)
        out.push_back(describeGroup(r.panel, r.groups[i], "group"));
    for (int i = 0; i < r.inquiryCount; ++i)
        out.push_back(describeGroup(r.panel, r.inquiries[i], "inquiry"));
    for (int i = 0; i < r.outputCount; ++i) {
        const OutputRecord& o = r.outputs[i];
        std::ostringstream s;
        s << "output " << o.letter << ' ' << o.type << " index=" << o.index << " mode=" << o.mode
          << " option=0x" << std::hex << o.option << std::dec << ' ' << nameOf(r.panel, o.control);
        if (o.markerSlot >= 0) s << " marker=\"" << r.markers[o.markerSlot] << '"';
        out.push_back(s.str());
    }
    return out;
}

// The callback a control has now, by name.
inline std::string callbackOf(int panel, int control) {
    ui::CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    ui::getCtrlCallback(panel, control, fn, data);
    struct Known {
        ui::CtrlCallbackPtr fn;
        const char* name;
    };
    static const Known known[] = {
        {&MainWorking_CallBackSetSend, "SetSend"},
        {&MainWorking_CallBackSetSendNoChange, "SetSendNoChange"},
        {&MainWorking_CallBackAllIN, "AllIN"},
        {&MainWorking_ControNmPointer, "ControNmPointer"},
        {&MainWorking_UpdateValOtherCnrl, "UpdateValOtherCnrl"},
        {&MainWorking_Mapping, "Mapping"},
        {&MainWorking_Call_BG, "Call_BG"},
        {&MainWorking_Call_BChangeAttr, "Call_BChangeAttr"},
        {&MainWorking_Resize, "Resize"},
        {&MainWorking_BrowseFile, "BrowseFile"},
        {&MainWorking_DEBUG_OPT, "DEBUG_OPT"},
        {&MainWorking_WriteINI, "WriteINI"},
    };
    if (!fn) return "none";
    for (const Known& k : known)
        if (k.fn == fn) return k.name;
    return "other";
}

}  // namespace hlc::engine::testing
