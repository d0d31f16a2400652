#include "link/cyclic_buf.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/config.h"
#include "common/log_writers.h"
#include "link/handover.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui.h"

CyclicBuffer BufWork;

namespace hlc::link {
namespace {

constexpr int kFirstValue = 0;
constexpr int kStep = 20;
constexpr int kMaxValue = 1023;
constexpr int kPathBufferSize = 400;

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Everything unread is dropped: the consumer jumps to the writer.
int fault(CyclicBuffer* ring, int kind, char* destination) {
    WriteBufProb(ring, kind);
    ring->readPos.store(ring->writePos.load(std::memory_order_acquire), std::memory_order_release);
    destination[0] = '\0';
    return 0;
}

// A text box keeps what it is given as new lines; other controls show the
// latest text.
void writeToControl(int panel, int control, const char* text) {
    int kind = -1;
    if (ui::GetCtrlAttribute(panel, control, ui::Attr::Kind, kind) < 0) return;
    if (kind == static_cast<int>(ui::CtrlKind::TextBox)) {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        ui::InsertTextBoxLine(panel, control, -1, line);
    } else {
        ui::SetCtrlVal(panel, control, text);
    }
}

}  // namespace

void initRing(CyclicBuffer* ring, int dumpSwitch) {
    ring->readPos.store(0);
    ring->writePos.store(0);
    ring->skipTo.store(-1);
    ring->dumpSwitch = dumpSwitch;
    ring->dumpFileName.clear();
    std::memset(ring->data, 0, sizeof ring->data);
    ring->Read = &CYCLIC_Read;
    ring->Write = &CYCLIC_Write;
}

bool hasUnread(CyclicBuffer* ring) {
    if (ring->skipTo.load(std::memory_order_acquire) >= 0) return true;
    const int r = ring->readPos.load(std::memory_order_acquire) % kRingSize;
    return r != ring->writePos.load(std::memory_order_seq_cst) % kRingSize;
}

bool waitForUnread(CyclicBuffer* ring, int ms, const std::atomic<int>* stop) {
    if (ring == nullptr) return false;
    std::unique_lock<std::mutex> lock(ring->arrivalMutex);
    // Marked before the first look at the write position (both sequentially
    // consistent, as on the writer's side); the writer clears the mark as it
    // wakes the consumer.
    ring->waiting.store(1, std::memory_order_seq_cst);
    ring->arrival.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return hasUnread(ring) || (stop != nullptr && stop->load() != 0);
    });
    ring->waiting.store(0, std::memory_order_seq_cst);
    return hasUnread(ring);
}

void wakeConsumer(CyclicBuffer* ring) {
    if (ring == nullptr) return;
    { std::lock_guard<std::mutex> g(ring->arrivalMutex); }
    ring->arrival.notify_all();
}

void discardUnread(CyclicBuffer* ring) {
    if (ring == nullptr) return;
    ring->skipTo.store(ring->writePos.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace hlc::link

using hlc::link::kRingSize;

void CYCLICK_BUF_INIT_POINTERS() {
    std::string dump = hlc::common::readConfig(hlc::common::cfg::kWriteCycle);
    hlc::link::initRing(&BufWork, std::atoi(dump.c_str()));
}

int CYCLIC_Write(CyclicBuffer* ring, const char* text, int length) {
    if (ring == nullptr) return -1;
    const int len = length & 0xFF;
    if (len > 0 && text == nullptr) return -1;
    int w = ring->writePos.load(std::memory_order_relaxed);
    if (w == kRingSize) w = 0;
    // Discarded records are free room already. Should the consumer take the
    // jump between the two loads, the older read position only costs room.
    const int skip = ring->skipTo.load(std::memory_order_acquire);
    int r = skip >= 0 ? skip : ring->readPos.load(std::memory_order_acquire);
    if (r == kRingSize) r = 0;
    const int start = w + 1;
    const int end = w + 1 + len;
    int newWrite;
    if (end <= kRingSize) {
        // The new write position must stay short of the read position, or a
        // full ring would look empty.
        const bool fits = r > w ? end < r : !(end == kRingSize && r == 0);
        if (!fits) return -1;
        ring->data[w] = static_cast<unsigned char>(len);
        std::memcpy(ring->data + start, text, static_cast<std::size_t>(len));
        newWrite = end == kRingSize ? 0 : end;
    } else {
        const int first = (kRingSize - 1) - w;
        const int rest = len - first;
        if (!(r <= w && rest < r)) return -1;
        ring->data[w] = static_cast<unsigned char>(len);
        std::memcpy(ring->data + start, text, static_cast<std::size_t>(first));
        std::memcpy(ring->data, text + first, static_cast<std::size_t>(rest));
        newWrite = rest;
    }
    // Sequentially consistent with the consumer's count of waiters and its
    // look at this position: either it sees the line or this sees it
    // waiting. A flood pays no lock.
    ring->writePos.store(newWrite, std::memory_order_seq_cst);
    // Only the first line after the consumer fell asleep wakes it: the lines
    // behind it cost no lock and no system call.
    if (ring->waiting.load(std::memory_order_seq_cst) != 0 &&
        ring->waiting.exchange(0, std::memory_order_seq_cst) != 0) {
        { std::lock_guard<std::mutex> g(ring->arrivalMutex); }
        ring->arrival.notify_all();
    }
    return w;
}

int CYCLIC_Read(CyclicBuffer* ring, char* destination, int size) {
    if (ring == nullptr) return 0;
    if (const int skip = ring->skipTo.exchange(-1, std::memory_order_acq_rel); skip >= 0)
        ring->readPos.store(skip, std::memory_order_release);
    int r = ring->readPos.load(std::memory_order_relaxed);
    if (r == kRingSize) {
        r = 0;
        ring->readPos.store(0, std::memory_order_release);
    }
    const int w = ring->writePos.load(std::memory_order_acquire);
    if (r == w) return 0;
    const int len = ring->data[r];
    if (destination == nullptr || len > size) return -len;
    const int start = r + 1;
    const int end = r + 1 + len;
    int newRead;
    if (end <= kRingSize) {
        if (len >= size) return hlc::link::fault(ring, hlc::link::kFaultTooLong, destination);
        std::memcpy(destination, ring->data + start, static_cast<std::size_t>(len));
        newRead = end;
    } else {
        const int first = (kRingSize - 1) - r;
        if (first < 0 || w > start || first >= size)
            return hlc::link::fault(ring, hlc::link::kFaultWrapFirst, destination);
        const int rest = len - first;
        if (rest < 0 || w < rest || rest >= size)
            return hlc::link::fault(ring, hlc::link::kFaultWrapRest, destination);
        // Both parts fit on their own, but the whole line and its terminator
        // must fit as well: a wrapped line as long as the destination is the
        // same fault as an unwrapped one.
        if (len >= size) return hlc::link::fault(ring, hlc::link::kFaultTooLong, destination);
        std::memcpy(destination, ring->data + start, static_cast<std::size_t>(first));
        std::memcpy(destination + first, ring->data, static_cast<std::size_t>(rest));
        newRead = rest;
    }
    destination[len] = '\0';
    // Every reply begins with a letter; anything else means the stream lost
    // its framing (an empty line counts too).
    if (!hlc::link::isLetter(destination[0]))
        return hlc::link::fault(ring, hlc::link::kFaultNotALetter, destination);
    ring->readPos.store(newRead, std::memory_order_release);
    return len;
}

int CYCLIC_ReadFixPlace(CyclicBuffer* ring, char* destination, int position, int length) {
    if (ring == nullptr || destination == nullptr) return -1;
    if (position == kRingSize) position = 0;
    if (position < 0 || position >= kRingSize || length < 0 || length > 255) return -1;
    if (ring->data[position] != length) return -1;
    const int start = position + 1;
    if (start + length <= kRingSize) {
        std::memcpy(destination, ring->data + start, static_cast<std::size_t>(length));
    } else {
        const int first = (kRingSize - 1) - position;
        std::memcpy(destination, ring->data + start, static_cast<std::size_t>(first));
        std::memcpy(destination + first, ring->data, static_cast<std::size_t>(length - first));
    }
    destination[length] = '\0';
    return length;
}

namespace {
// Appends the fault and the ring's bytes to the dump file.
void dumpFault(CyclicBuffer* ring, const char* line) {
    if (ring->dumpFileName.empty()) {
        char folder[hlc::link::kPathBufferSize] = {};
        if (GetThisPath(folder, sizeof folder) == nullptr) std::strcpy(folder, ".");
        // The folder is made here so that the first fault is not lost.
        ::mkdir((std::string(folder) + "/data").c_str(), 0777);
        char name[hlc::link::kPathBufferSize + 64];
        std::snprintf(name, sizeof name, "%s/data/%lf.csv", folder, hlc::platform::clock::now());
        ring->dumpFileName = name;
    }
    const char* file = ring->dumpFileName.c_str();
    LogFile_OpenWriteStringCSV(nullptr, "*****Begin Run****", file, hlc::common::kWriteStamped);
    LogFile_OpenWriteStringCSV(nullptr, line, file, hlc::common::kWritePlainLine);
    const char* bytes = reinterpret_cast<const char*>(ring->data);
    std::string text(bytes, strnlen(bytes, sizeof ring->data));
    LogFile_OpenWriteStringCSV(nullptr, text.c_str(), file, hlc::common::kWritePlainLine);
}
}  // namespace

void WriteBufProb(CyclicBuffer* ring, int kind) {
    if (ring == nullptr) return;
    char line[80];
    std::snprintf(line, sizeof line, "500,%d-Read=%d;Write=%d\r\n", kind,
                  ring->readPos.load(std::memory_order_relaxed),
                  ring->writePos.load(std::memory_order_acquire));
    // The fault loses every unread line: it is always reported, the dump
    // file only adds the ring's bytes for whoever switched it on.
    HLC_WARN("receive ring fault %d (read %d, write %d) on COM%d: unread lines dropped", kind,
             ring->readPos.load(std::memory_order_relaxed),
             ring->writePos.load(std::memory_order_acquire), PortWork.port.load());
    if (ring->dumpSwitch != 0) dumpFault(ring, line);
    hlc::link::reportToErrorList(line);
}

void SetModeWork(LineTestRecord* record, int mode, int panel, int control) {
    if (record == nullptr) return;
    record->mode = mode;
    record->panel = panel;
    record->control = control;
}

void RunLoop(LineTestRecord* record) {
    if (record == nullptr) return;
    const double begin = hlc::platform::clock::now();
    int value = hlc::link::kFirstValue;
    int step = hlc::link::kStep;
    for (;;) {
        char command[32];
        std::snprintf(command, sizeof command, "M:%d", value);
        if (PortWork.Write != nullptr) PortWork.Write(&PortWork, command, 0);
        char shown[96];
        std::snprintf(shown, sizeof shown, "%f  , %s \r\n", hlc::platform::clock::now() - begin,
                      command);
        hlc::link::writeToControl(record->panel, record->control, shown);
        const int next = value + step;
        if (next >= 0 && next <= hlc::link::kMaxValue) {
            value = next;
        } else {
            value = next - 2 * step;
            step = -step;
            if (next < 0) break;
        }
    }
}
