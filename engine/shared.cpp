// The engine's shared infrastructure: the engine lock, the hand-over table
// the modules above install, the storage places of mapping callbacks, and
// the helpers that read a control as binding and sending see it. Every part
// of the engine uses these; none of them holds engine state of its own.
//
// Lock order (outermost first): the engine lock, then UsingCritical, then
// the panel model's lock; the hand-over, mapping-place, deferred-action and
// log locks are leaves, taken alone and never while waiting for another.
// Nothing holds the engine lock while it writes to the port, waits for the
// main thread or runs a control's callback.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "platform/ui.h"

namespace ui = hlc::ui;

namespace hlc::engine {

std::recursive_mutex& engineLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {

std::mutex& handOverMutex() {
    static std::mutex m;
    return m;
}
// Replaced as a whole on every change, so a reader keeps a consistent table
// for as long as it holds its pointer, and taking one costs no copy.
std::shared_ptr<const ModuleHandOver>& handOverTable() {
    static std::shared_ptr<const ModuleHandOver> table = std::make_shared<ModuleHandOver>();
    return table;
}

}  // namespace

void setModuleHandOver(ModuleHandOver handOver) {
    auto table = std::make_shared<const ModuleHandOver>(std::move(handOver));
    std::lock_guard<std::mutex> g(handOverMutex());
    handOverTable() = std::move(table);
}
void installModuleHandOver(const std::function<void(ModuleHandOver&)>& edit) {
    if (!edit) return;
    std::lock_guard<std::mutex> g(handOverMutex());
    auto table = std::make_shared<ModuleHandOver>(*handOverTable());
    edit(*table);
    handOverTable() = std::move(table);
}
std::shared_ptr<const ModuleHandOver> moduleHandOver() {
    std::lock_guard<std::mutex> g(handOverMutex());
    return handOverTable();
}
void resetModuleHandOver() {
    setModuleHandOver({});
}

const MapPlace* mapPlace(void* place, bool real) {
    // Places are fields of records that live for the whole run, so their
    // descriptors are kept too; callbacks installed by an earlier binding
    // still point at valid ones.
    static std::mutex m;
    static std::deque<MapPlace> places;
    std::lock_guard<std::mutex> g(m);
    for (const MapPlace& p : places)
        if (p.place == place && p.real == real) return &p;
    places.push_back({place, real});
    return &places.back();
}

ui::DataType dataTypeOf(int panel, int control) {
    int t = 0;
    if (ui::GetCtrlAttribute(panel, control, ui::Attr::DataType, t) < 0) return ui::DataType::None;
    return static_cast<ui::DataType>(t);
}

ui::CtrlKind kindOf(int panel, int control) {
    int k = 0;
    ui::GetCtrlAttribute(panel, control, ui::Attr::Kind, k);
    return static_cast<ui::CtrlKind>(k);
}

std::string constantName(int panel, int control) {
    std::string name;
    if (ui::GetCtrlAttribute(panel, control, ui::Attr::ConstantName, name) < 0) return {};
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    return name;
}

char requestLetterOf(const std::string& name) {
    if (name.empty()) return 0;
    if (name[0] >= '0' && name[0] <= '9') return name.size() > 2 ? name[2] : 0;
    return name[0];
}

}  // namespace hlc::engine
