// hlc-panel-shots: renders panel files with the Qt front-end and writes one
// PNG per panel, so the panels can be looked at without running a product.
//   hlc-panel-shots OUT_DIR [FILE.uir ...]   (all files when none is named)
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/qt_frontend.h"
#include "platform/ui.h"

namespace {

int noCallback(int, int, int, void*, int, int) {
    return 0;
}

// Lets the window settle (layout, fonts) before it is grabbed.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: hlc-panel-shots OUT_DIR [FILE.uir ...]\n");
        return argc < 2 ? 2 : 0;
    }
    hlc::ui::QtFrontEnd fe(argc, argv);
    hlc::ui::setFrontEnd(&fe);
    hlc::ui::registerCallbackName("ExitCallBak", &noCallback);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) files.push_back(argv[i]);
    if (files.empty()) {
        for (const auto& e : std::filesystem::directory_iterator(hlc::ui::panelsDirectory()))
            if (e.path().extension() == ".json" && e.path().filename() != "panel.schema.json")
                files.push_back(e.path().stem().string() + ".uir");
        std::sort(files.begin(), files.end());
    }
    int failures = 0;
    for (const auto& file : files) {
        const QString base = QFileInfo(QString::fromStdString(file)).completeBaseName();
        int shown = 0;
        for (int resource = 1;; ++resource) {
            int panel = hlc::ui::LoadPanel(0, file, resource);
            if (panel == hlc::ui::UIE_ResourceNotFound) break;
            if (panel < 0) {
                std::fprintf(stderr, "%s\n", hlc::ui::lastError().c_str());
                ++failures;
                break;
            }
            // The file's menu bar is shown on its first panel.
            if (resource == 1) hlc::ui::LoadMenuBar(panel, file, 1);
            hlc::ui::DisplayPanel(panel);
            settle();
            const QString png =
                out + "/" + base + (resource > 1 ? "_" + QString::number(resource) : "") + ".png";
            if (!hlc::ui::grabPanel(panel, png)) {
                std::fprintf(stderr, "%s: could not write %s\n", file.c_str(), qPrintable(png));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(png));
            }
            hlc::ui::DiscardPanel(panel);
            ++shown;
        }
        if (shown == 0 && failures == 0) {
            // A file with only a menu bar: show the bar on an empty window.
            int panel = hlc::ui::NewPanel(0, file, 0, 0, 60, 480);
            if (hlc::ui::LoadMenuBar(panel, file, 1) >= 0) {
                hlc::ui::DisplayPanel(panel);
                settle();
                const QString png = out + "/" + base + ".png";
                if (hlc::ui::grabPanel(panel, png))
                    std::printf("%s\n", qPrintable(png));
                else
                    ++failures;
            } else {
                std::fprintf(stderr, "%s\n", hlc::ui::lastError().c_str());
                ++failures;
            }
            hlc::ui::DiscardPanel(panel);
        }
    }
    settle();
    hlc::ui::setFrontEnd(nullptr);
    return failures == 0 ? 0 : 1;
}
