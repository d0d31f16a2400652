/*
 * Saves and restores chosen control values of a panel through one configuration section per panel
 * file. The control list and the section name both come from the file's stem, so folders and the
 * extension do not change them. Saving writes each found control's text; restoring reads it back
 * and sets it as text or as a number, depending on the control's data type.
 */
#include "app/remember.h"

#include <cstdlib>

#include "common/config.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace hlc::app {

namespace {

// Strips folders (either slash) and only the last extension: "dir/MainUISpectra.uir" gives
// "MainUISpectra", and "a.b.c" gives "a.b".
std::string stem(const std::string& file) {
    const auto slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::vector<std::string> rememberedControls(const std::string& panelFile) {
    if (stem(panelFile) == "MainUISpectra") {
        // The LED powers twice: the field the user sets and the hidden
        // 0-to-4095 value the run sends, so both come back in step.
        return {"6_P_D_INQ_0",   "6_P_D_INQ_1",      "P_D_INQ_0",        "P_D_INQ_1",
                "SPC_INT_TIM0",  "SPC_INT_TIM1",     "SPC_BXWDITH0",     "SPC_BXWDITH1",
                "SPC_SCN_AVRG0", "SPC_SCN_AVRG1",    "SPC_SYCL",         "SPC_TIMEBT",
                "SPC_PREF",      "SPC_WAVELENGTH_0", "SPC_WAVELENGTH_1", "SPC_WIDTHW_0",
                "SPC_WIDTHW_1"};
    }
    return {};
}

std::string rememberedSection(const std::string& panelFile) {
    return "Remembered " + stem(panelFile);
}

void saveRememberedValues(int panel, const std::string& panelFile) {
    if (panel <= 0) return;
    const std::string section = rememberedSection(panelFile);
    for (const std::string& name : rememberedControls(panelFile)) {
        const int control = ui::ctrlFromName(panel, name);
        // A listed name this panel lacks is skipped without a warning.
        if (control <= 0) continue;
        if (common::writeConfigString(section, name, ui::valueText(panel, control)) < 0) {
            HLC_WARN("remembered values: could not write [%s] %s", section.c_str(), name.c_str());
            // The first failed write ends the save, so the controls after it keep their earlier
            // stored values.
            return;
        }
    }
}

void restoreRememberedValues(int panel, const std::string& panelFile) {
    if (panel <= 0) return;
    const std::string section = rememberedSection(panelFile);
    // A marker default lets a missing key be told apart from a key stored with empty text.
    const std::string absent = "\x01";
    for (const std::string& name : rememberedControls(panelFile)) {
        const int control = ui::ctrlFromName(panel, name);
        if (control <= 0) continue;
        const std::string text = common::readConfigString(section, name, absent, 1000);
        if (text == absent) continue;
        int type = 0;
        ui::GetCtrlAttribute(panel, control, ui::Attr::DataType, type);
        // String controls take the stored text as it is, even when it is empty.
        if (static_cast<ui::DataType>(type) == ui::DataType::String) {
            ui::SetCtrlVal(panel, control, text);
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // strtod must consume the whole text: "12.5" restores 12.5, while "" or "12abc" is
        // reported and the control is left unchanged.
        if (text.empty() || *end != '\0') {
            HLC_WARN("remembered values: [%s] %s=%s is not a number", section.c_str(), name.c_str(),
                     text.c_str());
            continue;
        }
        ui::SetCtrlVal(panel, control, v);
    }
}

}  // namespace hlc::app
