// The picked list: set by the dialog or a run's thread, read by the graph
// windows, the arithmetic and the map.
#include "logging/picked_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace hlc::logging {
namespace {

using Names = std::vector<std::string>;

TEST(PickedList, SetReplaceAndClear) {
    PickedList list;
    EXPECT_TRUE(list.empty());
    list.set({"a.csv", "b.csv"});
    EXPECT_EQ(list.names(), (Names{"a.csv", "b.csv"}));
    EXPECT_TRUE(list.replace(1, "c.csv"));
    EXPECT_FALSE(list.replace(2, "d.csv"));  // past the end: nothing changes
    EXPECT_EQ(list.names(), (Names{"a.csv", "c.csv"}));
    EXPECT_EQ(list.size(), 2u);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.replace(0, "a.csv"));
}

// A run's thread sets the list while the main thread reads it: a reader only
// ever sees a whole list (run under TSan too).
TEST(PickedList, ReadersSeeWholeListsWhileAnotherThreadSetsThem) {
    PickedList list;
    const Names first{"scan_1.csv"};
    const Names second{"scan_2a.csv", "scan_2b.csv", "scan_2c.csv"};
    list.set(first);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            list.set(i % 2 ? first : second);
            list.replace(0, i % 2 ? first[0] : second[0]);
        }
        done = true;
    });
    int reads = 0;
    while (!done.load() || reads == 0) {
        const Names seen = list.names();
        ASSERT_TRUE(seen == first || seen == second) << seen.size();
        ++reads;
    }
    writer.join();
}

}  // namespace
}  // namespace hlc::logging
