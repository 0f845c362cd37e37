# Test and fuzz programs, the same way for every part of the project.

# project_add_gtest(NAME SOURCES ... [LIBRARIES ...] [WIN32_PROPERTIES ...]
#                   [DISCOVER_ARGS ...])
# A GoogleTest program. Natively every test case is a CTest test of its own
# (DISCOVER_ARGS go to gtest_discover_tests); in the Windows build the whole
# program is one test, because every start under Wine costs seconds
# (WIN32_PROPERTIES are its test properties, such as the wine fixture).
function(project_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES;WIN32_PROPERTIES;DISCOVER_ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gtest_main)
    if(WIN32)
        add_test(NAME ${name} COMMAND ${name})
        if(T_WIN32_PROPERTIES)
            set_tests_properties(${name} PROPERTIES ${T_WIN32_PROPERTIES})
        endif()
    else()
        gtest_discover_tests(${name} ${T_DISCOVER_ARGS})
    endif()
endfunction()

# project_add_fuzz_target(NAME SOURCE LIBRARIES...)
# A libFuzzer target (clang only; scripts/fuzz-all.sh, scripts/fuzz-lullhost.sh).
function(project_add_fuzz_target name source)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()
