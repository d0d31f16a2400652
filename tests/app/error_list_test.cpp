// The error list on the shipped panel files: messages collected (status
// blue), shown in "ErrorDialog.uir" or in the open page's "ERR_LIST", then
// released (status green); growth, concurrent adds and the link's hooks.
#include "app/error_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pages.h"
#include "engine/main_work.h"
#include "link/handover.h"
#include "link/port_combo.h"
#include "link/port_status.h"
#include "link/port_work.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/ui.h"

using namespace hlc;

namespace {

struct Item {
    std::string label;
    double value = -1;
    bool operator==(const Item&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Item& i) {
    return o << "{\"" << i.label << "\", " << i.value << "}";
}

std::vector<Item> listItems(int panel, int control) {
    int n = 0;
    EXPECT_EQ(ui::GetNumListItems(panel, control, n), 0);
    std::vector<Item> items(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ui::GetLabelFromIndex(panel, control, i, items[static_cast<std::size_t>(i)].label);
        ui::GetValueFromIndex(panel, control, i, items[static_cast<std::size_t>(i)].value);
    }
    return items;
}

// The port panel's file names a callback for its exit button; the tests never
// press it.
int noExit(int, int, int, void*, int, int) {
    return 0;
}

// A local time of day, today: the arrival time the tests' clock gives.
double localTime(int hour, int minute, int second) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t)) + 0.75;  // a fraction never rounds up
}

std::atomic<double> gArrival{0};

// The dialog's items for messages that arrived at 14:03:12 (the fixture's
// clock).
std::vector<Item> numbered(const std::vector<std::string>& messages) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < messages.size(); ++i)
        items.push_back({"14:03:12  " + messages[i], static_cast<double>(i)});
    return items;
}

class ErrorList : public ::testing::Test {
protected:
    void SetUp() override {
        ui::resetModel();
        ui::setPanelsDirectory(std::string(HLC_BINARY_DIR) + "/panels");
        link::resetHandOver();
        link::resetPortCombo();
        MainWorking_INIT_POINTERS();
        MenuStruct_INIT_POINTERS();
        ERROR_INIT(&ErrorNet);
        gArrival.store(localTime(14, 3, 12));
        hlc::platform::clock::install({.now = [] { return gArrival.load(); }});
        mainPanel = ui::NewPanel(0, "main", 0, 0, 600, 900);
        ASSERT_GT(mainPanel, 0);
        MenuWorking.mainPanel = mainPanel;
        MainWork.main.panel = mainPanel;
        // The port panel as the selector attaches it; the status colours go there.
        ui::registerCallbackName("ExitCallBak", &noExit);
        portPanel = ui::LoadPanel(mainPanel, link::kPortPanelFile, 1);
        ASSERT_GT(portPanel, 0) << ui::lastError();
        PortComboWork.portPanel = portPanel;
        PortComboWork.statusText = ui::ctrlFromName(portPanel, "CONNECT_STATUS");
        PortComboWork.portList = ui::ctrlFromName(portPanel, "PORTCOMBO");
        ASSERT_GT(PortComboWork.statusText, 0);
        ASSERT_GT(PortComboWork.portList, 0);
        connect();
    }
    // A port open and its controller identified, as far as the status knows.
    void connect() {
        PortWork.port.store(kPort);
        PortCombo_SetColorPort(&PortComboWork, link::kColorGreen, 0);
    }
    void TearDown() override {
        ui::setObserver(nullptr);
        PortWork.port.store(-1);
        ERROR_INIT(&ErrorNet);
        hlc::platform::clock::install({});
        MainWorking_INIT_POINTERS();
        link::resetHandOver();
        link::resetPortCombo();
        ui::resetModel();
        ui::setPanelsDirectory("");
    }
    // The colour the status was asked for, told by the tint drawn for it
    // (any other background as it stands).
    int statusColour() {
        int v = -12345;
        ui::GetCtrlAttribute(portPanel, PortComboWork.statusText, ui::Attr::BackColor, v);
        for (const link::StatusStyle& s : link::kStatusStyles)
            if (s.background >= 0 && s.background == v) return s.request;
        return v;
    }
    std::string statusText() { return ui::valueText(portPanel, PortComboWork.statusText); }
    // The error dialog's list of the open page (fails the test when the open
    // page is not the error dialog).
    std::vector<Item> dialogItems() {
        const int page = MenuStruct_OpenPage();
        EXPECT_GT(page, 0);
        EXPECT_EQ(ui::panelFileName(page), app::kErrorDialogFile);
        return listItems(page, ui::ctrlFromName(page, app::kErrorListControl));
    }
    void closePage() {
        const int page = MenuStruct_OpenPage();
        ASSERT_GT(page, 0);
        ui::userClosePanel(page);
        ASSERT_EQ(MenuStruct_OpenPage(), 0);
    }
    void expectEmptyWithoutStorage() {
        EXPECT_EQ(ErrorNet.count, 0);
        EXPECT_EQ(ErrorNet.capacity, 0);
        EXPECT_EQ(ErrorNet.items, nullptr);
    }

    static constexpr int kPort = 7;
    int mainPanel = 0;
    int portPanel = 0;
};

TEST_F(ErrorList, ShowListsTheMessagesInArrivalOrderThenEmptiesTheList) {
    const std::vector<std::string> messages = {"Overheat on channel 3", "Fan stopped",
                                               "500,2-Read=7;Write=7\r\n"};
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(Error_AddError(&ErrorNet, messages[i].c_str()), static_cast<int>(i));
    EXPECT_EQ(statusColour(), link::kColorBlue);
    EXPECT_EQ(statusText(), "3 controller messages \u2014 press F11");
    ASSERT_EQ(ErrorNet.count, 3);
    // The list holds copies, not the caller's buffers.
    EXPECT_NE(ErrorNet.items[0], messages[0].c_str());

    EXPECT_EQ(Error_ShowDialog(&ErrorNet), 3);
    const int page = MenuStruct_OpenPage();
    ASSERT_GT(page, 0);
    int parent = -1;
    ui::GetPanelAttribute(page, ui::Attr::PanelParent, parent);
    EXPECT_EQ(parent, 0);  // a window of its own
    // The ring's fault keeps its text, line end included, and says what it
    // means on the line after it.
    EXPECT_EQ(dialogItems(),
              numbered({"Overheat on channel 3", "Fan stopped",
                        "500,2-Read=7;Write=7\r\n\u2014 receive buffer fault: a line too long to "
                        "read; unread lines dropped"}));
    expectEmptyWithoutStorage();
    EXPECT_EQ(statusColour(), link::kColorGreen);
    EXPECT_EQ(statusText(), link::kStatusConnected);

    // Shown once: the next showing has nothing.
    closePage();
    EXPECT_EQ(Error_ShowDialog(&ErrorNet), 0);
    EXPECT_EQ(dialogItems(), std::vector<Item>{});
}

TEST_F(ErrorList, ShowWithNoMessagesOpensAnEmptyDialogAndTurnsTheStatusGreen) {
    PortCombo_SetColorPort(&PortComboWork, link::kColorBlue, 0);
    ASSERT_EQ(statusColour(), link::kColorBlue);
    EXPECT_EQ(Error_ShowDialog(&ErrorNet), 0);
    EXPECT_EQ(dialogItems(), std::vector<Item>{});
    EXPECT_EQ(statusColour(), link::kColorGreen);
    EXPECT_EQ(statusText(), link::kStatusConnected);
    expectEmptyWithoutStorage();
}

// Another page is open: the loader drops the dialog and the messages go to
// that page's "ERR_LIST". A page without one keeps them in the list for the
// next showing (issue 13, fault 3: they used to be thrown away unseen).
TEST_F(ErrorList, ShowWhileAPageIsOpenUsesThatPageOrKeepsTheMessages) {
    struct Case {
        const char* page;
        std::vector<std::string> before;  // shown into it when it opened
        std::vector<Item> expected;       // its "ERR_LIST" afterwards; none: kept
    };
    const std::vector<Case> cases = {
        {"AboutSoft.uir", {}, {}},
        {app::kErrorDialogFile,
         {"first"},
         {{"14:03:12  first", 0}, {"14:03:12  second", 0}, {"14:03:12  third", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        for (const std::string& m : c.before) Error_AddError(&ErrorNet, m.c_str());
        if (std::string(c.page) == app::kErrorDialogFile)
            ASSERT_EQ(Error_ShowDialog(&ErrorNet), static_cast<int>(c.before.size()));
        else
            ASSERT_EQ(MenuStruct_LoadUIDialog(&MenuWorking, c.page, app::kPageTopLevel), 1);
        const int page = MenuStruct_OpenPage();
        ASSERT_GT(page, 0);
        const auto panelsBefore = ui::allPanels();

        // Messages that arrive while a page is open wait in the list.
        Error_AddError(&ErrorNet, "second");
        Error_AddError(&ErrorNet, "third");
        EXPECT_EQ(ErrorNet.count, 2);
        EXPECT_EQ(statusColour(), link::kColorBlue);

        const bool hasList = !c.expected.empty();
        EXPECT_EQ(Error_ShowDialog(&ErrorNet), hasList ? 2 : 0);
        EXPECT_EQ(MenuStruct_OpenPage(), page);
        EXPECT_EQ(ui::allPanels(), panelsBefore);  // no dialog of its own
        const int box = ui::ctrlFromName(page, app::kErrorListControl);
        if (hasList) {
            EXPECT_EQ(listItems(page, box), c.expected);
            expectEmptyWithoutStorage();
            EXPECT_EQ(statusColour(), link::kColorGreen);
            closePage();
            continue;
        }
        EXPECT_LE(box, 0);
        EXPECT_EQ(ErrorNet.count, 2);
        EXPECT_EQ(statusColour(), link::kColorBlue);
        // Once the page is closed, the next showing has them all.
        closePage();
        EXPECT_EQ(Error_ShowDialog(&ErrorNet), 2);
        EXPECT_EQ(dialogItems(), numbered({"second", "third"}));
        expectEmptyWithoutStorage();
        EXPECT_EQ(statusColour(), link::kColorGreen);
        closePage();
    }
}

// Adding or showing messages never says "Connected" for a port that is not:
// no port yet, a failed port, a port open but not yet identified, a port that
// went away after it was connected (issue 13, fault 2).
TEST_F(ErrorList, MessagesNeverClaimAConnection) {
    struct Case {
        const char* state;
        int port;      // PortWork's port
        int colour;    // the status colour set before; -1 none since start
        int expected;  // the status colour afterwards; -1 the initial one
    };
    // Whatever the status showed before any colour was set.
    const int initial = 0x808080;
    const std::string initialText = "Select a port";
    for (const Case& c :
         {Case{"no port opened", -1, -1, -1},
          Case{"fail connect", -1, link::kColorRed, link::kColorRed},
          Case{"open, not identified", kPort, -1, -1},
          Case{"open after a failure", kPort, link::kColorRed, link::kColorRed},
          Case{"gone after connecting", -1, link::kColorGreen, link::kColorGreen}}) {
        SCOPED_TRACE(c.state);
        link::resetPortCombo();
        PortComboWork.portPanel = portPanel;
        PortComboWork.statusText = ui::ctrlFromName(portPanel, "CONNECT_STATUS");
        PortComboWork.portList = ui::ctrlFromName(portPanel, "PORTCOMBO");
        ui::SetCtrlAttribute(portPanel, PortComboWork.statusText, ui::Attr::BackColor, initial);
        ui::SetCtrlVal(portPanel, PortComboWork.statusText, initialText);
        PortWork.port.store(c.port);
        if (c.colour >= 0) PortCombo_SetColorPort(&PortComboWork, c.colour, 0);
        const std::string textBefore = statusText();
        const int expected = c.expected >= 0 ? c.expected : initial;

        Error_AddError(&ErrorNet, "Overheat");
        EXPECT_EQ(statusColour(), expected);
        EXPECT_EQ(statusText(), textBefore);
        EXPECT_EQ(Error_ShowDialog(&ErrorNet), 1);
        EXPECT_EQ(statusColour(), expected);
        EXPECT_EQ(statusText(), textBefore);
        closePage();
    }
    // Once identified, the same port shows messages waiting in blue.
    connect();
    Error_AddError(&ErrorNet, "Overheat");
    EXPECT_EQ(statusColour(), link::kColorBlue);
    EXPECT_EQ(statusText(), "1 controller message \u2014 press F11");
}

// Each message carries the local time it arrived, not the time it is shown.
TEST_F(ErrorList, MessagesShowTheTimeTheyArrived) {
    gArrival.store(localTime(9, 5, 7));
    Error_AddError(&ErrorNet, "Fan stopped");
    gArrival.store(localTime(23, 59, 59));
    Error_AddError(&ErrorNet, "Overheat");
    gArrival.store(localTime(14, 3, 12));
    ASSERT_EQ(Error_ShowDialog(&ErrorNet), 2);
    EXPECT_EQ(dialogItems(),
              (std::vector<Item>{{"09:05:07  Fan stopped", 0}, {"23:59:59  Overheat", 1}}));
    closePage();
    // The system clock when none is set: the stamp falls in the test's time.
    hlc::platform::clock::install({});
    // The window is read from the clock the stamp comes from: time() reads the
    // kernel's coarse second, which can turn a few milliseconds early.
    const auto second = [] {
        return static_cast<std::time_t>(std::floor(hlc::platform::GetCurrentDateTime()));
    };
    const std::time_t before = second();
    Error_AddError(&ErrorNet, "Lamp open");
    const std::time_t after = second();
    ASSERT_EQ(Error_ShowDialog(&ErrorNet), 1);
    const std::vector<Item> items = dialogItems();
    ASSERT_EQ(items.size(), 1u);
    std::vector<std::string> allowed;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S  Lamp open", &local);
        allowed.push_back(stamp);
    }
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), items[0].label), allowed.end())
        << items[0].label;
}

TEST_F(ErrorList, ListStartsWithRoomForTwoAndGrowsByTenKeepingEveryMessage) {
    struct Case {
        int messages;
        int capacity;
    };
    for (const Case& c :
         {Case{1, 2}, Case{2, 2}, Case{3, 12}, Case{12, 12}, Case{13, 22}, Case{25, 32}}) {
        SCOPED_TRACE(c.messages);
        std::vector<std::string> sent;
        for (int i = 0; i < c.messages; ++i) {
            sent.push_back("message " + std::to_string(i));
            ASSERT_EQ(Error_AddError(&ErrorNet, sent.back().c_str()), i);
        }
        EXPECT_EQ(ErrorNet.count, c.messages);
        EXPECT_EQ(ErrorNet.capacity, c.capacity);
        for (int i = 0; i < c.messages; ++i)
            EXPECT_STREQ(ErrorNet.items[i], sent[static_cast<std::size_t>(i)].c_str());
        ASSERT_EQ(Error_ShowDialog(&ErrorNet), c.messages);
        EXPECT_EQ(dialogItems(), numbered(sent));
        expectEmptyWithoutStorage();
        closePage();
    }
}

TEST_F(ErrorList, InitReleasesTheMessagesAndNullArgumentsChangeNothing) {
    Error_AddError(&ErrorNet, "left over");
    Error_AddError(&ErrorNet, "");  // an empty message is still a message
    EXPECT_EQ(ErrorNet.count, 2);
    ERROR_INIT(&ErrorNet);
    expectEmptyWithoutStorage();

    PortCombo_SetColorPort(&PortComboWork, link::kColorRed, 0);
    ERROR_INIT(nullptr);
    EXPECT_EQ(Error_AddError(nullptr, "lost"), -1);
    EXPECT_EQ(Error_AddError(&ErrorNet, nullptr), -1);
    expectEmptyWithoutStorage();
    EXPECT_EQ(Error_ShowDialog(nullptr), -1);
    EXPECT_EQ(MenuStruct_OpenPage(), 0);
    EXPECT_EQ(statusColour(), link::kColorRed);
    EXPECT_EQ(statusText(), link::kStatusFailed);
}

// A message that arrives while the showing fills the list box is neither lost
// nor shown: it waits for the next showing, and the status stays blue.
TEST_F(ErrorList, MessageArrivingDuringTheShowingWaitsForTheNext) {
    Error_AddError(&ErrorNet, "before");
    std::atomic<bool> added{false};
    // The observer runs on the thread that filled the list box, with the model
    // unlocked: it adds as the reply thread would at that moment.
    ui::setObserver([&added](const ui::Change& change) {
        if (change.type == ui::Change::CtrlItems && !added.exchange(true))
            Error_AddError(&ErrorNet, "during");
    });
    EXPECT_EQ(Error_ShowDialog(&ErrorNet), 1);
    ui::setObserver(nullptr);
    ASSERT_TRUE(added.load());
    EXPECT_EQ(dialogItems(), numbered({"before"}));
    ASSERT_EQ(ErrorNet.count, 1);
    EXPECT_STREQ(ErrorNet.items[0], "during");
    EXPECT_EQ(statusColour(), link::kColorBlue);

    closePage();
    EXPECT_EQ(Error_ShowDialog(&ErrorNet), 1);
    EXPECT_EQ(dialogItems(), numbered({"during"}));
    EXPECT_EQ(statusColour(), link::kColorGreen);
}

// Reply threads add while the main thread shows and closes the dialog again
// and again: every message is shown exactly once, each thread's in order.
TEST_F(ErrorList, ConcurrentAddsAreEachShownOnce) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &go, &finished] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                const std::string m = std::to_string(t) + ":" + std::to_string(i);
                EXPECT_GE(Error_AddError(&ErrorNet, m.c_str()), 0);
                if (i % 16 == 0) std::this_thread::yield();
            }
            finished.fetch_add(1);
        });
    }

    std::vector<std::string> shown;
    int showings = 0;
    auto showOnce = [&] {
        const int taken = Error_ShowDialog(&ErrorNet);
        const std::vector<Item> items = dialogItems();
        EXPECT_EQ(static_cast<int>(items.size()), taken);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].value, static_cast<double>(i));
            shown.push_back(items[i].label);
        }
        closePage();
        ++showings;
    };
    go.store(true);
    while (finished.load() < kThreads) showOnce();
    for (std::thread& th : threads) th.join();
    showOnce();  // what came after the last showing
    EXPECT_GT(showings, 1);

    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::map<int, std::vector<int>> perThread;
    for (const std::string& stampedLabel : shown) {
        // "14:03:12  <thread>:<n>"
        ASSERT_EQ(stampedLabel.rfind("14:03:12  ", 0), 0u) << stampedLabel;
        const std::string s = stampedLabel.substr(std::string("14:03:12  ").size());
        const std::size_t colon = s.find(':');
        ASSERT_NE(colon, std::string::npos) << s;
        perThread[std::stoi(s.substr(0, colon))].push_back(std::stoi(s.substr(colon + 1)));
    }
    ASSERT_EQ(perThread.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [thread, numbers] : perThread) {
        SCOPED_TRACE(thread);
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i);
    }
    expectEmptyWithoutStorage();
    EXPECT_EQ(statusColour(), link::kColorGreen);
}

TEST_F(ErrorList, LinkHooksReachTheListOnceInstalled) {
    link::reportToErrorList("not collected");
    link::showErrorList();
    EXPECT_EQ(ErrorNet.count, 0);
    EXPECT_EQ(MenuStruct_OpenPage(), 0);

    app::installErrorList();
    link::reportToErrorList("500,1-Read=3;Write=3\r\n");
    link::reportToErrorList("Lamp open");
    EXPECT_EQ(ErrorNet.count, 2);
    EXPECT_EQ(statusColour(), link::kColorBlue);
    link::showErrorList();
    EXPECT_EQ(dialogItems(),
              numbered({"500,1-Read=3;Write=3\r\n\u2014 receive buffer fault: the end of a line "
                        "wrapping round the buffer was out of place; unread lines dropped",
                        "Lamp open"}));
    expectEmptyWithoutStorage();
    EXPECT_EQ(statusColour(), link::kColorGreen);
}

// The plain words beside a message: only the receive ring's fault lines have
// a known meaning; any other text, or a fault line that does not have the
// ring's form, gets none and is shown as it came.
TEST(ErrorListWords, ExplainsTheRingFaultsAndNothingElse) {
    const std::string dropped = "; unread lines dropped";
    struct Case {
        const char* message;
        std::string explanation;  // "" for none
    };
    const Case cases[] = {
        {"500,0-Read=3995;Write=6\r\n",
         "receive buffer fault: a line wrapping round the buffer's end was out of place" + dropped},
        {"500,1-Read=3;Write=3\r\n",
         "receive buffer fault: the end of a line wrapping round the buffer was out of place" +
             dropped},
        {"500,2-Read=7;Write=7", "receive buffer fault: a line too long to read" + dropped},
        {"500,3-Read=30;Write=60\r\n",
         "receive buffer fault: a line that did not start with a letter" + dropped},
        {"500,4-Read=30;Write=60\r\n", ""},  // no such kind
        {"500,3-Read=x;Write=60", ""},
        {"500,3-Read=30", ""},
        {"500,3Read=30;Write=60", ""},
        {"1500,3-Read=30;Write=60", ""},
        {"500,33-Read=30;Write=60", ""},
        {"over temperature", ""},
        {"E12", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(app::plainExplanation(c.message), c.explanation);
        // The label keeps the message whole and adds the words after it.
        const std::string label = app::errorListLabel("14:03:12  ", c.message);
        EXPECT_EQ(label.rfind(std::string("14:03:12  ") + c.message, 0), 0u) << label;
        if (c.explanation.empty()) {
            EXPECT_EQ(label, std::string("14:03:12  ") + c.message);
        } else {
            const bool lineEnd = std::string(c.message).back() == '\n';
            EXPECT_EQ(label, std::string("14:03:12  ") + c.message + (lineEnd ? "" : " ") +
                                 "\u2014 " + c.explanation);
        }
    }
}

}  // namespace
