// The engine's threads: the poll thread identifies the controller, then
// sends changed panels, periodic inquiries and the status poll; the reply
// thread (replies.cpp) hands lines to the identification test until the
// controller has identified itself.
#include "platform/threads.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "link/cyclic_buf.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/worker.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

// Woken by a stop request, so the poll thread's pauses end at once.
hlc::platform::Wakeup& pauseWake() {
    static hlc::platform::NeverDestroyed<hlc::platform::Wakeup> w;
    return *w;
}

// Sleeps until the time is up or a stop is requested; false when stopped.
bool pause(MainWorking* w, int ms) {
    return pauseWake().waitFor(
        ms, [w] { return w->stop.load() != 0; }, std::chrono::milliseconds(ms));
}

bool enabled(int panel, const GroupRecord& g) {
    const int enable = g.enable[0];
    if (enable == kEnableAlways) return true;
    if (enable == 0) return false;
    int v = 0;
    ui::GetCtrlVal(panel, enable, v);
    return v != 0;
}

void runInquiries(MainWorking* w, PanelWork* record) {
    char letters[kMaxInquiries + 1][2] = {};
    int waitModes[kMaxInquiries] = {};
    int due = 0;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        const double now = hlc::platform::clock::now();
        for (int i = 0; i < record->inquiryCount && i < kMaxInquiries; ++i) {
            if (w->stop.load()) break;
            GroupRecord& q = record->inquiries[i];
            if (!enabled(record->panel, q)) continue;
            if (q.nextDue > now) continue;
            q.nextDue = now + q.period / 1000.0;
            letters[due][0] = q.letter;
            waitModes[due] = q.waitMode;
            ++due;
        }
    }
    for (int i = 0; i < due; ++i) PortWork_Write(&PortWork, letters[i], waitModes[i]);
}

std::mutex& identificationMutex() {
    static std::mutex m;
    return m;
}
std::string& identificationText() {
    static std::string text;
    return text;
}

}  // namespace

// ------------------------------------------------------------ identification

int hlc::engine::identificationChannels(std::string_view line) {
    // The third "_"-separated field.
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0, underscores = 0; i < line.size(); ++i) {
        if (line[i] == '_' && ++underscores == 2) {
            at = i + 1;
            break;
        }
    }
    if (at == std::string_view::npos) return -1;
    const int reported = textToInt(line.substr(at));
    // Every later step sizes something by the count (columns, names, script
    // lines per channel): a count no power line can carry is bounded here.
    if (reported < 0) {
        HLC_WARN("identification \"%.*s\": channel count %d read as none",
                 static_cast<int>(line.size()), line.data(), reported);
        return -1;
    }
    if (reported > kMaxChannels) {
        HLC_ERROR("identification \"%.*s\": channel count %d beyond %d",
                  static_cast<int>(line.size()), line.data(), reported, kMaxChannels);
        return kMaxChannels + 1;
    }
    return reported;
}

void MainWorking_CheckVersionStatus(MainWorking* work, const char* line, int) {
    MainWorking* w = work ? work : &MainWork;
    if (!line) return;
    const char c = line[0];
    if (c != 'D' && c != 'N' && c != 'V') {
        PortCombo_SetColorPort(&PortComboWork, kStatusRed, 0);
        return;
    }
    w->identified.store(1);
    {
        std::lock_guard<std::mutex> g(identificationMutex());
        identificationText() = line;
    }
    PortCombo_SetColorPort(&PortComboWork, kStatusGreen, 0);
    w->channelCount.store(identificationChannels(line));
    // The follow-up (LED columns, rebinding, start-up inquiries) runs on the
    // main thread a little later.
    // It belongs to this connection: a port change before it runs drops it.
    MainWorking_QueueDeferredAction(0, kDeferredFollowUp, w->connection.load(), 1);
    if (w->exposure >= 0) {
        char command[32];
        std::snprintf(command, sizeof command, "E:1%d", w->exposure);
        PortWork_Write(&PortWork, command, -1);
    }
}

// ------------------------------------------------------------ poll thread

namespace {

void pollLoop(MainWorking* w) {
    double nextStatus = hlc::platform::clock::now();
    // Handshake until the controller identifies itself.
    bool running = pause(w, kHandshakeMs);
    // Amber from the first "V:0" until the identification or a failure
    // recolours it; set before the write, so no answer can come first.
    if (running && !w->identified.load()) hlc::link::showConnecting(&PortComboWork);
    while (running && !w->identified.load()) {
        PortWork_Write(&PortWork, "V:0", 1);
        running = pause(w, kHandshakeMs);
        // A port that stays silent says what to check; the handshake goes on.
        if (running && !w->identified.load()) hlc::link::noteHandshakeSilence(&PortComboWork);
    }
    const double period = w->statusPollPeriod.load() / 1000.0;
    while (!w->stop.load() && w->identified.load()) {
        if (!pause(w, kPollCycleMs)) break;
        // A just-bound record's one-time scripts wait for an idle port; the
        // send passes do not wait for them.
        if (PanelWork* bound = MainWorking_JustBound(w)) {
            if (hlc::link::portIdle(&PortWork)) {
                if (!pause(w, kPollCycleMs)) break;
                B_working_SendOne(&bound->script, bound);
                MainWorking_ClearJustBound(w, bound);
            }
        }
        if (!w->allIn.load()) continue;
        if (w->main.changed.load() == 1 || w->page.changed.load() == 1)
            MainWorking_SendInComands(w);
        if (!hlc::link::portIdle(&PortWork)) continue;
        runInquiries(w, &w->main);
        runInquiries(w, w->page.panel != 0 ? &w->page : &w->main);
        if (period != 0.0 && w->identified.load() && hlc::platform::clock::now() >= nextStatus) {
            // Due one period after this poll: a poll that waited (handshake,
            // busy port) is not followed by a burst of catch-up polls.
            if (PortWork_Write(&PortWork, "D\r\n", -2) > 0)
                nextStatus = hlc::platform::clock::now() + period;
        }
    }
}

}  // namespace

int DataAcqThreadInFunction(void* data) {
    MainWorking* w = data ? static_cast<MainWorking*>(data) : &MainWork;
    hlc::platform::setCurrentThreadPriority(hlc::platform::ThreadPriority::AboveNormal);
    // A fault is reported (the program then ends in order) and the thread
    // still ends as usual, so a restart would start it again.
    hlc::platform::runGuarded("poll thread", [w] { pollLoop(w); });
    w->pollThreadStarted.store(0);
    return 0;
}

void MainWorking_StartThreads(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    auto start = [w](std::atomic<int>& started, hlc::platform::ThreadFunction fn) {
        int expected = 0;
        // Marked before it runs; the thread clears the mark as it ends, and
        // an id is only stored while the mark is still there.
        if (!started.compare_exchange_strong(expected, -1)) return;
        int id = 0;
        if (hlc::platform::scheduleThreadPoolFunction(fn, w, &id) <= 0) {
            started.store(0);
            return;
        }
        expected = -1;
        started.compare_exchange_strong(expected, id);
    };
    start(w->replyThreadStarted, &DataAcqThreadOutFunction);
    start(w->pollThreadStarted, &DataAcqThreadInFunction);
}

void MainWorking_WaitThreads(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    for (std::atomic<int>* started : {&w->replyThreadStarted, &w->pollThreadStarted}) {
        const int id = started->load();
        if (id > 0) hlc::platform::waitForThreadPoolFunction(id);
        // A thread that ended cleared its flag; one that never ran leaves -1.
        int expected = -1;
        started->compare_exchange_strong(expected, 0);
    }
}

void MainWorking_RequestStop(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    w->stop.store(1);
    w->connection.fetch_add(1);
    pauseWake().wake();
    hlc::link::wakeConsumer(&BufWork);
}

void MainWorking_StopThreads(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    MainWorking_RequestStop(w);
    MainWorking_WaitThreads(w);
}

std::string hlc::engine::identificationLine() {
    std::lock_guard<std::mutex> g(identificationMutex());
    return identificationText();
}
