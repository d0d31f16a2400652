#pragma once
// The Qt Widgets front-end: the event loop, deferred calls, dialogs and the
// rendering of the panel model (see platform/qt/panel_renderer.h).
//
// Threading rule: construct, run and destroy on the main thread (the thread
// of the QApplication). quit() and post() may be called from any thread; the
// dialog functions run on the main thread (platform/frontend.h routes other
// threads' requests there).
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/frontend.h"

class QApplication;
class QObject;
class QLabel;
class QWidget;

namespace hlc::ui {

class PanelRenderer;

class QtFrontEnd : public FrontEnd {
public:
    // Uses the QApplication that exists, or creates one from argc/argv
    // (which must outlive the front-end). Installs the model observer and
    // draws the panels that exist already.
    QtFrontEnd(int& argc, char** argv);
    // Same with the program name as the only argument.
    QtFrontEnd();
    ~QtFrontEnd() override;
    QtFrontEnd(const QtFrontEnd&) = delete;
    QtFrontEnd& operator=(const QtFrontEnd&) = delete;

    int run() override;
    void quit(int code) override;
    void post(std::function<void()> fn) override;
    bool runFor(int milliseconds, const std::function<bool()>& done) override;

    void message(const std::string& title, const std::string& text) override;
    void messageWithDetail(const std::string& title, const std::string& text,
                           const std::string& detail) override;
    int confirm(const std::string& title, const std::string& text) override;
    int prompt(const std::string& title, const std::string& text, int maxLength,
               std::string& response) override;
    int fileSelect(const FileDialogRequest& request, std::vector<std::string>& paths) override;
    void beep() override;
    // A 3D graph from its renderer (the 3D view or its flat colour map),
    // other controls as the widget draws itself.
    int savePicture(int panel, int control, const std::string& pngPath,
                    std::string& problem) override;

    // Draws every model change queued so far (screenshots, tests).
    void processPendingChanges();
    // Brings every window in line with the model (after resetModel(), which
    // reports nothing).
    void resync();

    // The widgets of a panel and a control; null when there are none.
    QWidget* panelWidget(int panel) const;
    QWidget* ctrlWidget(int panel, int control) const;
    QLabel* ctrlLabel(int panel, int control) const;
    QLabel* ctrlDisplay(int panel, int control) const;  // numeric slide readout

    // The front-end that exists, or null.
    static QtFrontEnd* instance();

private:
    void init(int& argc, char** argv);

    // Queues fn on poster_; false when the front-end is going.
    bool enqueue(std::function<void()> fn);

    std::unique_ptr<QApplication> ownedApp_;
    std::unique_ptr<PanelRenderer> renderer_;
    // Receives the queued calls: deleting it drops the calls still waiting,
    // which releases threads waiting for a dialog (see frontend.cpp).
    std::mutex posterMutex_;
    QObject* poster_ = nullptr;
    // quit() may come from any thread, before or during run().
    std::atomic<bool> running_{false};
    std::atomic<unsigned> quitSeq_{0};  // quit requests made
    unsigned handledSeq_ = 0;           // requests used up (main thread only)
    std::atomic<int> quitCode_{0};
};

// Why windows cannot be opened, or "" when they can: checked before a
// QApplication exists, since Qt ends the process when it finds no display.
// Only the X11 platform (Qt's default here) is probed; other platforms named
// in QT_QPA_PLATFORM are left to Qt.
std::string displayProblem();

// Renders a panel's window (or child panel) with its current contents to a
// PNG file. False when the panel has no window or the file cannot be
// written.
bool grabPanel(int panel, const QString& pngPath);

}  // namespace hlc::ui
