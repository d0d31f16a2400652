// "Add File": the picked point lists drawn in the graph's slots.
#include <string>
#include <vector>

#include "common/point_files.h"
#include "graphs/graph_work.h"
#include "logging/log_file.h"
#include "platform/frontend.h"
#include "platform/ui.h"

int GraphWorking_ReadCSVFileD(GraphWorking* o) {
    if (!o) return 1;
    const std::vector<std::string> picked = hlc::logging::LogWork.picked.names();
    int slots = 0;
    {
        std::lock_guard<std::recursive_mutex> g(o->lock);
        slots = o->plotCount;
    }
    // Files are read without the graph's lock: readings go on meanwhile.
    std::string refused;
    for (int i = 0; i < static_cast<int>(picked.size()) && i < slots; ++i) {
        std::vector<double> x, y;
        int count = 0;
        std::string problem;
        const int r =
            hlc::common::readPointListFile(picked[i].c_str(), x, y, &count, -1, -1, &problem);
        if (r == hlc::common::kRefusedFile) refused += "\n" + picked[i] + ": " + problem;
        if (r != 1) continue;
        GraphWorking_AddXYArrayDouble(o, x.data(), y.data(), count, i, i, -1, -1);
    }
    // One message for all: a FIFO or a file larger than memory is never read.
    if (!refused.empty())
        hlc::ui::MessagePopup(kAddFileTitle, hlc::common::kRefusedFilesHeading + refused);
    return 1;
}

int GraphWorking_AddFile(int, int, int event, void* data, int, int) {
    if (event != hlc::ui::EVENT_COMMIT || !data) return 0;
    hlc::logging::LogFile_OpenMUltipleFiles(&hlc::logging::LogWork);
    GraphWorking_ReadCSVFileD(static_cast<GraphWorking*>(data));
    return 0;
}
