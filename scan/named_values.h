#pragma once
// The scan page's values by constant name: a control the page does not have
// is left alone on writing and reads as the fallback.
#include "engine/main_work.h"
#include "platform/ui.h"

namespace hlc::scan {

inline void setNamed(int panel, const char* name, int value) {
    const int id = MainWorking_GetIdCtrlByapnelFromName(panel, name);
    if (id > 0) ui::SetCtrlVal(panel, id, value);
}

template <typename T>
T readNamed(int panel, const char* name, T fallback) {
    const int id = MainWorking_GetIdCtrlByapnelFromName(panel, name);
    T v = fallback;
    if (id > 0) ui::GetCtrlVal(panel, id, v);
    return v;
}

}  // namespace hlc::scan
