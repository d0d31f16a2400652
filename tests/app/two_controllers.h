#pragma once
// The program on the ZQDRV-4X-USB panel with two simulated controllers on
// pseudo-terminals: COM1 (connected at start) and COM2, for the tests of what
// a port change or a lost link leaves behind.
#include <string>

#include "sim/pty_simulator.h"
#include "tests/app/program_fixture.h"

namespace hlc::app::testing {

class TwoControllerTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(first.start(&error)) << error;
        ASSERT_TRUE(second.start(&error)) << error;
        writeConfig("[Section]\nKey=ZQDRV-4X-USB.uir\nCOM_Port=1\n[PORTS]\nCOM1=" + first.path() +
                    "\nCOM2=" + second.path() + "\n");
    }
    void TearDown() override {
        first.stop();
        second.stop();
        ProgramTest::TearDown();
    }
    sim::PtySimulator first{sim::SimOptions{}};
    sim::PtySimulator second{sim::SimOptions{}};
};

}  // namespace hlc::app::testing
