#include "qt_test_support.h"

namespace {
// gtest owns and runs it before the first test.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new hlc::ui::testing::QtEnvironment);
}  // namespace
