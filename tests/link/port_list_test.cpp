// Port listing: the "PORTS" section, discovery in device folders the test
// builds, and the numbering rule's promise that a device keeps its number.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/link/link_test_support.h"

namespace fs = std::filesystem;

namespace hlc::link::testing {
namespace {

// Each test gets fresh device folders under the test directory, so discovery sees only the ports
// the test itself creates.
class PortList : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        roots.dev = dir.file("dev");
        roots.sysClassTty = dir.file("sys");
        // Creating the by-id folder and the sys folder up front means a test without USB links or
        // on-board ports still lists from existing, empty folders.
        fs::create_directories(roots.dev + "/serial/by-id");
        fs::create_directories(roots.sysClassTty);
    }
    // An empty regular file stands in for a device node; these tests only need the name to exist
    // under dev.
    void node(const std::string& name) { platform::testing::writeFile(roots.dev + "/" + name, ""); }
    // Writes `sys/<name>/type` with the number and a newline; passing `withNode` false leaves the
    // sysfs entry without a dev node.
    void onBoard(const std::string& name, int type, bool withNode = true) {
        fs::create_directories(roots.sysClassTty + "/" + name);
        platform::testing::writeFile(roots.sysClassTty + "/" + name + "/type",
                                     std::to_string(type) + "\n");
        if (withNode) node(name);
    }
    void byId(const std::string& link, const std::string& kernel) {
        // The relative target resolves from `dev/serial/by-id` back up to `dev/<kernel>`.
        fs::create_symlink("../../" + kernel, roots.dev + "/serial/by-id/" + link);
    }
    // Returns 0 when no entry has that path, and 0 is never a listed number.
    int numberOf(const std::vector<PortEntry>& list, const std::string& path) {
        for (const auto& p : list)
            if (p.path == path) return p.number;
        return 0;
    }
    std::vector<std::string> values(const std::vector<PortEntry>& list) {
        std::vector<std::string> v;
        for (const auto& p : list) v.push_back(p.value);
        return v;
    }
    DeviceRoots roots;
};

// Lowercase `com3` with spaces around `=` is still read as COM3. A second COM7, COM0, COMx, a bare
// `7` and an empty value all yield no entry.
TEST_F(PortList, ConfiguredEntriesComeFirstInFileOrder) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    std::string ini =
        "[PORTS]\n"
        "COM7=" +
        pty.path() +
        "\n"
        "com3 = " +
        dir.file("missing") +
        "\n"
        "COM7=/dev/other\n"  // a repeated number keeps its first entry
        "COM0=/dev/zero\n"
        "COMx=/dev/null\n"
        "7=/dev/null\n"
        "COM9=\n";
    platform::testing::writeFile(common::configFilePath(), ini);
    auto list = listSerialPorts(roots);
    ASSERT_EQ(values(list), (std::vector<std::string>{"COM7", "COM3"}));
    EXPECT_EQ(list[0].path, pty.path());
    EXPECT_TRUE(list[0].configured);
    EXPECT_TRUE(list[0].present);
    EXPECT_EQ(list[0].label, "COM7  " + pty.path());
    EXPECT_FALSE(list[1].present);
    // A configured path that does not exist is still listed, marked "(not present)" in its label.
    EXPECT_EQ(list[1].label, "COM3  " + dir.file("missing") + "  (not present)");
}

// ttyS1 has type 0 and ttyS2 has no node, so neither is listed. ttyS3 becomes COM4 by k + 1, and
// the invalid names are skipped.
TEST_F(PortList, DiscoversOnBoardAndUsbPortsByTheRule) {
    onBoard("ttyS0", 4);
    onBoard("ttyS1", 0);         // no UART behind it
    onBoard("ttyS2", 4, false);  // no device node
    onBoard("ttyS3", 4);
    node("ttyUSB0");
    node("ttyACM0");
    node("ttyUSBx");  // not a port name
    node("tty0");
    auto list = listSerialPorts(roots);
    // On-board port k is k + 1; a USB port without a by-id link is numbered
    // from its kernel name: these numbers are part of the documented rule.
    ASSERT_EQ(values(list), (std::vector<std::string>{"COM1", "COM4", "COM513", "COM802"}));
    EXPECT_EQ(list[0].path, roots.dev + "/ttyS0");
    EXPECT_EQ(list[0].label, "COM1  " + roots.dev + "/ttyS0  on-board serial port");
    EXPECT_EQ(list[2].path, roots.dev + "/ttyACM0");
    EXPECT_EQ(list[3].path, roots.dev + "/ttyUSB0");
}

// The by-id link, not the kernel name, fixes the number. ttyUSB0 has no link, so it gets its
// kernel-name number, 802.
TEST_F(PortList, UsbAdapterKeepsItsNumberWhateverItsKernelName) {
    node("ttyUSB1");
    byId("usb-Lab_Light_Controller_12345-if00", "ttyUSB1");
    auto before = listSerialPorts(roots);
    ASSERT_EQ(values(before), std::vector<std::string>{"COM547"});
    EXPECT_EQ(before[0].label,
              "COM547  " + roots.dev + "/ttyUSB1  usb-Lab_Light_Controller_12345-if00");
    // Unplugged and plugged into another socket, next to another adapter.
    fs::remove(roots.dev + "/serial/by-id/usb-Lab_Light_Controller_12345-if00");
    fs::remove(roots.dev + "/ttyUSB1");
    node("ttyUSB0");
    node("ttyUSB4");
    byId("usb-Lab_Light_Controller_12345-if00", "ttyUSB4");
    auto after = listSerialPorts(roots);
    EXPECT_EQ(numberOf(after, roots.dev + "/ttyUSB4"), 547);
    EXPECT_EQ(numberOf(after, roots.dev + "/ttyUSB0"), 802);
}

// COM513 and COM1 are already configured. ttyS0's rule number 1 moves to 2, and ttyACM0's 513
// moves to 514. Configured entries still come first, in the order they were set.
TEST_F(PortList, TakenNumbersMoveToTheNextFreeOne) {
    node("ttyACM0");  // 513 by the rule
    onBoard("ttyS0", 4);
    setPort(513, dir.file("elsewhere"));
    setPort(1, dir.file("also"));
    auto list = listSerialPorts(roots);
    ASSERT_EQ(values(list), (std::vector<std::string>{"COM513", "COM1", "COM2", "COM514"}));
    EXPECT_EQ(list[2].path, roots.dev + "/ttyS0");
    EXPECT_EQ(list[3].path, roots.dev + "/ttyACM0");
}

// The discovered node matches a configured path, so only the configured COM5 entry appears.
TEST_F(PortList, DeviceNamedInPortsIsNotListedTwice) {
    node("ttyUSB0");
    setPort(5, roots.dev + "/ttyUSB0");
    auto list = listSerialPorts(roots);
    ASSERT_EQ(values(list), std::vector<std::string>{"COM5"});
}

TEST_F(PortList, DevicePathOfANumber) {
    RawPty pty;
    setPort(12, pty.path());
    EXPECT_EQ(portDevicePath(12), pty.path());
    // An unconfigured number, or 0, gives an empty path.
    EXPECT_EQ(portDevicePath(13), "");
    EXPECT_EQ(portDevicePath(0), "");
}

// The number is read from whatever follows the first three characters, whatever they are, so
// "XYZ7" gives 7. A value that is too short, or has no digits there, gives 0.
TEST(PortValue, NumberFollowsTheFirstThreeCharacters) {
    struct Case {
        const char* value;
        int number;
    } cases[] = {{"COM12", 12}, {"COM1", 1}, {"COM", 0}, {"", 0}, {"COMx", 0}, {"XYZ7", 7}};
    for (const auto& c : cases) EXPECT_EQ(portNumberOfValue(c.value), c.number) << c.value;
}

}  // namespace
}  // namespace hlc::link::testing
