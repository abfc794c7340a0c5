# The HID DFU library (over its emulated dongle) and its tests. Include from
# the top-level CMakeLists after GTest has been found; paths are relative to
# this file.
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
