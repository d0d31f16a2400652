#pragma once
// Shared set-up of the Qt front-end tests: one QApplication for the whole
// binary (offscreen platform), a fresh front-end and an empty panel model per
// test, and a recorder for the callbacks the model runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/frontend.h"
#include "platform/qt/qt_frontend.h"
#include "platform/ui.h"

namespace hlc::ui::testing {

// Records every control, panel and menu callback with the thread it ran on.
struct Event {
    int panel = 0;
    int control = 0;  // menu item for menu callbacks
    int event = 0;    // 0 for menu callbacks
    int data1 = 0;
    std::thread::id thread;
};

class Recorder {
public:
    static Recorder& get() {
        static Recorder r;
        return r;
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex_);
        events_.clear();
    }
    void add(const Event& e) {
        std::lock_guard<std::mutex> g(mutex_);
        events_.push_back(e);
    }
    std::vector<Event> events() const {
        std::lock_guard<std::mutex> g(mutex_);
        return events_;
    }
    // Events of one control with one event number.
    std::vector<Event> of(int panel, int control, int event) const {
        std::vector<Event> out;
        for (const Event& e : events())
            if (e.panel == panel && e.control == control && e.event == event) out.push_back(e);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// A control of `kind` at `r` (left, top, width, height).
inline int placedCtrl(int panel, CtrlKind kind, const char* label, QRect r) {
    const int c = NewCtrl(panel, kind, label, r.top(), r.left());
    SetCtrlAttribute(panel, c, Attr::Width, r.width());
    SetCtrlAttribute(panel, c, Attr::Height, r.height());
    return c;
}

inline int recordCtrl(int panel, int control, int event, void*, int d1, int) {
    Recorder::get().add({panel, control, event, d1, std::this_thread::get_id()});
    return 0;
}

inline int recordPanel(int panel, int event, void*, int d1, int) {
    Recorder::get().add({panel, 0, event, d1, std::this_thread::get_id()});
    return 0;
}

inline void recordMenu(int, int item, void*, int panel) {
    Recorder::get().add({panel, item, 0, 0, std::this_thread::get_id()});
}

// One QApplication for the binary; created before the first test, so the
// front-ends of the tests use it instead of making their own.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt's own settings (the file dialog's history) stay out of the
        // user's ~/.config, however the binary is started.
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", QByteArray(HLC_BINARY_DIR "/test-config"));
        static int argc = 1;
        static char name[] = "qt_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

class QtFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        Recorder::get().clear();
        mainThread_ = std::this_thread::get_id();
    }
    void TearDown() override {
        fe_.reset();
        resetModel();
        // Windows deleted later by the renderer go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The front-end, made on first use (so a test can build panels before).
    QtFrontEnd& fe() {
        if (!fe_) {
            fe_ = std::make_unique<QtFrontEnd>();
            setFrontEnd(fe_.get());
        }
        return *fe_;
    }

    // Lets the GUI thread render what is queued and handle its events.
    void pump() {
        fe().processPendingChanges();
        QTest::qWait(1);
    }

    template <typename Pred>
    bool waitFor(Pred pred, int ms = 10000) {
        fe();
        return QTest::qWaitFor(pred, ms);
    }

    // Makes a top-level panel, shows it and draws it.
    int shownPanel(int width = 640, int height = 480) {
        const int p = NewPanel(0, "Test", 40, 40, height, width);
        DisplayPanel(p);
        pump();
        return p;
    }

    // Calls `answer` with the next modal dialog once it is up. Must be
    // started before the dialog's exec(), which runs a loop of its own.
    void answerNextDialog(std::function<void(QDialog*)> answer) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        });
        timer->start();
    }

    std::thread::id mainThread_;
    std::unique_ptr<QtFrontEnd> fe_;
};

}  // namespace hlc::ui::testing
