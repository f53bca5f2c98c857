# GoogleTest: Debian's libgtest natively, built from Debian's source package for mingw.
if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# mxt_quick_test_build(target)
# A test program's own files are compiled without optimisation (debug
# information kept): at -O2 most of a tree's build time went into
# GoogleTest's expanded macros, three times what -O0 takes, and none of it
# ships. The code under test is in the libraries the program links, built
# with the tree's own flags, so what is tested stays what ships.
function(mxt_quick_test_build target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
endfunction()

# mxt_add_gtest(name SOURCES a.cpp ... [LIBS lib ...] [LABELS l ...])
# One GoogleTest executable, registered with CTest test by test. Windows tests
# run through the wine launcher; the 32-bit ones are built but not registered,
# since nothing here runs 32-bit code.
function(mxt_add_gtest name)
    # SERIAL: the program's tests run with no other test beside them (they
    # need the display's activation and focus, which another test's window
    # may take).
    cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    mxt_quick_test_build(${name})
    if(WIN32 AND NOT MXT_WINE_RUNS)
        return()
    endif()
    # Labels go on the folder: gtest_discover_tests cannot pass a list value.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial})
endfunction()
