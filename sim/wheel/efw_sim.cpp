// A simulated filter wheel behind the wheel library's entry points. Every
// call reads its settings from the environment, so a test or a demo run
// changes the wheel between calls:
//
//   HLC_EFW_WHEELS           wheels connected (default 1; 0 = none)
//   HLC_EFW_ID               the id EFWGetID reports (default 0)
//   HLC_EFW_ID_STATUS        status of EFWGetID (default 0)
//   HLC_EFW_PROPERTY_STATUS  status of EFWGetProperty (default 0)
//   HLC_EFW_POSITION_STATUS  status of EFWGetPosition (default 0)
//   HLC_EFW_START_SLOT       the slot the wheel stands at when opened (0)
//   HLC_EFW_SLOTS            slots on the wheel (default 5)
//   HLC_EFW_MS_PER_SLOT      travel time per slot in ms (default 0: at once)
//   HLC_EFW_STUCK            1: a move never arrives
//   HLC_EFW_LOG              a file each call is appended to, one line each
//
// While the wheel moves EFWGetPosition succeeds and reports -1, the way real
// wheels do; it reports the new slot once the travel time has passed. The
// wheel turns the shorter way round. Statuses of our own: 1 a slot the wheel
// does not have, 2 a wheel id that is not connected, 3 the wheel not open,
// 4 a move asked for while moving.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define EFW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::atoi(v);
}

// One line per call: the entry point's name and its integer arguments.
void logCall(const char* name, int count = 0, int a = 0, int b = 0) {
    const char* path = std::getenv("HLC_EFW_LOG");
    if (path == nullptr || *path == '\0') return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs(name, f);
        if (count >= 1) std::fprintf(f, " %d", a);
        if (count >= 2) std::fprintf(f, " %d", b);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

using Clock = std::chrono::steady_clock;

struct Wheel {
    bool open = false;
    int slot = 0;
    int target = -1;  // -1: standing still
    Clock::time_point arrival{};
};

std::mutex mutex;
Wheel wheel;

bool connected(int id) {
    return envInt("HLC_EFW_WHEELS", 1) > 0 && id == envInt("HLC_EFW_ID", 0);
}

// Finishes a move whose travel time has passed.
void settle() {
    if (wheel.target < 0 || envInt("HLC_EFW_STUCK", 0) != 0) return;
    if (Clock::now() >= wheel.arrival) {
        wheel.slot = wheel.target;
        wheel.target = -1;
    }
}

}  // namespace

EFW_EXPORT int EFWGetNum() {
    logCall("EFWGetNum");
    const int n = envInt("HLC_EFW_WHEELS", 1);
    return n > 0 ? n : 0;
}

EFW_EXPORT int EFWGetID(int index, int* id) {
    logCall("EFWGetID", 1, index);
    if (index < 0 || index >= envInt("HLC_EFW_WHEELS", 1)) return 1;
    const int status = envInt("HLC_EFW_ID_STATUS", 0);
    if (status == 0 && id != nullptr) *id = envInt("HLC_EFW_ID", 0);
    return status;
}

EFW_EXPORT int EFWOpen(int id) {
    logCall("EFWOpen", 1, id);
    if (!connected(id)) return 2;
    std::lock_guard<std::mutex> g(mutex);
    wheel = Wheel{};
    wheel.open = true;
    wheel.slot = envInt("HLC_EFW_START_SLOT", 0);
    return 0;
}

// The record is the caller's; this wheel fills a small part of it: the id,
// a name and the slot count.
struct SimProperty {
    int id;
    char name[64];
    int slots;
};

// A build without this entry point stands for an incomplete library.
#ifndef EFW_SIM_WITHOUT_PROPERTY
EFW_EXPORT int EFWGetProperty(int id, void* record) {
    logCall("EFWGetProperty", 1, id);
    const int status = envInt("HLC_EFW_PROPERTY_STATUS", 0);
    if (status != 0) return status;
    if (!connected(id)) return 2;
    if (record != nullptr) {
        SimProperty p{};
        p.id = id;
        std::snprintf(p.name, sizeof p.name, "%s", "Simulated wheel");
        p.slots = envInt("HLC_EFW_SLOTS", 5);
        std::memcpy(record, &p, sizeof p);
    }
    return 0;
}
#endif

EFW_EXPORT int EFWGetPosition(int id, int* slot) {
    logCall("EFWGetPosition", 1, id);
    const int status = envInt("HLC_EFW_POSITION_STATUS", 0);
    if (status != 0) return status;
    if (!connected(id)) return 2;
    std::lock_guard<std::mutex> g(mutex);
    if (!wheel.open) return 3;
    settle();
    if (slot != nullptr) *slot = wheel.target >= 0 ? -1 : wheel.slot;
    return 0;
}

EFW_EXPORT int EFWSetPosition(int id, int slot) {
    logCall("EFWSetPosition", 2, id, slot);
    if (!connected(id)) return 2;
    const int slots = envInt("HLC_EFW_SLOTS", 5);
    if (slot < 0 || slot >= slots) return 1;
    std::lock_guard<std::mutex> g(mutex);
    if (!wheel.open) return 3;
    settle();
    if (wheel.target >= 0) return 4;
    int steps = slot > wheel.slot ? slot - wheel.slot : wheel.slot - slot;
    if (slots - steps < steps) steps = slots - steps;
    wheel.target = slot;
    wheel.arrival =
        Clock::now() + std::chrono::milliseconds(steps * envInt("HLC_EFW_MS_PER_SLOT", 0));
    settle();
    return 0;
}

EFW_EXPORT int EFWClose(int id) {
    logCall("EFWClose", 1, id);
    std::lock_guard<std::mutex> g(mutex);
    wheel.open = false;
    return connected(id) ? 0 : 2;
}
