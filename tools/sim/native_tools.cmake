# In a Windows build tree: the native simulator, its client library and native
# test drivers, built with the host compiler into BUILD_DIR/native-tools, so
# that CTest can run Linux programs that start mxt52-sim and drive Windows
# programs under Wine (see tests/windows/device).
#
#   mxt_native_tools_add_dir(DIR)
#       DIR holds a CMakeLists.txt for the native tools build. It can use the
#       targets mxt_common, mxt_sim_client and mxt_sim_core, and GoogleTest
#       (GTest::gtest_main, GTest::gmock). Its programs land in
#       ${MXT_NATIVE_TOOLS_BIN}.
#   mxt_add_native_test(NAME name COMMAND program [args...] [ENVIRONMENT var=value ...]
#                       [LABELS ...] [TIMEOUT seconds])
#       A CTest test of this tree that runs native program `program` from
#       ${MXT_NATIVE_TOOLS_BIN}. MXT52_SIM (the simulator), MXT52_WINE_RUN (the
#       tree's Wine launcher) and MXT52_PORTS_DIR (where COM3..COM9 of the
#       tree's Wine prefix point) are set for it.
include_guard(GLOBAL)
include(ExternalProject)

set(MXT_NATIVE_TOOLS_DIR ${CMAKE_BINARY_DIR}/native-tools CACHE INTERNAL "")
set(MXT_NATIVE_TOOLS_BIN ${MXT_NATIVE_TOOLS_DIR}/bin CACHE INTERNAL "")

function(mxt_native_tools_add_dir dir)
    set_property(GLOBAL APPEND PROPERTY MXT_NATIVE_TOOL_DIRS ${dir})
endfunction()

function(mxt_add_native_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
    list(POP_FRONT ARG_COMMAND program)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${MXT_NATIVE_TOOLS_BIN}/${program} ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME} PROPERTIES
        LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "MXT52_SIM=${MXT_NATIVE_TOOLS_BIN}/mxt52-sim;MXT52_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run;MXT52_PORTS_DIR=${CMAKE_BINARY_DIR}/ports;${ARG_ENVIRONMENT}")
endfunction()

# mxt_add_listed_native_tests(PROGRAM program PREFIX prefix [WITH_SUITE]
#                             [ENVIRONMENT var=value ...] [PROPERTIES name value ...])
#     One CTest test per case that native GoogleTest program `program` lists
#     when CTest runs, named prefix.Suite.Case (WITH_SUITE) or prefix.Case,
#     with the environment of mxt_add_native_test and `PROPERTIES` set on each.
#     The cases are then named in the test source only.
function(mxt_add_listed_native_tests)
    cmake_parse_arguments(ARG "WITH_SUITE" "PROGRAM;PREFIX" "ENVIRONMENT;PROPERTIES" ${ARGN})
    set(list_program ${MXT_NATIVE_TOOLS_BIN}/${ARG_PROGRAM})
    set(list_environment "MXT52_SIM=${MXT_NATIVE_TOOLS_BIN}/mxt52-sim"
                         "MXT52_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run"
                         "MXT52_PORTS_DIR=${CMAKE_BINARY_DIR}/ports" ${ARG_ENVIRONMENT})
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_PREFIX}_tests.cmake)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/listed_tests.cmake.in ${include_file} @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Runs once the whole tree is configured, so that every folder has had its say.
function(_mxt_native_tools_project)
    get_property(dirs GLOBAL PROPERTY MXT_NATIVE_TOOL_DIRS)
    string(REPLACE ";" "|" dirs "${dirs}")
    ExternalProject_Add(mxt_native_tools
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/sim/native-tools
        BINARY_DIR ${MXT_NATIVE_TOOLS_DIR}
        CMAKE_GENERATOR Ninja
        LIST_SEPARATOR |
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc
                   -DCMAKE_CXX_COMPILER=g++ -DMXT_NATIVE_TOOL_DIRS=${dirs}
                   -DMXT_PROJECT_VERSION=${PROJECT_VERSION}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _mxt_native_tools_project)
