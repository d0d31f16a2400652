// The real hlc executable, started as a user or a lab script starts it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

class HlcProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("hlc-proc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string slurp(const fs::path& p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    Result run(const std::string& args, const std::string& input = "") {
        std::ofstream(dir / "in.txt") << input;
        std::string cmd = std::string(HLC_BINARY_DIR) + "/hlc " + args + " <" +
                          (dir / "in.txt").string() + " >" + (dir / "out.txt").string() + " 2>" +
                          (dir / "err.txt").string();
        int raw = std::system(cmd.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir / "out.txt");
        r.err = slurp(dir / "err.txt");
        return r;
    }
    fs::path dir;
};

TEST_F(HlcProcess, ScriptListsTheFirstPanelsControlsAndQuits) {
    std::ofstream(dir / "list.txt") << "controls main\nquit\n";
    Result r = run("--script " + (dir / "list.txt").string() + " --config-dir " + dir.string());
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {"ctrl 1 TEXTMSG text_message string \"Configration Hardware\"",
                             "V_D_OUO_2 check_box int \"0\"", "V_S_IN2 string string \"2\"",
                             "SAVE_LOAD command_button", "PORTCOMBOUI decoration"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(HlcProcess, HeadlessReadsCommandsFromStandardInput) {
    std::ofstream(dir / "HLC_Config.ini") << "[Section]\r\nSoftwareName=Bench 3\r\n";
    Result r = run("--headless --config-dir " + dir.string(), "panels\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Bench 3 - "), std::string::npos) << r.out;
}

TEST_F(HlcProcess, HelpVersionAndBadOptions) {
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("hlc ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find("unknown"), std::string::npos) << version.out;
    Result bad = run("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option --frobnicate"), std::string::npos);
    Result missing = run("--script " + (dir / "nope.txt").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open the script"), std::string::npos);
}

TEST_F(HlcProcess, BrokenFirstPanelIsReportedAndTheProgramEnds) {
    fs::create_directories(dir / "panels");
    fs::copy_file(fs::path(HLC_BINARY_DIR) / "panels/panel.schema.json",
                  dir / "panels/panel.schema.json");
    std::ofstream(dir / "panels/GetProduct.json") << R"({"panels":[{"name":"PANEL","title":"t",
        "size":[10,10],"controls":[{"name":"X","kind":"dial","rect":[0,0,1,1]}]}]})";
    Result r = run("--headless --config-dir " + dir.string() + " --panels-dir " +
                   (dir / "panels").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("GetProduct.json: panel PANEL, control X"), std::string::npos) << r.err;
}

TEST_F(HlcProcess, CheckPanelsPassesOnTheShippedFolderAndNamesABrokenFile) {
    Result good = run("--check-panels");
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find(": 0 problems"), std::string::npos) << good.out;

    fs::create_directories(dir / "panels");
    for (const auto& e : fs::directory_iterator(fs::path(HLC_BINARY_DIR) / "panels"))
        if (e.path().extension() == ".json")
            fs::copy_file(e.path(), dir / "panels" / e.path().filename());
    std::ofstream(dir / "panels/Broken.json") << R"({"panels":[{"name":"PANEL","title":"t",
        "size":[100,100],"controls":[{"name":"V_S_IN0","kind":"string","value":3,
        "rect":[0,0,8,8]}]}]})";
    Result bad = run("--check-panels --panels-dir " + (dir / "panels").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("Broken.json: panel PANEL, control V_S_IN0"), std::string::npos)
        << bad.out;
}

}  // namespace
