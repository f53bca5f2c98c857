# Installs the build tree BUILD_DIR into PREFIX and checks what arrived: the
# program, the systemd unit starting the installed program (and stopping it
# by SIGTERM, restarting on failure, in the dialout group), the docs.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
foreach(f bin/mxt52-mqtt lib/systemd/system/mxt52-mqtt.service share/doc/mxt52/mqtt/mqtt.md
          share/doc/mxt52/mqtt/mxt52-mqtt.conf.example)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(READ ${PREFIX}/lib/systemd/system/mxt52-mqtt.service unit)
foreach(line "ExecStart=${PREFIX}/bin/mxt52-mqtt " "Restart=on-failure" "SupplementaryGroups=dialout"
             "KillSignal=SIGTERM" "StateDirectory=mxt52-mqtt")
    string(FIND "${unit}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the unit lacks \"${line}\":\n${unit}")
    endif()
endforeach()
if(unit MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "the unit has an unreplaced ${CMAKE_MATCH_0}")
endif()
find_program(analyze systemd-analyze)
if(analyze)
    execute_process(COMMAND ${analyze} verify ${PREFIX}/lib/systemd/system/mxt52-mqtt.service
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "systemd-analyze verify:\n${out}")
    endif()
endif()
