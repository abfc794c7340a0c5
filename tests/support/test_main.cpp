// Test runner: the engine comes up headless before any test runs.
#include "platform/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    if (InitCVIRTDll(nullptr, argv, nullptr) == 0)
        return 2;
    return RUN_ALL_TESTS();
}
