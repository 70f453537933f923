// The log channel: a warning reaches the capture installed last, and a capture that ends
// gives the channel back to the one before it.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "support/warnings.h"

using testing_support::Warnings;

TEST(Log, AWarningReachesTheInnermostCaptureAndAnEndedCaptureHandsBack) {
    Warnings outer;
    engine::Warn("first");
    {
        Warnings inner;
        engine::Warn("second");
        EXPECT_EQ(inner.messages, (std::vector<std::string>{"second"}));
    }
    engine::Warn("third");
    EXPECT_EQ(outer.messages, (std::vector<std::string>{"first", "third"}));
}
