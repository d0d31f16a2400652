// Saving the map: the grid as CSV (X across, Y down, values as shown) with
// its provenance sidecar, and the picture, which a front-end without windows
// cannot take.
#include "map/map_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/config.h"
#include "engine/handover.h"
#include "logging/log_file.h"
#include "logging/provenance.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "tests/engine/engine_test_support.h"
#include "tests/platform/util_test_support.h"

namespace {

namespace ui = hlc::ui;
using hlc::engine::testing::RecordingFrontEnd;
using hlc::platform::testing::TempDir;

std::string readAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class MapExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // The export dialogs keep their folder in the configuration file.
        hlc::common::setConfigDirectory(dir_.path());
        ui::resetModel();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        hlc::platform::markMainThread();
        fe_.reset();
        ui::setFrontEnd(&fe_);
        hlc::engine::resetModuleHandOver();
        hlc::map::installMap();
        panel_ = ui::LoadPanel(0, "Graph3DUI.uir", 1);
        ASSERT_GT(panel_, 0) << ui::lastError();
        ASSERT_EQ(Graph3D_BindPanel(&Grpah3DWorking, panel_), 1);
        // 2 X positions by 3 Y positions, Y fastest; an X position that is no
        // whole millimetre shows how a position is written.
        scan_ = dir_.file("beam.csv");
        std::ofstream(scan_) << "2,3\n0,0,10\n0,50,20\n0,100,40\n1250,0,5\n1250,50,80\n"
                                "1250,100,30\n";
        hlc::logging::LogWork.picked.set({scan_});
        ASSERT_EQ(Graph3D_ReadCSVFileD(&Grpah3DWorking), 1);
    }
    void TearDown() override {
        Graph3D_Close();
        hlc::logging::LogWork.picked.clear();
        ui::setFrontEnd(nullptr);
        hlc::common::setConfigDirectory("");
    }
    // A menu command, and the work it queued for the map's loader thread.
    void menu(const char* item) {
        Graph3D_LoadFromMenu(item);
        for (int k = 0; k < 2000 && !hlc::map::waitForLoad(5); ++k) fe_.runPosted();
        EXPECT_FALSE(hlc::map::loadRunning()) << item;
    }
    TempDir dir_;
    RecordingFrontEnd fe_;
    int panel_ = 0;
    std::string scan_;
};

TEST_F(MapExportTest, GridAsShownWithItsSidecar) {
    struct Case {
        const char* item;  // the normalisation before saving, or null
        const char* power;
        const char* csv;
        const char* normalisation;
    };
    const Case cases[] = {
        {nullptr, nullptr, "Y \\ X [mm],0,12.5\n0,10,5\n0.5,20,80\n1,40,30\n",
         "none (values as loaded)"},
        {"GR3D_NIRMUL1", nullptr, "Y \\ X [mm],0,12.5\n0,0.125,0.0625\n0.5,0.25,1\n1,0.5,0.375\n",
         "divided by the maximum"},
        {"GR3D_NIRMUL2", "40", "Y \\ X [mm],0,12.5\n0,5,2.5\n0.5,10,40\n1,20,15\n",
         "scaled to the entered power density"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.normalisation);
        menu("GR3D_ORGINAL");
        if (k.power) fe_.answerPromptWith(k.power);
        if (k.item) menu(k.item);
        const std::string out = dir_.file("grid.csv");
        fe_.answerFileDialogWith(dir_.file("grid"));  // ".csv" is added
        EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_SAVECSV"), -1);
        EXPECT_EQ(readAll(out), k.csv);
        const std::string sidecar = readAll(hlc::logging::sidecarPath(out));
        EXPECT_NE(sidecar.find(scan_), std::string::npos) << sidecar;
        EXPECT_NE(sidecar.find(k.normalisation), std::string::npos) << sidecar;
        EXPECT_NE(sidecar.find("\"100\""), std::string::npos) << sidecar;  // the divisor
        EXPECT_EQ(sidecar.find("power density at the centre") != std::string::npos,
                  k.power != nullptr)
            << sidecar;
        if (k.power) {
            EXPECT_NE(sidecar.find("\"40\""), std::string::npos) << sidecar;
        }
    }
    EXPECT_TRUE(fe_.messages().empty());
}

TEST_F(MapExportTest, WhatCannotBeSavedIsSaid) {
    // A folder in place of the file: the grid is not written.
    const std::string folder = dir_.file("folder.csv");
    std::filesystem::create_directory(folder);
    fe_.answerFileDialogWith(folder);
    Graph3D_LoadFromMenu("GR3D_SAVECSV");
    // Without windows there is no picture.
    fe_.answerFileDialogWith(dir_.file("map.png"));
    Graph3D_LoadFromMenu("GR3D_SAVEPIC");
    // No map loaded: nothing to save.
    Graph3D_Close();
    Graph3D_BindPanel(&Grpah3DWorking, panel_);
    fe_.answerFileDialogWith(dir_.file("none.csv"));
    Graph3D_LoadFromMenu("GR3D_SAVECSV");
    EXPECT_EQ(
        fe_.messages(),
        (std::vector<std::string>{
            "Grid not saved: " + folder + ": not a regular file",
            "Picture not saved: " + dir_.file("map.png") + ": no window to take a picture from",
            "Grid not saved: " + dir_.file("none.csv") + ": no map is loaded"}));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("none.csv")));
    // A cancelled dialog saves nothing and says nothing.
    fe_.answerFileDialogWith("");
    fe_.reset();
    EXPECT_EQ(Graph3D_LoadFromMenu("GR3D_SAVEPIC"), -1);
    EXPECT_TRUE(fe_.messages().empty());
}

}  // namespace
