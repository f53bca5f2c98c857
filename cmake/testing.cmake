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

# mxt_add_gtest(name SOURCES a.cpp ... [LIBS lib ...] [LABELS l ...])
# One GoogleTest executable, registered with CTest test by test. Windows tests
# run through the wine launcher; the 32-bit ones are built but not registered,
# since nothing here runs 32-bit code.
function(mxt_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    if(WIN32 AND NOT MXT_WINE_RUNS)
        return()
    endif()
    # Labels go on the folder: gtest_discover_tests cannot pass a list value.
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120)
endfunction()
