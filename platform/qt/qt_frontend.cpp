#include "platform/qt/qt_frontend.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/beep.h"
#include "platform/log.h"
#include "platform/qt/graph3d_view.h"
#include "platform/qt/panel_renderer.h"
#include "platform/qt/qt_text.h"
#include "platform/threads.h"

namespace hlc::ui {

namespace {

std::atomic<QtFrontEnd*> gInstance{nullptr};

// Qt's platform start-up failing is fatal to it (it aborts); say what
// happened in our words and end with the status of a failed start instead.
QtMessageHandler gBeforeStartup = nullptr;
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        std::fprintf(stderr,
                     "hlc: cannot open windows: the display platform \"%s\" did not start\n"
                     "hlc: start with --headless to run without windows\n",
                     platform && *platform ? platform : "default");
        std::_Exit(1);
    }
    if (gBeforeStartup) gBeforeStartup(type, context, text);
}

void plainTextLabels(QWidget* dialog) {
    for (QLabel* l : dialog->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

// Qt's own messages (qDebug ... qFatal, by logging category) take the
// program's one logging path, with its levels and its file.
QtMessageHandler gPreviousHandler = nullptr;
bool gBridged = false;  // main thread only

void toDiagnosticLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    log::Level level = log::Level::error;
    switch (type) {
        case QtDebugMsg:
            level = log::Level::debug;
            break;
        case QtInfoMsg:
            level = log::Level::info;
            break;
        case QtWarningMsg:
            level = log::Level::warning;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            level = log::Level::error;
            break;
    }
    if (!log::enabled(level)) return;
    const char* category = context.category ? context.category : "default";
    log::write(level, "qt " + std::string(category) + ": " + text.toStdString());
}

}  // namespace

QtFrontEnd::QtFrontEnd(int& argc, char** argv) {
    init(argc, argv);
}

QtFrontEnd::QtFrontEnd() {
    static int argc = 1;
    static char name[] = "hlc";
    static char* argv[] = {name, nullptr};
    init(argc, argv);
}

void QtFrontEnd::init(int& argc, char** argv) {
    if (!qApp) {
        // Fractional scale factors as the desktop asks, not rounded ones.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        gBeforeStartup = qInstallMessageHandler(&startupMessageHandler);
        ownedApp_ = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(gBeforeStartup);
    }
    // The window class and the desktop entry match; no display name, which
    // X11 would append to every panel's own title.
    QApplication::setApplicationName(QStringLiteral("hlc"));
    QGuiApplication::setDesktopFileName(QStringLiteral("hlc"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/hlc/hlc.svg")));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Windows close when the program discards their panels, never by Qt.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::markMainThread();
    platform::setBeepHandler([] {
        // The bell belongs to the GUI thread; a worker's beep is queued.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QApplication::beep(); }, Qt::QueuedConnection);
    });
    if (!gBridged) {
        gPreviousHandler = qInstallMessageHandler(&toDiagnosticLog);
        gBridged = true;
    }
    poster_ = new QObject;
    renderer_ = std::make_unique<PanelRenderer>();
    renderer_->start();
    gInstance.store(this);
}

QtFrontEnd::~QtFrontEnd() {
    QtFrontEnd* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
    if (frontEnd() == this) setFrontEnd(nullptr);
    platform::setBeepHandler({});
    QObject* poster = nullptr;
    {
        std::lock_guard<std::mutex> lock(posterMutex_);
        std::swap(poster, poster_);
    }
    // Calls still queued (deferred calls, dialogs of waiting threads) are
    // dropped here; frontend.cpp then releases their waiters.
    delete poster;
    renderer_.reset();
    ownedApp_.reset();
    if (gBridged) {
        qInstallMessageHandler(gPreviousHandler);  // null puts Qt's own back
        gBridged = false;
    }
}

QtFrontEnd* QtFrontEnd::instance() {
    return gInstance.load();
}

int QtFrontEnd::run() {
    // A quit that came before the loop ends this run at once and is used up.
    const unsigned requested = quitSeq_.load();
    if (requested > handledSeq_) {
        handledSeq_ = requested;
        return quitCode_.load();
    }
    running_ = true;
    const int code = QApplication::exec();
    running_ = false;
    return code;
}

void QtFrontEnd::quit(int code) {
    quitCode_ = code;
    const unsigned seq = ++quitSeq_;
    // A request that run() has already used up is not applied again to a
    // later loop.
    enqueue([this, seq, code] {
        if (running_ && seq > handledSeq_) {
            handledSeq_ = seq;
            QCoreApplication::exit(code);
        }
    });
}

void QtFrontEnd::post(std::function<void()> fn) {
    enqueue(std::move(fn));
}

bool QtFrontEnd::runFor(int milliseconds, const std::function<bool()>& done) {
    // A nested loop that holds back the operator's input, as a modal dialog
    // would; `done` is re-read every few milliseconds, since a worker may
    // change what it looks at without posting anything.
    QElapsedTimer elapsed;
    elapsed.start();
    bool held = done && done();
    if (held || milliseconds <= 0) return held;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        held = done && done();
        if (held || elapsed.elapsed() >= milliseconds) loop.quit();
    });
    tick.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return held;
}

bool QtFrontEnd::enqueue(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(posterMutex_);
    // Without the poster, fn is dropped here, which releases any waiter.
    if (!poster_) return false;
    return QMetaObject::invokeMethod(poster_, std::move(fn), Qt::QueuedConnection);
}

// Dialogs live on the heap under a guard: the window they sit on may be
// discarded (and deleted, with its children) while their loop runs.

void QtFrontEnd::message(const std::string& title, const std::string& text) {
    QPointer<QMessageBox> box = new QMessageBox(renderer_->dialogParent());
    box->setWindowTitle(windowTitleText(title));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    delete box.data();
}

void QtFrontEnd::messageWithDetail(const std::string& title, const std::string& text,
                                   const std::string& detail) {
    QPointer<QMessageBox> box = new QMessageBox(renderer_->dialogParent());
    box->setWindowTitle(windowTitleText(title));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setDetailedText(QString::fromStdString(detail));
    box->setIcon(QMessageBox::Warning);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    delete box.data();
}

int QtFrontEnd::confirm(const std::string& title, const std::string& text) {
    QPointer<QMessageBox> box = new QMessageBox(renderer_->dialogParent());
    box->setWindowTitle(windowTitleText(title));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setIcon(QMessageBox::Question);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    if (!box) return 0;
    const int answer = box->clickedButton() == box->button(QMessageBox::Yes) ? 1 : 0;
    delete box.data();
    return answer;
}

int QtFrontEnd::prompt(const std::string& title, const std::string& text, int maxLength,
                       std::string& response) {
    QPointer<QInputDialog> dialog = new QInputDialog(renderer_->dialogParent());
    dialog->setWindowTitle(windowTitleText(title));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setLabelText(QString::fromStdString(text));
    dialog->setWindowModality(Qt::ApplicationModal);
    plainTextLabels(dialog);
    if (maxLength > 0) {
        if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setMaxLength(maxLength);
    }
    const int result = dialog->exec();
    if (!dialog) return 0;
    const QString value = dialog->textValue();
    delete dialog.data();
    if (result != QDialog::Accepted) return 0;
    response = value.toStdString();
    return 1;
}

int QtFrontEnd::fileSelect(const FileDialogRequest& request, std::vector<std::string>& paths) {
    QPointer<QFileDialog> dialog =
        new QFileDialog(renderer_->dialogParent(), windowTitleText(request.title),
                        QString::fromStdString(request.directory));
    // Qt's own dialog: the same everywhere, and it needs no desktop portal.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    QString chosenType;
    const QStringList types = request.typeList.empty()
                                  ? QStringList{}
                                  : typeListFilters(request.typeList, request.filter, &chosenType);
    if (types.isEmpty()) {
        dialog->setNameFilters(fileDialogFilters(request.filter));
    } else {
        dialog->setNameFilters(types);
        dialog->selectNameFilter(chosenType);
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // The result says whether the file exists; the program decides.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog->setDefaultSuffix(defaultSuffix(request.filter));
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    if (!request.defaultName.empty())
        dialog->selectFile(QString::fromStdString(request.defaultName));
    const int result = dialog->exec();
    if (!dialog) return VAL_NO_FILE_SELECTED;
    const QStringList chosen = dialog->selectedFiles();
    delete dialog.data();
    if (result != QDialog::Accepted || chosen.isEmpty()) return VAL_NO_FILE_SELECTED;
    paths.clear();
    bool allExist = true;
    const QString suffix = request.save ? defaultSuffix(request.filter) : QString();
    for (QString f : chosen) {
        // Qt decides whether to add the suffix by looking the typed name up
        // relative to the working folder, not the dialog's: a folder named
        // "scan" there kept "scan" from becoming "scan.csv". Decided here
        // on the whole path instead.
        const QFileInfo info(f);
        if (!suffix.isEmpty() && !info.fileName().contains(QLatin1Char('.')) && !info.isDir())
            f += QLatin1Char('.') + suffix;
        paths.push_back(f.toStdString());
        allExist = allExist && QFileInfo::exists(f);
    }
    return allExist ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

void QtFrontEnd::beep() {
    QApplication::beep();
}

void QtFrontEnd::processPendingChanges() {
    renderer_->flush();
}

void QtFrontEnd::resync() {
    renderer_->resync();
}

QWidget* QtFrontEnd::panelWidget(int panel) const {
    return renderer_->panelWidget(panel);
}

QWidget* QtFrontEnd::ctrlWidget(int panel, int control) const {
    return renderer_->ctrlWidget(panel, control);
}

QLabel* QtFrontEnd::ctrlLabel(int panel, int control) const {
    return renderer_->ctrlLabel(panel, control);
}

QLabel* QtFrontEnd::ctrlDisplay(int panel, int control) const {
    return renderer_->ctrlDisplay(panel, control);
}

std::string displayProblem() {
    std::string platform;
    if (const char* p = std::getenv("QT_QPA_PLATFORM")) platform = p;
    platform = platform.substr(0, platform.find(':'));
    if (!platform.empty() && platform != "xcb") return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        // Qt would pick Wayland when there is a compositor.
        if (platform.empty() && std::getenv("WAYLAND_DISPLAY")) return {};
        return "there is no display (DISPLAY is not set)";
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool broken = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (broken) return std::string("cannot open the display \"") + display + "\"";
    return {};
}

int QtFrontEnd::savePicture(int panel, int control, const std::string& pngPath,
                            std::string& problem) {
    processPendingChanges();
    QWidget* w = ctrlWidget(panel, control);
    if (!w) {
        problem = "the control has no window";
        return -1;
    }
    QImage image;
    if (auto* view = qobject_cast<Graph3DView*>(w))
        image = view->renderImage(view->size());
    else
        image = w->grab().toImage();
    if (image.isNull()) {
        problem = "nothing is drawn yet (the graph is not shown)";
        return -1;
    }
    if (!image.save(QString::fromStdString(pngPath), "PNG")) {
        problem = "the file could not be written";
        return -1;
    }
    return 1;
}

bool grabPanel(int panel, const QString& pngPath) {
    QtFrontEnd* fe = QtFrontEnd::instance();
    if (!fe) return false;
    fe->processPendingChanges();
    QWidget* w = fe->panelWidget(panel);
    if (!w) return false;
    const QPixmap image = w->grab();
    if (image.isNull()) return false;
    return image.save(pngPath, "PNG");
}

}  // namespace hlc::ui
