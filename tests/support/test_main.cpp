// Test runner: the engine comes up headless before any test runs.
#include "platform/engine.h"
#include "platform/testhooks.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The panel files, the sample configuration and the firmware image are in
    // the program folder, not beside the test binary.
    testhooks::SetProgramFolder(VANTREL_BIN_DIR);
    if (InitCVIRTDll(nullptr, argv, nullptr) == 0)
        return 2;
    return RUN_ALL_TESTS();
}
