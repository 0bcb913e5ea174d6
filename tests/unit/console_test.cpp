#include <gtest/gtest.h>
#include "tests/support/harness.h"
class ConsoleRules : public HeadlessTest {};
TEST_F(ConsoleRules, Placeholder) { cputs("x"); EXPECT_EQ(text_at(1,1,1), "x"); }
