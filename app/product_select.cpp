/*
 * Fills a product list from the configuration's product-name lines, with a placeholder item first.
 */
#include "app/product_select.h"

#include <string>

#include "common/config.h"
#include "platform/ui.h"

namespace ui = hlc::ui;

void ComboProductNumber_InitCombo(int panel, int listControl) {
    ui::ClearListCtrl(panel, listControl);
    ui::InsertListItem(panel, listControl, -1, hlc::app::kSelectProduct, std::string());
    for (const std::string& line :
         hlc::common::readConfigSectionLines(hlc::common::cfg::kSectionProductName)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // For "7=Blue" the label is "Blue" and the value "7"; find stops at the first "=", so any
        // later ones stay in the label.
        ui::InsertListItem(panel, listControl, -1, line.substr(eq + 1), line.substr(0, eq));
    }
}
