// The call reports that the test doubles log: the argument text is written
// only while an observer listens.

#include "platform/call_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CallTrace, WritesTheArgumentsOnlyWhileAnObserverListens)
{
    CallTrace trace;
    int written = 0;
    const auto args = [&] {
        ++written;
        return std::string("1, \"a\"");
    };
    // With nobody listening the lambda must stay uncalled, so the counter remains 0 whether or not
    // an argument writer is passed.
    trace.Report("first", 0, args);
    trace.Report("first", 0);
    EXPECT_EQ(written, 0) << "the arguments were written with nobody listening";

    std::vector<std::string> seen;
    trace.SetObserver([&](const char *name, const std::string &text, int32_t result) {
        seen.push_back(std::string(name) + "(" + text + ") " + std::to_string(result));
    });
    trace.Report("second", -4, args);
    trace.Report("third", 7);
    EXPECT_EQ(written, 1);
    // A report without an argument writer arrives with empty text, hence the bare brackets in
    // "third() 7".
    EXPECT_EQ(seen, (std::vector<std::string>{"second(1, \"a\") -4", "third() 7"}));

    // A null observer ends listening again: the counter stays at 1 and the old lambda gets no
    // third entry.
    trace.SetObserver(nullptr);
    trace.Report("fourth", 0, args);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
