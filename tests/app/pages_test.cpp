// Pages and pop-ups on the shipped panel files: one page at a time, bound to
// the engine's page record, closed by its close box, its "EXIT_PAGE" control
// or from code; one pop-up bound into its own record and closed by its
// "EXIT_DIALOG" control.
#include "app/pages.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/handover.h"
#include "engine/main_work.h"
#include "platform/ui.h"

using namespace hlc;

namespace {

// Every test gets a fresh UI model reading the built panel files and one 600 by 900 main panel,
// which is bound into both the menu record and the engine's main record so that page parents can
// be checked against it.
class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        ui::resetModel();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        engine::resetModuleHandOver();
        // The engine's pop-up close hook is pointed at PoUpDialog_FreeOne, so a close that goes
        // through the hand-over runs the same function the pop-up's exit control runs.
        engine::installModuleHandOver(
            [](engine::ModuleHandOver& h) { h.popupClose = &PoUpDialog_FreeOne; });
        // Engine, menu and pop-up records are cleared before the main panel is made, so nothing
        // bound by an earlier test survives into this one.
        MainWorking_INIT_POINTERS();
        MenuStruct_INIT_POINTERS();
        INIT_PopUpDialog_PoUpStruct();
        mainPanel = ui::NewPanel(0, "main", 0, 0, 600, 900);
        MenuWorking.mainPanel = mainPanel;
        MainWork.main.panel = mainPanel;
    }
    void TearDown() override {
        MainWorking_INIT_POINTERS();
        INIT_PopUpDialog_PoUpStruct();
        engine::resetModuleHandOver();
        ui::resetModel();
        // The panels directory is emptied last so later suites do not load from this build folder.
        ui::setPanelsDirectory("");
    }
    // The parent starts at -1, so a read that writes nothing matches neither the main panel nor 0,
    // the top-level parent.
    int parentOf(int panel) {
        int parent = -1;
        ui::GetPanelAttribute(panel, ui::Attr::PanelParent, parent);
        return parent;
    }
    int mainPanel = 0;
};

TEST_F(Pages, PageOpensBoundAsChildOrTopLevel) {
    struct Case {
        const char* file;
        int mode;
        bool child;
    };
    // Mode 1 opens the page as a child of the main panel; mode 0 opens it top-level with parent 0.
    for (const Case& c : {Case{"ScanConfig.uir", 1, true}, Case{"HardwareInfo.uir", 0, false}}) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, c.file, c.mode), 1);
        const int page = MenuStruct_OpenPage();
        ASSERT_GT(page, 0);
        EXPECT_EQ(MainWork.page.panel, page);
        EXPECT_EQ(ui::panelFileName(page), c.file);
        EXPECT_EQ(parentOf(page), c.child ? mainPanel : 0);
        EXPECT_EQ(ui::panelForRole("page"), page);
        EXPECT_EQ(ui::GetActivePanel(), page);
        EXPECT_EQ(MainWork.page.changed.load(), 1);  // its lines go out with the next cycle
        // A close-box close must leave no page open and no groups or outputs in the engine's page
        // record.
        ui::userClosePanel(page);
        EXPECT_EQ(MenuStruct_OpenPage(), 0);
        EXPECT_FALSE(ui::panelExists(page));
        EXPECT_EQ(MainWork.page.groupCount + MainWork.page.outputCount, 0);
    }
}

TEST_F(Pages, SecondPageIsDroppedAndAFailedLoadChangesNothing) {
    ASSERT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "ScanConfig.uir", 1), 1);
    const int first = MenuStruct_OpenPage();
    // While a page is open, a second load returns 0 and the first page stays; the two panels are
    // the main panel and that page.
    EXPECT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "AboutSoft.uir", 0), 0);
    EXPECT_EQ(MenuStruct_OpenPage(), first);
    EXPECT_EQ(ui::allPanels().size(), 2u);
    ui::userClosePanel(first);

    // A missing file fails without opening anything, and a valid load right after it still
    // succeeds.
    EXPECT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "NoSuchPage.uir", 1), 0);
    EXPECT_EQ(MenuStruct_OpenPage(), 0);
    EXPECT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "AboutSoft.uir", 0), 1);
    EXPECT_GT(MenuStruct_OpenPage(), 0);
}

TEST_F(Pages, ExitPageControlAndCodeCloseThePage) {
    ASSERT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "HardwareInfo.uir", 0), 1);
    int page = MenuStruct_OpenPage();
    const int exit = ui::ctrlFromName(page, "EXIT_PAGE");
    // The page's "EXIT_PAGE" control is recorded in the menu record; a commit on it closes the
    // page.
    EXPECT_EQ(MenuWorking.page.exitControl, exit);
    ui::CallCtrlCallback(page, exit, ui::EVENT_COMMIT, 0, 0);
    EXPECT_EQ(MenuStruct_OpenPage(), 0);
    EXPECT_FALSE(ui::panelExists(page));

    ASSERT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "ScanFile.uir", 1), 1);
    page = MenuStruct_OpenPage();
    MenuStruct_GenerateButonClose();
    EXPECT_EQ(MenuStruct_OpenPage(), 0);
    EXPECT_FALSE(ui::panelExists(page));
    // A second close from code with no page open must leave the main panel untouched.
    MenuStruct_GenerateButonClose();  // nothing open: nothing happens
    EXPECT_TRUE(ui::panelExists(mainPanel));
}

TEST_F(Pages, PageTakesTheFocusBackUnlessExempt) {
    for (int exempt : {0, 1}) {
        SCOPED_TRACE(exempt);
        // With the exemption at 0, a page that loses focus takes it back; at 1 the main panel
        // keeps it.
        MenuWorking.focusExemption = exempt;
        ASSERT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, "ScanFile.uir", 1), 1);
        const int page = MenuStruct_OpenPage();
        ui::SetActivePanel(mainPanel);
        ui::userPanelLostFocus(page);
        EXPECT_EQ(ui::GetActivePanel(), exempt ? mainPanel : page);
        ui::userClosePanel(page);
    }
}

TEST_F(Pages, PopupIsBoundAndClosedByItsExitControl) {
    ASSERT_EQ(PoUpDialog_InitLoad("DialogLEDClose.uir", mainPanel), 1);
    const int popup = WorkDialog.panel;
    EXPECT_EQ(WorkDialog.inUse, 1);
    EXPECT_EQ(WorkDialog.record.panel, popup);
    EXPECT_EQ(ui::panelForRole("popup"), popup);
    // The second load fails only because the first pop-up is still in use.
    EXPECT_EQ(PoUpDialog_InitLoad("DialogLEDClose.uir", mainPanel), 0);  // one at a time

    // The "NT_SHOW_AGAIN" box writes the engine's dialog-suppressed flag.
    const int box = ui::ctrlFromName(popup, "NT_SHOW_AGAIN");
    // The box is set to 1 before the commit, and the engine flag must then read 1.
    ui::SetCtrlVal(popup, box, 1);
    ui::CallCtrlCallback(popup, box, ui::EVENT_COMMIT, 0, 0);
    EXPECT_EQ(MainWork.dialogSuppressed, 1);

    // A commit from another panel does not close it.
    PoUpDialog_FreeOne(mainPanel, 0, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(WorkDialog.inUse, 1);
    // The exit control frees the pop-up record and its "popup" role, after which a new load
    // succeeds.
    ui::CallCtrlCallback(popup, ui::ctrlFromName(popup, "EXIT_DIALOG"), ui::EVENT_COMMIT, 0, 0);
    EXPECT_EQ(WorkDialog.inUse, 0);
    EXPECT_FALSE(ui::panelExists(popup));
    EXPECT_EQ(ui::panelForRole("popup"), 0);
    EXPECT_EQ(PoUpDialog_InitLoad("DialogLEDClose.uir", mainPanel), 1);
}

}  // namespace
