#include "link/port_work.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "link/cyclic_buf.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "link/port_list.h"
#include "link/serial_device.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/threads.h"

PortWorking PortWork;
StatusWriteVariable StatusWrite;
int nmVal = 0;
WritePortLock WritePortCritical;

using hlc::link::SerialDevice;

StatusWriteValue* StatusWriteVariable::lock() {
    mutex_.lock();
    if (!alive_) {
        mutex_.unlock();
        return nullptr;
    }
    applyArrival();
    return &value_;
}

void StatusWriteVariable::release() {
    applyArrival();
    mutex_.unlock();
}

void StatusWriteVariable::create() {
    std::lock_guard<std::mutex> g(mutex_);
    alive_ = true;
    value_ = StatusWriteValue{};
    nmVal = 0;
    arrivalPending_.store(false);
}

void StatusWriteVariable::lineArrived() {
    if (mutex_.try_lock()) {
        if (alive_) {
            value_.busy = 0;
            nmVal = 0;
        }
        mutex_.unlock();
        return;
    }
    // The holder may be past its release check already: then whoever takes
    // the variable next applies it before looking at the period.
    arrivalPending_.store(true);
}

void StatusWriteVariable::applyArrival() {
    if (arrivalPending_.exchange(false) && alive_) {
        value_.busy = 0;
        nmVal = 0;
    }
}

void StatusWriteVariable::discard() {
    std::lock_guard<std::mutex> g(mutex_);
    alive_ = false;
}

namespace hlc::link {
namespace {

std::shared_ptr<SerialDevice> deviceOf(PortWorking* ch) {
    std::lock_guard<std::mutex> g(ch->deviceMutex);
    return ch->device;
}

// Wakes the reader, waits until it has ended, and lets the device go (it
// closes when the last writer holding it is done).
void stopReader(PortWorking* ch) {
    if (auto dev = deviceOf(ch)) dev->requestStop();
    if (ch->readerTask > 0) {
        platform::waitForThreadPoolFunction(ch->readerTask);
        ch->readerTask = 0;
    }
    std::lock_guard<std::mutex> g(ch->deviceMutex);
    ch->device.reset();
}

std::atomic<WriteBufferRealloc> writeBufferRealloc{nullptr};
std::atomic<SentLineObserver> sentLineObserver{nullptr};

void noteSent(const char* text, std::size_t length) {
    if (SentLineObserver observe = sentLineObserver.load()) observe(text, length);
}

// Makes room for `length` text bytes plus the line feed and the terminator.
// False when the buffer could not grow: the old one stays, too small.
bool ensureCapacity(PortWorking* ch, std::size_t length) {
    constexpr std::size_t kExtra = 8;
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()) - kExtra) return false;
    const int len = static_cast<int>(length);
    if (ch->writeBuffer != nullptr && ch->writeCapacity > len + 6) return true;
    WriteBufferRealloc grow = writeBufferRealloc.load();
    char* grown = static_cast<char*>(grow ? grow(ch->writeBuffer, length + kExtra)
                                          : std::realloc(ch->writeBuffer, length + kExtra));
    if (grown == nullptr) return false;
    ch->writeBuffer = grown;
    ch->writeCapacity = len + static_cast<int>(kExtra);
    return true;
}

int writeWithRetries(PortWorking* ch, SerialDevice& dev, const char* bytes, int length) {
    int result = dev.write(bytes, length);
    for (int i = 0; i < kWriteRetries && result < 1; ++i) result = dev.write(bytes, length);
    if (result < 1) {
        std::string line(bytes, static_cast<std::size_t>(length));
        while (!line.empty() && line.back() == '\n') line.pop_back();
        HLC_WARN("COM%d (%s): writing \"%s\" failed after %d attempts", ch->port.load(),
                 dev.path().c_str(), line.c_str(), kWriteRetries + 1);
    }
    return result;
}

// Bit 7 cleared, a 0x80 (or 0x00) byte would end the text at that point and
// take the rest of the line with it: such bytes are dropped. Returns the new
// length.
int dropNulBytes(char* line, int n) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(line[i] & 0x7F);
        if (c != '\0') line[kept++] = c;
    }
    return kept;
}

// The state the reply wait starts from: nothing outstanding.
void resetReplyWait() {
    if (StatusWriteValue* s = StatusWrite.lock()) {
        s->busy = 0;
        nmVal = 0;
        StatusWrite.release();
    }
}

// The device of `port` vanished under the reader. Nothing is reported when
// the port was closed or replaced meanwhile: then nobody lost anything.
void connectionLost(PortWorking* ch, int port, const std::shared_ptr<SerialDevice>& dev) {
    int expected = port;
    if (!ch->port.compare_exchange_strong(expected, -1)) return;
    {
        // Let the node go now, so a re-plugged adapter can come back under
        // its old name.
        std::lock_guard<std::mutex> g(ch->deviceMutex);
        if (ch->device == dev) ch->device.reset();
    }
    markControllerNotIdentified();
    stopControlEngine();
    char text[512];
    std::snprintf(text, sizeof text, "Connection lost: COM%d (%s)", port, dev->path().c_str());
    // The status says why, not only the error list; a port opened again
    // clears it.
    reportPortProblem(PortComboWork.portPanel, PortComboWork.statusText, text);
    // The same device may come back (a cable put in again).
    watchForReplug(port);
    // After the error list, which colours the status blue for a new error.
    if (auto* colour = PortComboWork.SetColorPort) colour(&PortComboWork, kColorRed, 0);
}

void notifyLine(PortWorking* ch, int position, int length) {
    if (ch->notifyEnable.load() <= 0 || position < 0) return;
    PortNotifyFunction fn = ch->notifyFunction.load();
    if (fn == nullptr) return;
    const int word = position * 65536 + length;
    ui::postToMainThread([fn, word] { fn(word); });
}

}  // namespace

int writeCapacity(PortWorking* channel) {
    std::lock_guard<std::mutex> g(channel->bufferMutex);
    return channel->writeCapacity;
}

bool portIdle(PortWorking* channel) {
    if (channel == nullptr || channel->port.load() <= 0) return false;
    std::shared_ptr<SerialDevice> dev = deviceOf(channel);
    return dev && dev->inQLen() == 0 && dev->outQLen() == 0;
}

void setWriteBufferRealloc(WriteBufferRealloc grow) {
    writeBufferRealloc.store(grow);
}

void setSentLineObserver(SentLineObserver observer) {
    sentLineObserver.store(observer);
}

}  // namespace hlc::link

using namespace hlc::link;

void PortWork_INIT_POINTERS() {
    // Start-up runs once per process; tests run it again, so close whatever
    // the previous run left.
    if (deviceOf(&PortWork) || PortWork.readerTask > 0) PortWork_Close(&PortWork);
    PortWork.port.store(-1);
    PortWork.notifyEnable.store(0);
    PortWork.notifyFunction.store(nullptr);
    PortWork.Init = &PortWork_Init;
    PortWork.Write = &PortWork_Write;
    PortWork.Close = &PortWork_Close;
    StatusWrite.create();
    WritePortCritical.inUse.store(0);
    std::lock_guard<std::mutex> g(PortWork.bufferMutex);
    std::free(PortWork.writeBuffer);
    PortWork.writeBuffer = static_cast<char*>(std::malloc(kWriteBufferInitial));
    PortWork.writeCapacity = PortWork.writeBuffer ? kWriteBufferInitial - 1 : 0;
}

int PortWork_Init(PortWorking* ch, int port) {
    if (ch == nullptr) return 0;
    // 1. The previous port closes and its reader ends before anything else:
    // the ring has one writer only.
    ch->port.store(-1);
    stopReader(ch);
    // A watch a lost port left (or its reader started just now) ends: a
    // port is chosen.
    stopReplugWatch();
    // 2.
    {
        std::lock_guard<std::mutex> g(ch->bufferMutex);
        if (ch->writeBuffer == nullptr) {
            ch->writeBuffer = static_cast<char*>(std::malloc(kWriteBufferInitial));
            ch->writeCapacity = ch->writeBuffer ? kWriteBufferInitial - 1 : 0;
        }
    }
    // 3.
    const std::string path = portDevicePath(port);
    std::string error;
    std::unique_ptr<SerialDevice> opened;
    if (port > 0 && !path.empty())
        opened = SerialDevice::open(path, kBaudRate, kParityNone, kDataBits, kStopBits, &error);
    else if (port > 0)
        error = "no device has this number";
    else
        error = "no port chosen";
    if (!opened) {
        ch->port.store(-1);
        ch->openError = "COM" + std::to_string(port) + ": " + error;
        HLC_WARN("cannot open %s", ch->openError.c_str());
        return 0;
    }
    ch->openError.clear();
    std::shared_ptr<SerialDevice> dev(std::move(opened));
    // 4.
    dev->setXMode(0);
    dev->flushInQ();
    dev->flushOutQ();
    // The old port's reader has ended, so nothing writes to the ring now:
    // what it left unread belongs to the old controller and goes, and so does
    // a reply the old controller still owed.
    const int skip = BufWork.skipTo.load();
    const int unreadFrom = skip >= 0 ? skip : BufWork.readPos.load();
    if (unreadFrom % kRingSize != BufWork.writePos.load() % kRingSize)
        HLC_INFO("COM%d: lines the previous port left unread are dropped", port);
    discardUnread(&BufWork);
    resetReplyWait();
    // 5.
    {
        std::lock_guard<std::mutex> g(ch->deviceMutex);
        ch->device = dev;
    }
    ch->port.store(port);
    HLC_INFO("COM%d (%s) open", port, path.c_str());
    // 6.
    if (hlc::platform::scheduleThreadPoolFunction(&ThreadReadFromPort, ch, &ch->readerTask) < 0) {
        ch->openError = "COM" + std::to_string(port) + ": the reader thread could not start";
        HLC_ERROR("cannot open %s", ch->openError.c_str());
        ch->port.store(-1);
        ch->readerTask = 0;
        std::lock_guard<std::mutex> g(ch->deviceMutex);
        ch->device.reset();
        return 0;
    }
    return 1;
}

int PortWork_Write(PortWorking* ch, const char* text, int waitMode) {
    if (ch == nullptr) return 0;
    if (text == nullptr) text = "";
    const std::size_t length = std::strlen(text);
    const bool addLineFeed = length == 0 || text[length - 1] != '\n';
    // 1. The buffer grows by its rule before anything can refuse the write.
    if (addLineFeed) {
        std::lock_guard<std::mutex> g(ch->bufferMutex);
        if (!ensureCapacity(ch, length)) {
            HLC_ERROR("port write refused: no memory for a line of %zu bytes", length);
            return -1;
        }
    }
    // 2.
    if (waitMode != kWaitNone && SetWaitCom(waitMode) == 0) {
        HLC_INFO("COM%d: \"%.*s\" not sent: the reply wait is gone (shut down)", ch->port.load(),
                 static_cast<int>(addLineFeed ? length : length - 1), text);
        return -1;
    }
    // 3.
    if (ch->port.load() <= 0) return 1;
    std::shared_ptr<SerialDevice> dev = deviceOf(ch);
    if (!dev) return 1;
    // 4. The flag is read once: a write that took the lock releases it.
    std::unique_lock<std::mutex> quick(WritePortCritical.mutex, std::defer_lock);
    if (WritePortCritical.inUse.load()) quick.lock();
    // 5. The working copy is filled under its lock at the moment of writing:
    // other threads write through the same buffer.
    if (!addLineFeed) {
        noteSent(text, length);
        return writeWithRetries(ch, *dev, text, static_cast<int>(length));
    }
    std::lock_guard<std::mutex> g(ch->bufferMutex);
    if (!ensureCapacity(ch, length)) {
        HLC_ERROR("port write refused: no memory for a line of %zu bytes", length);
        return -1;
    }
    std::memcpy(ch->writeBuffer, text, length);
    ch->writeBuffer[length] = '\n';
    ch->writeBuffer[length + 1] = '\0';
    noteSent(text, length);
    return writeWithRetries(ch, *dev, ch->writeBuffer, static_cast<int>(length + 1));
}

bool PortWork_IsOpen(PortWorking* ch) {
    if (ch == nullptr || ch->port.load() <= 0) return false;
    std::shared_ptr<SerialDevice> dev = deviceOf(ch);
    return dev && !dev->gone();
}

int PortWork_Close(PortWorking* ch) {
    if (ch == nullptr) return 1;
    if (ch->port.load() >= 0) {
        ch->port.store(-1);
        // An idle reader ends now; a busy one when its input runs dry.
        if (auto dev = deviceOf(ch)) dev->wake();
        // The reader keeps draining until the input is empty, but a
        // controller that keeps talking never lets it be: the drain is bounded.
        if (auto dev = deviceOf(ch)) {
            const double deadline = hlc::platform::clock::now() + kCloseDrainMs / 1000.0;
            while (!dev->gone() && dev->inQLen() > 0 && hlc::platform::clock::now() < deadline)
                hlc::platform::clock::sleepMs(kIdlePollMs);
        }
    }
    stopReader(ch);
    stopReplugWatch();
    std::lock_guard<std::mutex> g(ch->bufferMutex);
    ch->writeCapacity = 0;
    std::free(ch->writeBuffer);
    ch->writeBuffer = nullptr;
    return 1;
}

void PortWork_InitCallBackThread(PortWorking* ch, int enable, PortNotifyFunction function) {
    if (ch == nullptr) return;
    ch->notifyFunction.store(function);
    ch->notifyEnable.store(enable);
}

void PortWork_StopCallBackThread(PortWorking* ch) {
    if (ch == nullptr) return;
    ch->notifyEnable.store(0);
    ch->notifyFunction.store(nullptr);
}

int SetWaitCom(int waitMode) {
    StatusWriteValue* s = StatusWrite.lock();
    if (s == nullptr) return 0;
    if (!s->busy) {
        nmVal = 0;
        s->sentAt = hlc::platform::clock::now();
        s->busy = 1;
        StatusWrite.release();
        return 1;
    }
    auto countStep = [s] {
        if (nmVal++ >= kCountedPassLimit) {
            s->busy = 0;
            nmVal = 0;
        }
    };
    if (waitMode == kWaitCountOnly) {
        countStep();
        StatusWrite.release();
        return 1;
    }
    const double now = hlc::platform::clock::now();
    if (now - s->sentAt > kReplyPeriodSeconds) {
        s->sentAt = now;
        StatusWrite.release();
        return 1;
    }
    countStep();
    // Paused while holding the variable: a line arriving meanwhile ends the
    // period as the variable is released, and is stored at once.
    hlc::platform::clock::sleepMs(kReplyWaitPauseMs);
    StatusWrite.release();
    return 1;
}

void StatusWriteFinish() {
    SetWaitCom(kWaitNone);
    StatusWrite.discard();
}

int ThreadReadFromPort(void* data) {
    auto* ch = static_cast<PortWorking*>(data);
    const int port = ch->port.load();
    if (port <= 0) return 0;
    std::shared_ptr<SerialDevice> dev = deviceOf(ch);
    if (!dev) return 0;
    char line[kLongestPiece + 1];
    // Lines refused by a full ring in a row: the first is named, the rest
    // counted, so a flood cannot flood the log as well.
    int refused = 0;
    for (;;) {
        if (dev->stopRequested()) return 0;
        if (dev->pendingBytes() <= 0) {
            // Blocks until bytes arrive, the device hangs up, or a stop or a
            // port change wakes it: an idle port costs nothing.
            const SerialDevice::Wait w = dev->waitInput(-1);
            if (w == SerialDevice::Wait::Gone) {
                connectionLost(ch, port, dev);
                return 0;
            }
            if (w == SerialDevice::Wait::Stopped) return 0;
            if (w == SerialDevice::Wait::Idle && ch->port.load() != port) return 0;
            continue;
        }
        const int n = dev->readTerm(line, kLongestPiece, '\r', kReadTimeoutMs);
        if (n <= 0) continue;
        // Any line ends the outstanding reply period.
        StatusWrite.lineArrived();
        const int kept = dropNulBytes(line, n);
        line[kept] = '\0';
        if (kept < n)
            HLC_WARN("COM%d (%s): %d zero byte(s) dropped from the line \"%s\"", port,
                     dev->path().c_str(), n - kept, line);
        if (kept == 0) continue;
        const int position = BufWork.Write != nullptr ? BufWork.Write(&BufWork, line, kept)
                                                      : CYCLIC_Write(&BufWork, line, kept);
        if (position < 0) {
            if (refused++ == 0)
                HLC_WARN("COM%d (%s): receive ring full, line dropped: \"%s\"", port,
                         dev->path().c_str(), line);
        } else if (refused > 0) {
            HLC_WARN("COM%d (%s): %d line(s) dropped in all while the receive ring was full", port,
                     dev->path().c_str(), refused);
            refused = 0;
        }
        notifyLine(ch, position, kept);
    }
}
