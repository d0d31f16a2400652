// Reply dispatch into a bound panel: the first byte picks one of the shipped
// panels, which is bound as the main panel; the rest are reply lines as the
// reply thread takes them out of the ring.
#include "engine/main_work.h"
#include "link/cyclic_buf.h"
#include "platform/ui.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
const char* const kPanels[] = {
    "ZQDRV-4X-USB.uir",       "MainUISpectra.uir", "HardwareInfo.uir",      "QK_LED.uir",
    "PulserFramesTriger.uir", "TRVO_WORK.uir",     "CalibrationLED.uir",    "SetHardwareInfo.uir",
    "QuickPulser.uir",        "LED_CTRL_TRVO.uir", "ZQDRV-4X-USB-TRVO.uir", "DebugFile.uir",
};
std::vector<int> loaded;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hlc::ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
    MainWorking_INIT_POINTERS();
    hlc::engine::setDeferredActionHandler([](int, int, int, int) {});
    for (const char* file : kPanels) {
        const int panel = hlc::ui::LoadPanel(0, file, 1);
        if (panel > 0) loaded.push_back(panel);
    }
    if (loaded.empty()) hlc::fuzz::broken("no shipped panel loaded");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int panel = loaded[data[0] % loaded.size()];
    // Text boxes keep every line appended to them (the debug text): emptied
    // for each input, or the run would only measure their growth.
    for (int id : hlc::ui::ctrlIds(panel)) {
        int kind = 0;
        hlc::ui::GetCtrlAttribute(panel, id, hlc::ui::Attr::Kind, kind);
        if (static_cast<hlc::ui::CtrlKind>(kind) == hlc::ui::CtrlKind::TextBox)
            hlc::ui::SetCtrlVal(panel, id, std::string());
    }
    MainWorking_ResetRecord(&MainWork.main);
    MainWork.main.panel = panel;
    MainWorking_InitAllControls(&MainWork.main, panel, nullptr);
    MainWork.identified.store(1);
    MainWork.allIn.store(1);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (std::string line : hlc::fuzz::lines(rest)) {
        // The ring delivers at most its largest piece.
        if (line.size() >= static_cast<size_t>(hlc::link::kReplyLineBufferSize))
            line.resize(hlc::link::kReplyLineBufferSize - 1);
        MainWorking_HandleReplyLine(&MainWork, line.c_str());
    }
    return 0;
}
