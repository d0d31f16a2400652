// Control scripts: the first six input lines are the scripts of slots 0..5
// on a panel with targets and script buttons; each further line drives them:
// "!NAME" presses a control, "?" asks the must-fill rule, "#" runs the
// one-time table, "^<slot><text>" sets a script maximum, anything else is a
// reply line (slot lines, letter and every-reply entries).
#include "engine/main_work.h"
#include "engine/scripts.h"
#include "platform/ui.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
namespace ui = hlc::ui;

// Shared between setup and every input: the panel, the one PanelWork all callbacks get, and each
// script slot's control id.
int panel = 0;
PanelWork record;
int slots[hlc::engine::kScriptTableSize] = {};

// Gives the control its name as both label and constant name; returns the new control's id.
int add(const std::string& name, ui::CtrlKind kind, ui::DataType type) {
    const int id = ui::NewCtrl(panel, kind, name, 0, 0, type);
    ui::SetCtrlAttribute(panel, id, ui::Attr::ConstantName, name);
    return id;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MainWorking_INIT_POINTERS();
    hlc::engine::setDeferredActionHandler([](int, int, int, int) {});
    panel = ui::NewPanel(0, "scripts", 0, 0, 400, 600);
    for (int s = 0; s < hlc::engine::kScriptTableSize; ++s)
        slots[s] = add("B_OUD_" + std::to_string(s), ui::CtrlKind::String, ui::DataType::String);
    add("A_X", ui::CtrlKind::Switch, ui::DataType::Int);
    add("C_1", ui::CtrlKind::Numeric, ui::DataType::Int);
    add("C_2", ui::CtrlKind::Numeric, ui::DataType::Double);
    add("T_1", ui::CtrlKind::String, ui::DataType::String);
    add("TB_1", ui::CtrlKind::TextBox, ui::DataType::String);
    add("MAP1_B_OTC_1", ui::CtrlKind::Numeric, ui::DataType::Double);
    record.panel = panel;
    record.owner = &MainWork;
    // Each button gets MainWorking_Call_BG with the shared record, so a "!B_OTH_..." line runs it.
    for (const char* b :
         {"B_OTH_0_1", "B_OTH_1_0", "B_OTH_2_11", "B_OTH_3_1", "B_OTH_4_1", "B_OTH_5_0"})
        ui::InstallCtrlCallback(panel, add(b, ui::CtrlKind::CommandButton, ui::DataType::Int),
                                &MainWorking_Call_BG, &record);
    ui::InstallCtrlCallback(panel, add("B_OTC_1", ui::CtrlKind::Numeric, ui::DataType::Int),
                            &MainWorking_Call_BChangeAttr, &record);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> in =
        hlc::fuzz::lines(std::string_view(reinterpret_cast<const char*>(data), size));
    // The script state is reset for every input; control values other than the slot strings
    // persist from earlier inputs.
    B_working_INIT_POINTERS(&record.script);
    size_t k = 0;
    for (int s = 0; s < hlc::engine::kScriptTableSize; ++s) {
        // A slot gets the next line, or empty text once lines run out; k still advances, so the
        // first six lines are always slot scripts.
        ui::SetCtrlVal(panel, slots[s], k < in.size() ? in[k] : std::string());
        ++k;
        B_working_InitB_Command(&record.script, &record, slots[s], s);
    }
    for (; k < in.size(); ++k) {
        const std::string& line = in[k];
        // line[0] always exists: lines() drops empty pieces.
        switch (line[0]) {
            case '!': {
                const int id = ui::ctrlFromName(panel, line.substr(1));
                // An unknown name gives no positive id and the line is skipped.
                if (id > 0) ui::CallCtrlCallback(panel, id, ui::EVENT_COMMIT, 0, 0);
                break;
            }
            case '?':
                B_working_GetIsMustOk(&record.script, &record, ui::ctrlFromName(panel, "A_X"));
                break;
            case '#':
                B_working_SendOne(&record.script, &record);
                break;
            case '^':
                if (line.size() > 1)
                    B_working_SetAttrCommand(&record.script, &record, line.c_str() + 2,
                                             line[1] - '0');
                break;
            default:
                // The same reply line goes to both handlers, the on/off one first.
                B_working_SetOnOff(&record.script, &record, line.c_str());
                GetCtrlInfoSendTo(&record.script, &record, line.c_str());
                break;
        }
    }
    return 0;
}
