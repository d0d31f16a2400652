// The naming grammar over every example and edge case it is known by: each
// row gives a name and everything binding reads from it, written compactly.
#include "engine/naming.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace hlc::engine {
namespace {

// Maps each BindRule to the label the expected strings use. Several labels differ from the
// enumerator: IniEntry prints "Ini", LogSwitch "Log", WheelPlace "Wheel" and ScriptMaximum
// "ScriptMax", so the table rows must be written with these labels.
const char* ruleName(BindRule r) {
    switch (r) {
        case BindRule::DebugOpt:
            return "DebugOpt";
        case BindRule::BrowseFile:
            return "BrowseFile";
        case BindRule::ExitPage:
            return "ExitPage";
        case BindRule::NtShowAgain:
            return "NtShowAgain";
        case BindRule::ExitDialog:
            return "ExitDialog";
        case BindRule::IniEntry:
            return "Ini";
        case BindRule::SetSoftName:
            return "SetSoftName";
        case BindRule::LogSwitch:
            return "Log";
        case BindRule::WriteCtrlHd:
            return "WriteCtrlHd";
        case BindRule::LedLeftPix:
            return "LedLeftPix";
        case BindRule::Time:
            return "Time";
        case BindRule::ComPower:
            return "ComPower";
        case BindRule::Resize:
            return "Resize";
        case BindRule::SaveAndReload2:
            return "SaveAndReload2";
        case BindRule::SaveAndReload:
            return "SaveAndReload";
        case BindRule::WheelPlace:
            return "Wheel";
        case BindRule::Strobe:
            return "Strobe";
        case BindRule::Graph:
            return "Graph";
        case BindRule::OneShot:
            return "OneShot";
        case BindRule::AllIn:
            return "AllIn";
        case BindRule::Scan:
            return "Scan";
        case BindRule::Spectrum:
            return "Spectrum";
        case BindRule::Graph3D:
            return "Graph3D";
        case BindRule::Inquiry:
            return "Inquiry";
        case BindRule::HardwareInfo:
            return "HardwareInfo";
        case BindRule::SetSend:
            return "SetSend";
        case BindRule::Command:
            return "Command";
        case BindRule::Output:
            return "Output";
        case BindRule::Script:
            return "Script";
        case BindRule::ScriptRun:
            return "ScriptRun";
        case BindRule::ScriptMaximum:
            return "ScriptMax";
        // Count only bounds the loop in describe and is never a rule a name can have, so it falls
        // through to the "?" fallback.
        case BindRule::Count:
            break;
    }
    return "?";
}

// A zero character is written as a backslash followed by 0, so an absent letter stays visible in
// the expected text. For example, "X_D_IN" has no kind character and prints "\0".
std::string ch(char c) {
    return c ? std::string(1, c) : std::string("\\0");
}

// Everything the classification says, in rule order, then the companion.
std::string describe(const NameClass& c) {
    std::string s;
    // Parts are joined with single spaces and the first part gets no leading blank. If nothing is
    // added, the result is the word "plain", which the test also checks against plain().
    auto add = [&](const std::string& t) { s += (s.empty() ? "" : " ") + t; };
    // Walks the rule indices from 0 up to Count, so parts appear in enum order, not in the order
    // the classifier found them. That is why "X_D_INQ_ONE" expects OneShot before Command.
    for (unsigned i = 0; i < static_cast<unsigned>(BindRule::Count); ++i) {
        const auto r = static_cast<BindRule>(i);
        if (!c.has(r)) continue;
        std::string t = ruleName(r);
        switch (r) {
            case BindRule::IniEntry:
                // Shows the parsed entry number, e.g. "__INI_12" prints Ini(12).
                t += "(" + std::to_string(c.iniEntry) + ")";
                break;
            case BindRule::LogSwitch:
                t += c.logWithoutTime ? "(notime)" : "";
                break;
            case BindRule::Graph:
                // Any placement other than SpectrumWindow or Window prints "(plain)". "GRAPH1" and
                // "TIME_GRAPH" both land there.
                t += c.graph == GraphPlace::SpectrumWindow ? "(spc)"
                     : c.graph == GraphPlace::Window       ? "(ui)"
                                                           : "(plain)";
                break;
            case BindRule::Graph3D:
                t += c.graph3DItself ? "(graph)" : "";
                break;
            case BindRule::OneShot:
                // flags() is printed as a number. Per the table, "E_D_ONE1" gives 3 and a bare
                // "ONE" gives 1.
                t += "(" + ch(c.oneShot.letter) + "," + std::to_string(c.oneShot.flags()) + ")";
                break;
            case BindRule::Inquiry:
                // enable() is printed as a signed number: "_AL1" rows expect -1 and "_AL0" rows
                // expect 0.
                t += "(" + ch(c.inquiry.letter) + "," + ch(c.inquiry.type) + ",enable" +
                     std::to_string(c.inquiry.enable()) + ")";
                break;
            case BindRule::Command: {
                const CommandControl& k = c.command;
                // The index is printed only when hasIndex is set, otherwise "own". A trailing "!"
                // marks an index out of range: 32 is flagged, and "99999999999" is clamped to
                // 2147483647 and flagged. A callback that is neither SetSend value prints "AllIN".
                t += "(" + ch(k.letter) + "," + ch(k.type) + "," + ch(k.kind) + "," +
                     (k.hasIndex ? std::to_string(k.index) : std::string("own")) +
                     (k.indexInRange ? "" : "!") + (k.onRequest ? ",req" : "") +
                     (k.bothSweeps ? ",both" : "") + ",wait" + std::to_string(k.waitMode) + "," +
                     (k.callback == CommandCallback::CallBackSetSend           ? "SetSend"
                      : k.callback == CommandCallback::CallBackSetSendNoChange ? "NoChange"
                                                                               : "AllIN") +
                     ")";
                break;
            }
            case BindRule::Output: {
                const OutputControl& o = c.output;
                t += "(" + ch(o.letter) + "," + ch(o.type) + ",";
                // For Marked, the marker follows "C=" only when markerFields is set. The R and M
                // option bits are tested independently, so both can appear.
                switch (o.rule) {
                    case FieldRule::Plain:
                        t += "plain";
                        break;
                    case FieldRule::Keyed:
                        t += "keyed";
                        break;
                    case FieldRule::Offset:
                        t += "offset";
                        break;
                    case FieldRule::Marked:
                        t += "marked";
                        if (o.markerFields) t += ",C=" + o.marker;
                        if (o.option & kOptionFieldR) t += ",R";
                        if (o.option & kOptionFieldM) t += ",M";
                        break;
                }
                // The index is -1 when the name carries none, as in "D_S_OUT" or "Y$S_C1".
                t += "," + std::to_string(o.index) + (o.debugText ? ",debug" : "") + ")";
                break;
            }
            case BindRule::Script:
                t += "(" + std::to_string(c.script.slot) + ")";
                break;
            case BindRule::ScriptRun:
            case BindRule::ScriptMaximum:
                // Only ScriptRun adds its value, so ScriptMax rows show just the slot and the
                // optional main-panel tag.
                t += "(" + std::to_string(c.scriptButton.slot) +
                     (r == BindRule::ScriptRun ? "," + std::to_string(c.scriptButton.value) : "") +
                     (c.scriptButton.mainPanel ? ",main" : "") + ")";
                break;
            default:
                break;
        }
        add(t);
    }
    // The companion is appended after every rule, so when there is one it always ends the string,
    // as in "AllIn Enable(Q,0)".
    const Companion& k = c.companion;
    switch (k.kind) {
        case CompanionKind::None:
            break;
        case CompanionKind::Enable:
            add("Enable(" + ch(k.letter) + "," + std::to_string(k.index) +
                (k.indexInRange ? "" : "!") + (k.requestsLetter ? ",req" : "") + ")");
            break;
        case CompanionKind::Trigger:
            add("Trigger(" + ch(k.letter) + ")");
            break;
        case CompanionKind::Scale:
            add("Scale(" + ch(k.letter) + "," + std::to_string(k.index) +
                (k.indexInRange ? "" : "!") + ")");
            break;
        case CompanionKind::OptionWord:
            add("OptionWord(" + ch(k.letter) + ")");
            break;
        case CompanionKind::Mirror:
            add("Mirror(" + k.referred + ")");
            break;
        case CompanionKind::RawText:
            add("RawText(" + k.referred + ")");
            break;
        case CompanionKind::ScriptConstant:
            // reciprocal chooses the label: "MAP1_" names expect Map1 and "MAP0_" names expect
            // Map0.
            add(std::string(k.reciprocal ? "Map1(" : "Map0(") + k.referred + ")");
            break;
    }
    return s.empty() ? "plain" : s;
}

// One table row: a name and the exact describe() text expected for it.
struct NameCase {
    const char* name;
    const char* expected;
};

// Makes gtest print only the name in parameter listings and failure messages, rather than the
// struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class Grammar : public ::testing::TestWithParam<NameCase> {};

// Each row checks four things: the full description, that the name is kept unchanged, that it is
// not truncated (every row is short), and that plain() agrees with the description being "plain".
TEST_P(Grammar, ClassifiesTheName) {
    const NameCase& c = GetParam();
    const NameClass k = classifyName(c.name);
    EXPECT_EQ(describe(k), c.expected);
    EXPECT_EQ(k.name, c.name);
    EXPECT_FALSE(k.truncated);
    EXPECT_EQ(k.plain(), std::string(c.expected) == "plain");
}

// clang-format off
const NameCase kCommandCases[] = {
    {"G_D_INQ_0", "Command(G,D,Q,0,req,wait0,SetSend)"},
    {"G_D_INQ_1", "Command(G,D,Q,1,req,wait0,SetSend)"},
    {"Q_F_IN0_0", "Command(Q,F,0,0,wait0,AllIN)"},
    {"Q_D_IN0_4", "Command(Q,D,0,4,wait0,AllIN)"},
    {"Z_D_INQ", "Command(Z,D,Q,own,req,wait0,SetSend)"},
    {"Z_S_INQ", "Command(Z,S,Q,own,req,wait0,SetSend)"},
    {"P_F_INW", "Command(P,F,W,own,req,wait1,SetSend)"},
    {"P_F_INW_1", "Command(P,F,W,1,req,wait1,SetSend)"},
    {"V_S_IN0", "Command(V,S,0,own,wait0,AllIN)"},
    {"V_S_IN2", "Command(V,S,2,own,wait0,AllIN)"},
    {"d_S_INN", "Command(d,S,N,own,req,wait0,NoChange)"},
    {"Y_S_INL", "Command(Y,S,L,own,both,wait0,AllIN)"},
    {"Y_S_INR", "Command(Y,S,R,own,wait1,AllIN)"},
    {"I_D_INR_2", "Command(I,D,R,2,wait1,AllIN)"},
    {"X_D_IN1_31", "Command(X,D,1,31,wait0,AllIN)"},
    {"X_D_IN1_32", "Command(X,D,1,32!,wait0,AllIN)"},      // above 31: ignored by binding
    {"X_D_IN1_99999999999", "Command(X,D,1,2147483647!,wait0,AllIN)"},
    {"X_D_INQ_", "Command(X,D,Q,own,req,wait0,SetSend)"},  // 8 characters: no index
    {"X_D_INQ_x", "Command(X,D,Q,0,req,wait0,SetSend)"},   // 9 characters, no digits
    {"X_D_IN", "Command(X,D,\\0,own,wait0,AllIN)"},        // no kind character
    {"A_IN_IN0_1", "plain"},                                // first "_IN" is at 1, not 3
    {"1_I_D_INR_0", "Enable(I,0,req)"},                     // "_IN" first at 5
};

// The letter is the first character and the type the third, e.g. "3_ALL_OUT" gives (3,A). A "$" in
// second place selects the marked rule, but "$$S_C1" stays plain because its first "$" is at 0.
// The marker text is cut to 19 characters: "ABCDEFGHIJKLMNOPQRSTU" (21 letters) becomes
// "ABCDEFGHIJKLMNOPQRS".
const NameCase kOutputCases[] = {
    {"D_S_OUT", "Output(D,S,plain,-1)"},
    {"D_S_OUT_0", "Output(D,S,plain,0)"},
    {"D_D_OUT_1", "Output(D,D,plain,1)"},
    {"Y_D_OUT_0", "Output(Y,D,plain,0)"},
    {"V_S_OUO_1", "Output(V,S,keyed,1)"},
    {"S_S_OU1_1", "Output(S,S,offset,1)"},
    {"X_S_OUO_OU1", "Output(X,S,offset,0)"},  // both: the offset rule wins
    {"3_ALL_OUT", "Output(3,A,plain,0,debug)"},
    {"V$S_OUT_CXB$_R0", "Output(V,S,marked,C=XB,,R,0)"},
    {"Y$D_C1_R2", "Output(Y,D,marked,C=1,R,2)"},
    {"Y$D_OUT_C1_R2", "Output(Y,D,marked,C=1,R,2)"},
    {"Y$S_C1_M0", "Output(Y,S,marked,C=1,M,0)"},
    {"d$D_C101$0$2$_R0", "Output(d,D,marked,C=101,0,2,,R,0)"},
    {"d$D_OUT_C101$0$0$_R0", "Output(d,D,marked,C=101,0,0,,R,0)"},
    {"Y$S_C1", "Output(Y,S,marked,C=1,-1)"},             // from the marker on
    {"Y$D_R2", "Output(Y,D,marked,R,2)"},                // no marker: receives nothing
    {"Y$S_C1_Q7_M3", "Output(Y,S,marked,C=1,M,3)"},      // unknown codes ignored
    {"Y$S_C1_R", "Output(Y,S,marked,C=1,R,0)"},          // no digit after the code
    {"Y$S_CABCDEFGHIJKLMNOPQRSTU_R1", "Output(Y,S,marked,C=ABCDEFGHIJKLMNOPQRS,R,1)"},
    {"Y$", "Output(Y,\\0,marked,-1)"},
    {"$$S_C1", "plain"},   // the first "$" is at 0
    {"$_", "plain"},
};

// An inquiry needs "_AL" at the same fixed place as a command's "_IN", so "X_AL1" stays plain.
// "Q_D_AL0_7_OUT" shows that one name can carry both an inquiry and an output.
const NameCase kInquiryCases[] = {
    {"H_D_AL1", "Inquiry(H,D,enable-1)"},
    {"R_D_AL1", "Inquiry(R,D,enable-1)"},
    {"Q_D_AL0_0", "Inquiry(Q,D,enable0)"},
    {"Q_D_AL0_7_OUT", "Inquiry(Q,D,enable0) Output(Q,D,plain,7)"},
    {"1_R_D_AL1", "Enable(R,0,req)"},  // "_AL1" at 6: a companion
    {"1_H_D_AL1", "Enable(H,0,req)"},
    {"1_Q_D_AL0_0", "Enable(Q,0,req)"},
    {"X_AL1", "plain"},  // "_AL1" at 1
};

// A leading digit and underscore selects a companion. "1_" sets the request flag and "2_" does
// not, the index comes from the tail, and 32 is flagged as out of range. "5O_3_ALL_OUT" has no
// such prefix, so it reads as an output with letter 5 and type "_", plus an option word for "3".
const NameCase kCompanionCases[] = {
    {"1_P_F_INW", "Enable(P,0,req)"},
    {"1_P_F_INW_3", "Enable(P,3,req)"},
    {"1_P_F_INW_32", "Enable(P,32!,req)"},
    {"2_Q_D_IN0_1", "Enable(Q,1)"},
    {"2_Q_D_IN0_2", "Enable(Q,2)"},
    {"1_", "Enable(\\0,0,req)"},
    {"2_ALL", "AllIn"},  // the master switch, never an enable companion
    {"X2_ALL", "AllIn"},
    {"2_Q_2_ALL", "AllIn Enable(Q,0)"},
    {"4_Q", "Trigger(Q)"},
    {"4_P", "Trigger(P)"},
    {"5_O_F_IN0_0", "Scale(O,0)"},
    {"5_O_F_IN0_5", "Scale(O,5)"},
    {"5_SCN_SCN", "Scale(S,0)"},  // begins with "5_", not "SCN_"
    {"5O_3_ALL_OUT", "Output(5,_,plain,0) OptionWord(3)"},
    {"6_P_D_INQ_0", "Mirror(P_D_INQ_0)"},
    {"9_STOPCOMAND", "RawText(STOPCOMAND)"},
    {"9_COMMANDSEND", "RawText(COMMANDSEND)"},
    {"MAP1_B_OTC_2", "Map1(B_OTC_2)"},
    {"MAP0_B_OTC_2", "Map0(B_OTC_2)"},
    {"3_X", "plain"},
};

// The slot is the single character after "B_OUD_", so "B_OUD_12" gives 1, "B_OUD_50" gives 5, and
// an empty tail gives -1. ScriptRun reads its value after the next underscore, and the value is 0
// when absent, as in "B_OTH_3".
const NameCase kScriptCases[] = {
    {"B_OUD_0", "Script(0)"},
    {"B_OUD_12", "Script(1)"},
    {"B_OUD_50", "Script(5)"},
    {"B_OUD_7", "Script(7)"},   // a slot kind ignores it; other kinds still use it
    {"B_OUD_", "Script(-1)"},
    {"B_OTH_5_1", "ScriptRun(5,1)"},
    {"B_OTH_5_0", "ScriptRun(5,0)"},
    {"B_OT0_5_0", "ScriptRun(5,0,main)"},
    {"B_OTH_3", "ScriptRun(3,0)"},
    {"B_OTH_2_12", "ScriptRun(2,12)"},
    {"B_OTC_2", "ScriptMax(2)"},
    {"B_O1C_4", "ScriptMax(4,main)"},
};

// Adding "1" after "ONE" changes the printed flags from 1 to 3. The ONE rule combines with a
// command on the same name.
const NameCase kOneShotCases[] = {
    {"G_S_ONE", "OneShot(G,1)"},
    {"J_D_ONE", "OneShot(J,1)"},
    {"E_D_ONE1", "OneShot(E,3)"},
    {"X_D_INQ_ONE", "OneShot(X,1) Command(X,D,Q,0,req,wait0,SetSend)"},
};

// Some reserved names must match exactly or only at the start: "TIME_GRAPH" is not Time, and
// "X_EXIT_PAGE" and "X__INI_1" are plain. A reserved match can end classification ("SPC_X_OUT" is
// only Spectrum), while "GRAPH_SPC_OUT" still goes on to an output with letter G and type A.
const NameCase kReservedCases[] = {
    {"DEBUG_OPT", "DebugOpt"},
    {"X_DEBUG_OPT_OUT", "DebugOpt"},  // ends: the output rule is never tried
    {"BROWSE_FILE", "BrowseFile"},
    {"BROWSE_FILE_OUT", "BrowseFile"},
    {"EXIT_PAGE", "ExitPage"},
    {"X_EXIT_PAGE", "plain"},
    {"NT_SHOW_AGAIN", "NtShowAgain"},
    {"EXIT_DIALOG", "ExitDialog"},
    {"__INI_1", "Ini(1)"},
    {"__INI_12", "Ini(12)"},
    {"X__INI_1", "plain"},  // "_INI_" first at 2
    {"SET_SOFTNAME", "SetSoftName"},
    {"LGFILD_1_2_0", "Log"},
    {"LGFILE_1_2", "Log(notime)"},
    {"LG_FILD_1_2_0", "plain"},
    {"LGFIL_OUT", "Log"},
    {"WRITE_CTRL_HD", "WriteCtrlHd"},
    {"WRITE_CTRL_HD_OUT", "WriteCtrlHd"},
    {"LED_LEFTPIX", "LedLeftPix"},
    {"TIME", "Time"},
    {"TIME_GRAPH", "Graph(plain)"},  // equals, not begins with
    {"COM_POWER", "ComPower"},
    {"RESIZE_V_920", "Resize"},
    {"SAVE2_LOAD", "SaveAndReload2"},
    {"SAVE_LOAD", "SaveAndReload"},
    {"WHELL_SPACE", "Wheel"},
    {"W1HELL_SPACE", "plain"},
    {"NSTROB", "Strobe"},
    {"GRAPHUI_0_1_3", "Graph(ui)"},
    {"GRAPH_SPC", "Graph(spc)"},
    {"GRAPH_SPC_OUT", "Graph(spc) Output(G,A,plain,0)"},
    {"GRAPH1", "Graph(plain)"},
    {"SCN_SCN", "Scan"},
    {"SPC_1", "Spectrum"},
    {"SPC_X_OUT", "Spectrum"},  // ends
    {"GR3D_GRPH", "Graph3D(graph)"},
    {"GR3D_GRPH_MAXZ", "Graph3D(graph)"},
    {"GR3D_SIZEX", "Graph3D"},
    {"HARDWARE_INFO", "HardwareInfo"},
    {"SET_SEND", "SetSend"},
    {"DECORATION", "plain"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Commands, Grammar, ::testing::ValuesIn(kCommandCases));
// Each table becomes its own instantiation prefix, so a failing row is reported under the table it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Outputs, Grammar, ::testing::ValuesIn(kOutputCases));
INSTANTIATE_TEST_SUITE_P(Inquiries, Grammar, ::testing::ValuesIn(kInquiryCases));
INSTANTIATE_TEST_SUITE_P(Companions, Grammar, ::testing::ValuesIn(kCompanionCases));
INSTANTIATE_TEST_SUITE_P(Scripts, Grammar, ::testing::ValuesIn(kScriptCases));
INSTANTIATE_TEST_SUITE_P(OneShots, Grammar, ::testing::ValuesIn(kOneShotCases));
INSTANTIATE_TEST_SUITE_P(Reserved, Grammar, ::testing::ValuesIn(kReservedCases));

// All four text tests are case sensitive. atPosition looks only at the first occurrence of the
// text. numberAt reads leading decimal digits at the offset and gives 0 when there are none, when
// a sign comes first, or when the offset is past the end.
TEST(NamingTests, FourTestsMatchCaseSensitively) {
    EXPECT_TRUE(beginsWith("SCN_X", "SCN_"));
    EXPECT_FALSE(beginsWith("scn_X", "SCN_"));
    EXPECT_FALSE(beginsWith("SC", "SCN_"));
    EXPECT_TRUE(contains("A_GRAPH_B", "GRAPH"));
    EXPECT_FALSE(contains("A_graph_B", "GRAPH"));
    EXPECT_TRUE(atPosition("G_D_INQ", "_IN", 3));
    EXPECT_FALSE(atPosition("A_IN_IN", "_IN", 4));  // first occurrence decides
    EXPECT_FALSE(atPosition("AB", "_IN", 3));
    EXPECT_TRUE(equals("TIME", "TIME"));
    EXPECT_FALSE(equals("TIMES", "TIME"));
    EXPECT_EQ(numberAt("X_D_IN0_17abc", 8), 17);
    EXPECT_EQ(numberAt("X_D_IN0_", 8), 0);
    EXPECT_EQ(numberAt("X_D_IN0_-3", 8), 0);
    EXPECT_EQ(numberAt("1", 5), 0);
}

TEST(NamingTests, BindingReadsOnlyTheFirst49Characters) {
    // The test name "X" + head + "_OUT" is kMaxNameLength + 3 characters long, and "_OUT" starts
    // at kMaxNameLength - 1. Truncating to kMaxNameLength therefore keeps only its underscore, so
    // no output is found.
    const std::string head(kMaxNameLength - 2, 'A');
    // "_OUT" would start at 47 and run past the 49th character.
    const NameClass cut = classifyName("X" + head + "_OUT");
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.name.size(), kMaxNameLength);
    EXPECT_FALSE(cut.has(BindRule::Output));
    EXPECT_TRUE(cut.plain());

    // This name is exactly kMaxNameLength characters long: the longest name kept whole, and its
    // "_OUT" is still found.
    const NameClass fits = classifyName(head.substr(0, kMaxNameLength - 4) + "_OUT");
    EXPECT_FALSE(fits.truncated);
    EXPECT_TRUE(fits.has(BindRule::Output));
}

TEST(NamingTests, RawTextSourceIsTheNameAtPosition2) {
    // True when the second argument is a nonempty prefix of the name from position 2 onwards.
    // "9_XSTOP" fails because that rest begins with X.
    EXPECT_TRUE(isRawTextSource("9_STOPCOMAND", "STOPCOMAND"));
    EXPECT_TRUE(isRawTextSource("9_STOPCOMAND", "STOP"));  // begins the rest
    EXPECT_FALSE(isRawTextSource("9_STOPCOMAND", "COMAND"));
    EXPECT_FALSE(isRawTextSource("9_STOPCOMAND", ""));
    EXPECT_FALSE(isRawTextSource("9_XSTOP", "STOP"));
}

}  // namespace
}  // namespace hlc::engine
