#include "wheel/wheel.h"

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "engine/handover.h"
#include "platform/frontend.h"
#include "platform/library.h"
#include "platform/log.h"

namespace hlc::wheel {

WhellFilterStrct WhellFilterWork;

namespace {

constexpr const char* kTitle = "Whell Problem";
constexpr const char* kSelectorFile = "WhellUI.uir";
constexpr int kSlots = 5;

struct Settings {
    std::string libraryName = kLibraryName;
    int pollMs = kMovePollMs;
    int timeoutMs = kMoveTimeoutMs;
};

Settings& settings() {
    static Settings s;
    return s;
}

// The library stays loaded until the process ends, also after closing: a
// late call through a stale pointer then still finds its code.
std::vector<std::unique_ptr<platform::Library>>& keptLibraries() {
    static std::vector<std::unique_ptr<platform::Library>> kept;
    return kept;
}

// The main panel is bound again after identification and on every port
// change; a wheel that failed once says so once per main panel, not on each
// binding. The messages shown since the panel was first bound:
std::set<std::string>& shownTexts() {
    static std::set<std::string> texts;
    return texts;
}

void report(const std::string& title, const std::string& text) {
    log::writef(log::Level::warning, "filter wheel: %s", text.c_str());
    if (!shownTexts().insert(title + '\n' + text).second) return;
    ui::MessagePopup(title, text);
}

std::vector<platform::EntryPoint> entryPoints(WhellFilterStrct* w) {
    return {HLC_ENTRY_POINT(w, EFWOpen),        HLC_ENTRY_POINT(w, EFWClose),
            HLC_ENTRY_POINT(w, EFWGetNum),      HLC_ENTRY_POINT(w, EFWGetID),
            HLC_ENTRY_POINT(w, EFWGetProperty), HLC_ENTRY_POINT(w, EFWSetPosition),
            HLC_ENTRY_POINT(w, EFWGetPosition)};
}

// Loads the library and resolves every entry point; on failure `reason`
// names the file and what is wrong with it.
bool loadLibrary(WhellFilterStrct* w, std::string& reason) {
    auto lib = std::make_unique<platform::Library>();
    if (!lib->load(settings().libraryName)) {
        reason = lib->error();
        return false;
    }
    const std::string missing = lib->resolve(entryPoints(w));
    if (!missing.empty()) {
        reason = lib->path() + ": no entry point \"" + missing + "\"";
        return false;
    }
    w->library = lib.get();
    keptLibraries().push_back(std::move(lib));
    return true;
}

void embedSelector(WhellFilterStrct* w, int panel, int control) {
    // A panel bound again gets a fresh selector; the old one goes rather
    // than lying under it.
    const bool again =
        w->wheelPanel > 0 && ui::panelExists(w->wheelPanel) && w->parentPanel == panel;
    if (w->wheelPanel > 0 && ui::panelExists(w->wheelPanel)) ui::DiscardPanel(w->wheelPanel);
    if (!again) shownTexts().clear();
    ++w->generation;
    w->moveTarget = -1;
    w->parentPanel = panel;
    w->placeholder = control;
    w->selector = 0;
    w->wheelPanel = ui::LoadPanel(panel, kSelectorFile, 1);
    if (w->wheelPanel < 0) {
        log::writef(log::Level::error, "filter wheel: cannot load %s: %s", kSelectorFile,
                    ui::lastError().c_str());
        w->wheelPanel = 0;
        return;
    }
    for (int c : ui::ctrlIds(w->wheelPanel)) {
        std::string name;
        ui::GetCtrlAttribute(w->wheelPanel, c, ui::Attr::ConstantName, name);
        if (name.find("WLL_POS") != std::string::npos) {
            ui::InstallCtrlCallback(w->wheelPanel, c, w->SetPos, w);
        } else if (name.find("WLL_RADIO") != std::string::npos) {
            ui::InstallCtrlCallback(w->wheelPanel, c, w->SetPos, w);
            w->selector = c;
            ui::ClearListCtrl(w->wheelPanel, c);
            for (int slot = 0; slot < kSlots; ++slot) {
                char label[16];
                std::snprintf(label, sizeof label, "Slot %d", slot);
                ui::InsertListItem(w->wheelPanel, c, -1, label, static_cast<double>(slot));
            }
        }
    }
    for (ui::Attr a : {ui::Attr::Left, ui::Attr::Top, ui::Attr::Width, ui::Attr::Height}) {
        int v = 0;
        ui::GetCtrlAttribute(panel, control, a, v);
        ui::SetPanelAttribute(w->wheelPanel, a, v);
    }
    ui::DisplayPanel(w->wheelPanel);
}

// After a move that failed the selector must not show the slot the user
// picked: it shows the slot the wheel reports now, or the last it reported.
// The text says which, for the one message of the failure.
std::string showRealSlot(WhellFilterStrct* w) {
    int slot = -1;
    if (w->EFWGetPosition != nullptr && w->EFWGetPosition(w->wheelId, &slot) == 0 && slot >= 0)
        w->knownSlot = slot;
    else
        slot = -1;
    if (w->knownSlot >= 0 && w->selector > 0 && ui::ctrlExists(w->wheelPanel, w->selector))
        ui::SetCtrlVal(w->wheelPanel, w->selector, w->knownSlot);
    char text[128];
    if (slot >= 0)
        std::snprintf(text, sizeof text, "It stands at slot %d.", slot);
    else if (w->knownSlot >= 0)
        std::snprintf(text, sizeof text, "Its position cannot be read; it was last at slot %d.",
                      w->knownSlot);
    else
        std::snprintf(text, sizeof text, "Its position cannot be read.");
    return text;
}

void endMove(WhellFilterStrct* w) {
    w->moveTarget = -1;
    w->movePollsLeft = 0;
    if (w->selector > 0 && ui::ctrlExists(w->wheelPanel, w->selector))
        ui::SetCtrlAttribute(w->wheelPanel, w->selector, ui::Attr::Dimmed, 0);
}

// One look at a moving wheel: it has arrived when it reports a slot; the
// selector then shows that slot and works again.
void pollMove(WhellFilterStrct* w, int generation) {
    if (generation != w->generation || w->moveTarget < 0) return;
    if (w->opened == 0 || w->EFWGetPosition == nullptr) {
        endMove(w);
        return;
    }
    int slot = -1;
    if (w->EFWGetPosition(w->wheelId, &slot) == 0 && slot >= 0) {
        ui::SetCtrlVal(w->wheelPanel, w->selector, slot);
        w->knownSlot = slot;
        endMove(w);
        return;
    }
    if (--w->movePollsLeft <= 0) {
        const int target = w->moveTarget;
        endMove(w);
        char text[96];
        std::snprintf(text, sizeof text,
                      "The wheel did not reach slot %d.\r\nPlease check the wheel.", target);
        const std::string all = std::string(text) + "\r\n" + showRealSlot(w);
        log::writef(log::Level::warning, "filter wheel: %s", all.c_str());
        ui::MessagePopup(kTitle, all);
        return;
    }
    ui::postToMainThreadAfter(settings().pollMs, [w, generation] { pollMove(w, generation); });
}

void startMove(WhellFilterStrct* w, int slot) {
    if (w->selector <= 0) return;
    w->moveTarget = slot;
    const Settings& s = settings();
    w->movePollsLeft = s.pollMs > 0 ? (s.timeoutMs + s.pollMs - 1) / s.pollMs : 1;
    if (w->movePollsLeft < 1) w->movePollsLeft = 1;
    ui::SetCtrlAttribute(w->wheelPanel, w->selector, ui::Attr::Dimmed, 1);
    const int generation = ++w->generation;
    // A wheel that is already there says so at the first look.
    pollMove(w, generation);
}

}  // namespace

void INIT_WhellFilterStrct(WhellFilterStrct* w) {
    w->library = nullptr;
    // A fresh object knows no entry points and no panels: closing it calls
    // nothing.
    platform::clearEntryPoints(entryPoints(w));
    w->opened = 0;
    w->wheelId = 0;
    w->parentPanel = 0;
    w->placeholder = 0;
    w->wheelPanel = 0;
    w->selector = 0;
    shownTexts().clear();
    w->InitOpenFunc = &WhellFilter_InitOpenFunc;
    w->SetPos = &WhellFilter_SetPos;
    w->CloseAll = &WhellFilter_CloseAll;
    w->OpenWhell = &WhellFilter_OpenWhell;
    ++w->generation;  // a move polled by an earlier life ends
    w->moveTarget = -1;
    w->movePollsLeft = 0;
    w->knownSlot = -1;
}

int WhellFilter_InitOpenFunc(WhellFilterStrct* w, int panel, int control, const char* /*name*/) {
    embedSelector(w, panel, control);
    if (w->library == nullptr) {
        std::string reason;
        if (!loadLibrary(w, reason)) {
            w->library = nullptr;
            report(kTitle,
                   std::string("Wheel library ") + kLibraryName + " not loaded.\r\n" + reason);
            return 0;
        }
    }
    if (!w->OpenWhell(w, w->selector)) return 0;
    int slot = -1;
    w->knownSlot = -1;
    if (w->EFWGetPosition(w->wheelId, &slot) == 0) {
        if (w->selector > 0) ui::SetCtrlVal(w->wheelPanel, w->selector, slot);
        if (slot >= 0) w->knownSlot = slot;
    }
    w->opened = 1;
    return 1;
}

int WhellFilter_OpenWhell(WhellFilterStrct* w, int /*selector*/) {
    w->opened = 0;
    if (w->EFWGetNum() == 0) {
        report(kTitle, "Whell not found.\r\nPlease connect the whell");
        return 0;
    }
    int id = -1;
    const int idStatus = w->EFWGetID(0, &id);
    w->wheelId = id;
    if (idStatus != 0) {
        report(kTitle, "Whell problem\r\nPlease check the whell.");
        return 0;
    }
    w->EFWOpen(w->wheelId);
    // The record is the library's; ours is larger than any it fills.
    alignas(8) unsigned char record[1024] = {};
    const int status = w->EFWGetProperty(w->wheelId, record);
    if (status == 0) return 1;
    report(kTitle, "Whell problem\r\nGetProperty.");
    char text[64];
    std::snprintf(text, sizeof text, "ID1=%d,Status=%d", w->wheelId, status);
    report("", text);
    return 0;
}

int WhellFilter_SetPos(int panel, int control, int event, void* callbackData, int, int) {
    if (event != ui::EVENT_COMMIT) return 0;
    auto* w = static_cast<WhellFilterStrct*>(callbackData);
    if (w == nullptr || w->opened == 0 || w->EFWSetPosition == nullptr) return 0;
    int slot = 0;
    ui::GetCtrlVal(panel, control, slot);
    if (const int status = w->EFWSetPosition(w->wheelId, slot); status != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "The wheel refused to move to slot %d (status %d).", slot,
                      status);
        std::string all = text;
        if (control == w->selector && panel == w->wheelPanel) all += "\r\n" + showRealSlot(w);
        log::writef(log::Level::warning, "filter wheel: %s", all.c_str());
        ui::MessagePopup(kTitle, all);
        return 0;
    }
    if (control == w->selector && panel == w->wheelPanel) startMove(w, slot);
    return 1;
}

int WhellFilter_CloseAll(WhellFilterStrct* w) {
    if (w->EFWClose != nullptr) w->EFWClose(w->wheelId);
    w->opened = 0;
    w->library = nullptr;
    ++w->generation;
    w->moveTarget = -1;
    return 1;
}

void installWheel() {
    INIT_WhellFilterStrct(&WhellFilterWork);
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.wheelPlace = [](int panel, int control, const std::string& name) {
            WhellFilterWork.InitOpenFunc(&WhellFilterWork, panel, control, name.c_str());
        };
    });
}

void closeWheel() {
    WhellFilterWork.CloseAll(&WhellFilterWork);
}

void setLibraryName(const std::string& name) {
    settings().libraryName = name.empty() ? std::string(kLibraryName) : name;
}

void setMoveTiming(int pollMs, int timeoutMs) {
    settings().pollMs = pollMs > 0 ? pollMs : kMovePollMs;
    settings().timeoutMs = timeoutMs > 0 ? timeoutMs : kMoveTimeoutMs;
}

bool wheelMoving() {
    return WhellFilterWork.moveTarget >= 0;
}

}  // namespace hlc::wheel
