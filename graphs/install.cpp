#include <cstring>

#include "engine/handover.h"
#include "graphs/graph_work.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "platform/ui.h"

namespace ui = hlc::ui;

void MoveParentCnrl(GraphWorking* o, int x) {
    if (!o) return;
    int parent = 0, placeholder = 0, window = 0;
    {
        std::lock_guard<std::recursive_mutex> g(o->lock);
        parent = o->parentPanel;
        placeholder = o->placeholder;
        window = o->panel;
    }
    if (parent <= 0 || placeholder <= 0) return;
    int left = 0;
    if (ui::GetCtrlAttribute(parent, placeholder, ui::Attr::Left, left) < 0 || left >= x) return;
    const int d = x - left + 10;
    // The port selector takes no graph lock, and neither is held here.
    PortCombo_SetComboSizeChange(&PortComboWork, d);
    ui::SetCtrlAttribute(parent, placeholder, ui::Attr::Left, x + 10);
    if (window > 0 && window != parent) ui::SetPanelAttribute(window, ui::Attr::Left, x + 10);
    int width = 0;
    ui::GetPanelAttribute(parent, ui::Attr::Width, width);
    ui::SetPanelAttribute(parent, ui::Attr::Width, width + d);
}

namespace hlc::graphs {

void installGraphs() {
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.graphReady = [] {
            std::lock_guard<std::recursive_mutex> g(GraphWork.lock);
            return GraphWork.initialised != 0;
        };
        h.graphAt = [](int panel, int control, int plot, int capacity, int copy,
                       const std::string& name, bool window) {
            if (window)
                GraphWorking_InitAndUI(&GraphWork, panel, control, 0, 0, 0, name.c_str());
            else
                GraphWorking_Init(&GraphWork, panel, control, plot, capacity, copy, name.c_str());
        };
        h.plotName = [](int column, const std::string& name) {
            GraphWorking_InitName(&GraphWork, name.c_str(), column);
        };
        h.moveParentCtrl = [](int, int x) { MoveParentCnrl(&GraphWork, x); };
        h.graphPlaceholder = [](int panel) {
            std::lock_guard<std::recursive_mutex> g(GraphWork.lock);
            return GraphWork.parentPanel == panel ? GraphWork.placeholder : 0;
        };
        h.graphLine = [](const char* line) {
            if (line) GraphWorking_AddPoints(&GraphWork, line, static_cast<int>(std::strlen(line)));
        };
    });
    // A port change clears the chart as "Clear Chart" does: the readings kept
    // for the window go too, so no trace joins the old controller's readings
    // to the new one's on the old time origin.
    link::setGraphClearHook([] { GraphWorking_ClearGraphFunc(&GraphWork); });
}

void stopGraphRun() {
    std::lock_guard<std::recursive_mutex> g(GraphWork.lock);
    GraphWork.running = 0;
}

}  // namespace hlc::graphs
