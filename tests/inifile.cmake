# The INI-file library's fuzz targets: fuzz_inifile reads any bytes and tries
# every lookup; fuzz_inifile_roundtrip writes what was read as a save does and
# reads it again. Included from tests/CMakeLists.txt (and from the top level
# for a fuzz-only build); the targets exist only with VANTREL_FUZZ ON and a
# clang compiler, since they need libFuzzer. They are built without
# -fexec-charset (clang has no such option), which the library allows: its
# sources hold ASCII literals only. The option
# VANTREL_FUZZ is declared in the top-level CMakeLists.txt.

if(VANTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(WARNING "VANTREL_FUZZ needs clang; the fuzz targets are not built")
    else()
        if(NOT TARGET Qt6::Core)
            find_package(Qt6 REQUIRED COMPONENTS Core)
        endif()
        get_filename_component(_vantrel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
        foreach(_vantrel_fuzz fuzz_inifile fuzz_inifile_roundtrip)
            add_executable(${_vantrel_fuzz}
                "${_vantrel_root}/tests/${_vantrel_fuzz}.cpp"
                "${_vantrel_root}/platform/inifile.cpp"
                "${_vantrel_root}/platform/files.cpp"
                "${_vantrel_root}/platform/cp936.cpp")
            target_include_directories(${_vantrel_fuzz} PRIVATE "${_vantrel_root}")
            target_compile_features(${_vantrel_fuzz} PRIVATE cxx_std_17)
            target_compile_options(${_vantrel_fuzz} PRIVATE
                -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
            target_link_options(${_vantrel_fuzz} PRIVATE -fsanitize=fuzzer,address,undefined)
            # cp936.cpp converts at the widget boundary and so needs QtCore.
            target_link_libraries(${_vantrel_fuzz} PRIVATE Qt6::Core)
        endforeach()
        unset(_vantrel_fuzz)
        unset(_vantrel_root)
    endif()
endif()
