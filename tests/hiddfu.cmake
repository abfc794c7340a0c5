# The HID DFU library (over its emulated dongle) on its own, with its tests,
# for a build without Qt. In the full build platform/hiddfu.cpp is part of
# vantrel_platform and test_hiddfu.cpp part of vantrel_tests, so this adds
# nothing there. Paths are relative to this file; GTest must be found first.
if(TARGET vantrel_tests OR TARGET vantrel_platform)
    return()
endif()
if(NOT TARGET Threads::Threads)
    find_package(Threads REQUIRED)
endif()

get_filename_component(HIDDFU_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

add_library(hiddfu STATIC ${HIDDFU_ROOT}/platform/hiddfu.cpp)
target_include_directories(hiddfu PUBLIC ${HIDDFU_ROOT})
target_compile_features(hiddfu PUBLIC cxx_std_17)
target_link_libraries(hiddfu PUBLIC Threads::Threads)

add_executable(test_hiddfu ${HIDDFU_ROOT}/tests/test_hiddfu.cpp)
target_link_libraries(test_hiddfu PRIVATE hiddfu GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(test_hiddfu)
