// The simulated controller's vocabulary, its command parsing and the handler
// table later vocabularies extend.
#include "sim/controller_model.h"

#include <gtest/gtest.h>

namespace hlc::sim {
namespace {

TEST(ControllerCommand, Parsing) {
    struct Case {
        const char* line;
        bool ok;
        char letter;
        bool hasArguments;
        std::vector<long> values;
    } cases[] = {
        {"P:2048,0", true, 'P', true, {2048, 0}},
        {"V:0", true, 'V', true, {0}},
        {"I:", true, 'I', true, {}},
        {"D", true, 'D', false, {}},
        {"H:-5,x,7", true, 'H', true, {-5, 0, 7}},
        {"G:1,", true, 'G', true, {1, 0}},
        {"1abc", false, 0, false, {}},
        {"", false, 0, false, {}},
        {":0", false, 0, false, {}},
    };
    for (const auto& c : cases) {
        Command cmd;
        EXPECT_EQ(parseCommand(c.line, cmd), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(cmd.letter, c.letter) << c.line;
        EXPECT_EQ(cmd.hasArguments, c.hasArguments) << c.line;
        EXPECT_EQ(cmd.values, c.values) << c.line;
        EXPECT_EQ(cmd.text, c.line);
    }
}

TEST(ControllerModel, AnswersTheLinkVocabulary) {
    ControllerModel m(ControllerConfig{3, 6, 1, "2.1"});
    struct Case {
        const char* command;
        std::vector<std::string> replies;
    } cases[] = {
        {"V:0", {"V0_SIM-6_3_2.1\r"}},
        {"V:1", {"V16\r"}},
        {"V:3", {"V31\r"}},
        {"V:107", {"V:107\r"}},
        {"D\r", {"D00000,00250,00000,00000,00000\r"}},
        {"P:4095,100,9999", {"P:4095,100,9999\r"}},
        {"H", {"H100.00,2.44,100.00\r"}},  // a power above 0 lights its channel
        {"O:0", {"O:0\r"}},
        {"H", {"H0.00,0.00,0.00\r"}},  // all switched off
        {"O:1", {"O:1\r"}},
        {"H", {"H100.00,2.44,100.00\r"}},
        {"D", {"D00007,00250,04095,00100,04095\r"}},
        {"E:15", {"E:15\r"}},
        {"S:1,red,green", {"S:1,red,green\r"}},
        {"S:0", {"Sred,green,LED3\r"}},
        {"S:1,Blue", {"S:1,Blue\r"}},  // one name names every channel
        {"S:0", {"SBlue1,Blue2,Blue3\r"}},
        {"Z", {}},
        {"Q:0,1", {"Q:0,1\r"}},  // unknown letters are acknowledged by an echo
        {"3abc", {}},            // not a command
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(m.handle(c.command), c.replies) << c.command;
    EXPECT_EQ(m.exposure, 15);
    // The LED button off: a power line that lights a channel gets the
    // reminder, one that switches everything off does not.
    m.ledButtonOn = false;
    EXPECT_EQ(m.handle("P:0,10,0"), (std::vector<std::string>{"P:0,10,0\r", "BX\r"}));
    EXPECT_EQ(m.handle("P:0,0,0"), (std::vector<std::string>{"P:0,0,0\r"}));
    m.ledButtonOn = true;
    m.pendingErrors = {"LED1 open", "Overheat"};
    EXPECT_EQ(m.handle("Z"), (std::vector<std::string>{"ZLED1 open\r", "ZOverheat\r"}));
    EXPECT_TRUE(m.pendingErrors.empty());
}

TEST(ControllerModel, StatusFieldsSitAtFixedColumns) {
    ControllerModel m(ControllerConfig{4, 5, 1, "1.0"});
    m.powers = {1, 22, 333, 4095};
    m.switches = {1, 0, 1, 0};
    const std::string line = m.statusLine();
    const char* fields[] = {"00005", "00250", "00001", "00022", "00333", "04095"};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(line.substr(6 * n + 1, 5), fields[n]) << n;
    EXPECT_EQ(line.size(), 6u * 6);
}

// A controller still starting up leaves the first "V:0" lines unanswered,
// and only those: other inquiries are answered meanwhile.
TEST(ControllerModel, SlowHandshakeLeavesTheFirstHellosUnanswered) {
    ControllerConfig config;
    config.slowHandshake = 2;
    ControllerModel m(config);
    EXPECT_TRUE(m.handle("V:0").empty());
    EXPECT_EQ(m.handle("V:1"), std::vector<std::string>{"V15\r"});
    EXPECT_TRUE(m.handle("V:0").empty());
    EXPECT_EQ(m.handle("V:0"), std::vector<std::string>{"V0_SIM-5_4_1.0\r"});
    EXPECT_EQ(m.handle("V:0"), std::vector<std::string>{"V0_SIM-5_4_1.0\r"});
}

TEST(ControllerModel, HandlerTableCanBeExtended) {
    ControllerModel m;
    m.setHandler('W', [](ControllerModel&, const Command& c, std::vector<std::string>& out) {
        out.push_back("W" + std::to_string(c.values.empty() ? -1 : c.values[0] * 2));
    });
    EXPECT_EQ(m.handle("W:21"), std::vector<std::string>{"W42\r"});
    m.setHandler('V', [](ControllerModel&, const Command&, std::vector<std::string>& out) {
        out.push_back("Nnew_id_8");
    });
    EXPECT_EQ(m.handle("V:0"), std::vector<std::string>{"Nnew_id_8\r"});
    m.setDefaultHandler(nullptr);
    EXPECT_TRUE(m.handle("Q:1").empty());
}

}  // namespace
}  // namespace hlc::sim

namespace hlc::sim {
namespace {

// The configuration, hardware and calibration pages' commands.
TEST(ControllerModel, AnswersTheConfigurationPages) {
    ControllerConfig config{3, 6, 1, "2.1"};
    config.photoSensor = 1;
    config.comPort = 4;
    config.calibrationMs = 1500;
    ControllerModel m(config);
    struct Case {
        const char* command;
        std::vector<std::string> replies;
        std::size_t delayed;
    } cases[] = {
        {"V:2", {"V21\r", "fCOM4\r"}, 0},
        {"V:1", {"V16\r"}, 0},  // the other "V" questions are unchanged
        {"V:2,5", {"V:2,5\r"}, 0},
        {"C", {"C3\r"}, 0},
        {"C:1", {"C:1\r"}, 0},
        {"K:1,7,2", {"K:1,7,2\r"}, 0},
        {"K:1,7,1", {"K:1,7,1\r"}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.handle(c.command), c.replies) << c.command;
        const auto later = m.takeDelayed();
        ASSERT_EQ(later.size(), c.delayed) << c.command;
        if (c.delayed) {
            EXPECT_EQ(later[0].line, "B21");
            EXPECT_EQ(later[0].delayMs, 1500);
        }
    }
    ControllerModel unknownPort(ControllerConfig{});
    EXPECT_EQ(unknownPort.handle("V:2"), (std::vector<std::string>{"V20\r"}));
}

// What the About Hardware and Hardware Status pages ask, answered in the
// form their displays take ("V<n>..." keyed, "VXB," and "d101,a,b," marked,
// "Y1" marked, "S" from character 1); the status poll stays as it was.
TEST(ControllerModel, AnswersTheHardwarePages) {
    ControllerModel m(ControllerConfig{3, 6, 1, "2.1"});
    m.temperatureTenths = 318;
    m.powers = {2048, 100, 0};
    m.switches = {1, 0, 0};
    struct Case {
        const char* command;
        std::vector<std::string> replies;
    } cases[] = {
        {"S:2", {"S450,530,625\r"}},
        {"S:0", {"SLED1,LED2,LED3\r"}},  // the labels as before
        {"V:102,0", {"V2,LED1: 450 nm, order 1\r"}},
        {"V:102,2", {"V2,LED3: 625 nm, order 1\r"}},
        {"V:102,3", {"V2,LED4: none\r"}},  // beyond the channels
        {"V:103", {"V31\r"}},
        {"V:104", {"VXB,DAC0=2048 DAC1=0 DAC2=0\r"}},  // a channel switched off is 0
        {"V:105", {"V531\r"}},
        {"Y:0,1", {"Y11,0\r"}},
        {"Y:0,2", {"Y:0,2\r"}},
        {"D:0,101,0,0", {"d101,0,0,1\r"}},
        {"D:0,101,0,2", {"d101,0,2,1\r"}},
        {"D:0,101,1,0", {"d101,1,0,0\r"}},
        {"D", {"D00001,00318,02048,00100,00000\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(m.handle(c.command), c.replies) << c.command;
    // More than four channels: the board has its expander.
    ControllerModel eight(ControllerConfig{8, 5, 1, "1.0"});
    EXPECT_EQ(eight.handle("Y:0,1"), std::vector<std::string>{"Y11,1\r"});
    ControllerModel none(ControllerConfig{0, 5, 1, "1.0"});
    EXPECT_EQ(none.handle("V:104"), std::vector<std::string>{"VXB,no DAC\r"});
    EXPECT_EQ(none.handle("S:2"), std::vector<std::string>{"S\r"});
}

}  // namespace
}  // namespace hlc::sim
