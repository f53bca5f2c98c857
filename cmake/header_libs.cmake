# Header-only libraries from Debian packages (scripts/lib/install-deps.sh):
#   mxt_json   nlohmann-json  (<nlohmann/json.hpp>)
#   mxt_cli11  CLI11          (<CLI/CLI.hpp>)
# Native builds take them through their CMake packages. The mingw builds must
# not see the host's /usr/include (its C library headers would win over the
# target's), so each library's own folder is linked into a folder of the build
# tree and that folder alone goes on their include path.
include_guard(GLOBAL)

function(_mxt_header_lib target folder)
    set(dir ${CMAKE_BINARY_DIR}/header-libs/${target})
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/lib/install-deps.sh")
    endif()
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK /usr/include/${folder} ${dir}/${folder} SYMBOLIC)
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${dir})
endfunction()

if(WIN32)
    _mxt_header_lib(mxt_json nlohmann)
    _mxt_header_lib(mxt_cli11 CLI)
else()
    find_package(nlohmann_json 3 REQUIRED)
    find_package(CLI11 REQUIRED)
    add_library(mxt_json INTERFACE)
    target_link_libraries(mxt_json INTERFACE nlohmann_json::nlohmann_json)
    add_library(mxt_cli11 INTERFACE)
    target_link_libraries(mxt_cli11 INTERFACE CLI11::CLI11)
endif()
