// The scan's journal written and read back, and what is not a journal.
#include "scan/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "logging/provenance.h"

namespace hlc::scan {
namespace {

namespace fs = std::filesystem;

TEST(ScanJournal, WrittenAndReadBack) {
    const fs::path dir = fs::temp_directory_path() / ("hlc-journal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "scan.csv").string();
    Journal j;
    j.sizeX = 10;
    j.sizeY = 6;
    j.stepX = 0.1;  // not exact in binary: must come back equal
    j.stepY = 2.5;
    j.scanKind = 1;
    j.radiusOnly = 1;
    j.outsideValue = 1;
    j.secondValue = 1;
    j.debugMode = 1;
    j.state = "running";
    j.linesDone = 3;
    j.lines = 11;
    j.x = -286;
    j.y = 171;
    j.positionKnown = false;
    j.boot = currentBoot();
    EXPECT_FALSE(j.boot.empty());  // Linux names its boot
    ASSERT_TRUE(writeJournal(file, j));
    Journal back;
    ASSERT_TRUE(readJournal(file, &back));
    EXPECT_TRUE(sameSetUp(back, j));
    EXPECT_EQ(back.state, "running");
    EXPECT_EQ(back.linesDone, 3);
    EXPECT_EQ(back.lines, 11);
    EXPECT_EQ(back.x, -286);
    EXPECT_EQ(back.y, 171);
    EXPECT_FALSE(back.positionKnown);
    EXPECT_EQ(back.boot, j.boot);
    // The run's writer: the whole journal, then only the position in place.
    JournalWriter writer(file);
    j.linesDone = 4;
    ASSERT_TRUE(writer.write(j));
    ASSERT_TRUE(readJournal(file, &back));
    EXPECT_EQ(back.linesDone, 4);
    EXPECT_FALSE(back.positionKnown);
    const struct {
        int x, y;
        bool known;
    } positions[] = {{-1234567, 42, true}, {0, -9999999, false}, {286, 0, true}};
    for (const auto& p : positions) {
        j.x = p.x;
        j.y = p.y;
        j.positionKnown = p.known;
        j.linesDone = 9;  // not written in place
        ASSERT_TRUE(writer.writePosition(j));
        ASSERT_TRUE(readJournal(file, &back));
        EXPECT_EQ(back.x, p.x);
        EXPECT_EQ(back.y, p.y);
        EXPECT_EQ(back.positionKnown, p.known);
        EXPECT_EQ(back.linesDone, 4);
        EXPECT_EQ(back.boot, j.boot);
        EXPECT_TRUE(sameSetUp(back, j));
    }
    Journal other = j;
    other.stepY = 2.4;
    EXPECT_FALSE(sameSetUp(other, j));

    // Sidecars that are no scan's journal, or broken ones, are not read.
    const char* notJournals[] = {
        "",
        "{",
        "[]",
        "{\"settings\": {}}",
        "{\"settings\": {\"scan_state\": \"running\", \"scan_size_x\": \"ten\"}}",
        "{\"settings\": {\"scan_state\": 3}}"};
    for (const char* text : notJournals) {
        std::ofstream(logging::sidecarPath(file), std::ios::trunc) << text;
        Journal none;
        none.linesDone = -7;
        EXPECT_FALSE(readJournal(file, &none)) << text;
        EXPECT_EQ(none.linesDone, -7) << text;
    }
    fs::remove(logging::sidecarPath(file));
    EXPECT_FALSE(readJournal(file, &back));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hlc::scan
