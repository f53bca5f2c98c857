# Installs the build tree BUILD_DIR into PREFIX and checks that mxt52ctl and
# its docs arrived, and that the installed program runs.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
foreach(f bin/mxt52ctl share/doc/mxt52/ctl/control.md share/doc/mxt52/ctl/linux.md)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/mxt52ctl --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^mxt52ctl [0-9]")
    message(FATAL_ERROR "the installed mxt52ctl does not run: ${rc} ${out}")
endif()
