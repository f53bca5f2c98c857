include(${CMAKE_CURRENT_LIST_DIR}/quick_test_build.cmake)

# GoogleTest: Debian's libgtest natively, built from Debian's source package for mingw.
if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # The framework is no code under test either (gtest-all alone took 20 s at -O2).
    mxt_quick_test_build(gtest gtest_main gmock gmock_main)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# mxt_tests: every test program of mxt_add_gtest and what they start, for a
# tree that builds only its tests (scripts/check's ThreadSanitizer tree).
add_custom_target(mxt_tests)

# mxt_add_gtest(name SOURCES a.cpp ... [LIBS lib ...] [LABELS l ...] [SERIAL] [COST seconds])
# One GoogleTest executable, registered with CTest test by test. Windows tests
# run through the wine launcher; the 32-bit ones are built but not registered,
# since nothing here runs 32-bit code.
function(mxt_add_gtest name)
    # SERIAL: the program's tests run with no other test beside them (they
    # need the display's activation and focus, which another test's window
    # may take).
    # COST: about how many seconds its tests take; CTest starts the costly
    # ones first even when it has no timings of its own yet (a clean tree),
    # so a long test does not start last and hold the whole run up.
    cmake_parse_arguments(ARG "SERIAL" "COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    mxt_quick_test_build(${name})
    add_dependencies(mxt_tests ${name})
    if(WIN32 AND NOT MXT_WINE_RUNS)
        return()
    endif()
    # Labels go on the folder: gtest_discover_tests cannot pass a list value.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    set(cost)
    if(ARG_COST)
        set(cost COST ${ARG_COST})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial} ${cost})
endfunction()
