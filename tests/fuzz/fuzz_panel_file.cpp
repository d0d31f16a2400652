// The panel loader: the input as a panel file in a folder of its own with
// the shipped schema, read, checked against the schema, loaded and linted as
// "--check-panels" does.
#include <sstream>

#include "engine/panel_lint.h"
#include "platform/ui.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string d = hlc::fuzz::scratchDir("panels");
        std::filesystem::copy_file(std::string(HLC_PANELS_SOURCE_DIR) + "/panel.schema.json",
                                   d + "/panel.schema.json",
                                   std::filesystem::copy_options::overwrite_existing);
        return d;
    }();
    hlc::fuzz::writeFile(dir + "/Fuzz.json", data, size);
    std::ostringstream report;
    hlc::engine::checkPanelsFolder(dir, report);
    HLC_FUZZ_CHECK(hlc::ui::allPanels().empty());  // the check leaves nothing loaded
    return 0;
}
