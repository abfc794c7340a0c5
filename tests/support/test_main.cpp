// Test runner: the engine comes up headless before any test runs.
#include "platform/engine.h"
#include "platform/testhooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    // Headless, on the smallest screen a station has (1024 x 768): the
    // offscreen platform takes its screens from a file.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::strcmp(platform, "offscreen") == 0)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" VANTREL_TEST_SCREEN, 1);
    ::testing::InitGoogleTest(&argc, argv);
    // The panel files, the sample configuration and the firmware image are in
    // the program folder, not beside the test binary.
    testhooks::SetProgramFolder(VANTREL_BIN_DIR);
    if (InitCVIRTDll(nullptr, argv, nullptr) == 0)
        return 2;
    return RUN_ALL_TESTS();
}
