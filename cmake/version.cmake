# The program's version has one source: the project version in the top-level
# CMakeLists.txt. From it come the version resource of MXT52.EXE (through the
# generated header below) and the installer's name and version entries.
#
#   MXT_VERSION_TEXT     the version as the program shows it: major, a dot and
#                        the minor in two digits ("2.00"), then ".patch" when
#                        the patch number is not 0 ("2.01.3")
#   MXT_VERSION_NUMERIC  four numbers for version resources ("2.0.0.0")
#   ${CMAKE_BINARY_DIR}/generated/mxt52_version.h  the same for C and .rc files
include_guard(GLOBAL)

if(PROJECT_VERSION_MINOR LESS 10)
    set(MXT_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
    set(MXT_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()
if(PROJECT_VERSION_PATCH GREATER 0)
    string(APPEND MXT_VERSION_TEXT ".${PROJECT_VERSION_PATCH}")
endif()
set(MXT_VERSION_NUMERIC
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

set(MXT_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/mxt52_version.h.in
               ${MXT_GENERATED_INCLUDE_DIR}/mxt52_version.h @ONLY)
