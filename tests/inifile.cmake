# The INI-file reader's fuzz target. Included from tests/CMakeLists.txt (and
# from the top level for a fuzz-only build); the
# target exists only with VANTREL_FUZZ ON and a clang compiler, since it needs
# libFuzzer. It is built without -fexec-charset (clang has no such option),
# which the library allows: its sources hold ASCII literals only. The option
# VANTREL_FUZZ is declared in the top-level CMakeLists.txt.

if(VANTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(WARNING "VANTREL_FUZZ needs clang; fuzz_inifile is not built")
    else()
        if(NOT TARGET Qt6::Core)
            find_package(Qt6 REQUIRED COMPONENTS Core)
        endif()
        get_filename_component(_vantrel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
        add_executable(fuzz_inifile
            "${_vantrel_root}/tests/fuzz_inifile.cpp"
            "${_vantrel_root}/platform/inifile.cpp"
            "${_vantrel_root}/platform/files.cpp"
            "${_vantrel_root}/platform/cp936.cpp")
        target_include_directories(fuzz_inifile PRIVATE "${_vantrel_root}")
        target_compile_features(fuzz_inifile PRIVATE cxx_std_17)
        target_compile_options(fuzz_inifile PRIVATE
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
        target_link_options(fuzz_inifile PRIVATE -fsanitize=fuzzer,address,undefined)
        # cp936.cpp converts at the widget boundary and so needs QtCore.
        target_link_libraries(fuzz_inifile PRIVATE Qt6::Core)
        unset(_vantrel_root)
    endif()
endif()
