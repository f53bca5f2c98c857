# Installs the build tree BUILD_DIR into PREFIX and checks what arrived: the
# program, the systemd units starting the installed program (and stopping it
# by SIGTERM, restarting on failure but not after bad settings, in the
# dialout group, with no device but the serial ones), the docs.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
set(units ${PREFIX}/lib/systemd/system)
foreach(f bin/mxt52-mqtt lib/systemd/system/mxt52-mqtt.service lib/systemd/system/mxt52-mqtt@.service
          share/doc/mxt52/mqtt/mqtt.md
          share/doc/mxt52/mqtt/mxt52-mqtt.conf.example)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# Each unit as `name`, with the lines it must hold.
function(check_unit name)
    file(READ ${units}/${name} unit)
    foreach(line ${ARGN} "ExecStart=${PREFIX}/bin/mxt52-mqtt " "Restart=on-failure"
                 "RestartPreventExitStatus=2" "SupplementaryGroups=dialout" "KillSignal=SIGTERM"
                 "DevicePolicy=closed" "DeviceAllow=char-ttyUSB rw")
        string(FIND "${unit}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${name} lacks \"${line}\":\n${unit}")
        endif()
    endforeach()
    if(unit MATCHES "@[A-Z_]+@")
        message(FATAL_ERROR "${name} has an unreplaced ${CMAKE_MATCH_0}")
    endif()
endfunction()
check_unit(mxt52-mqtt.service "--config /etc/mxt52-mqtt/mxt52-mqtt.conf"
           "StateDirectory=mxt52-mqtt\n")
check_unit(mxt52-mqtt@.service "--config /etc/mxt52-mqtt/%i.conf" "StateDirectory=mxt52-mqtt/%i\n")

find_program(analyze systemd-analyze)
if(NOT analyze)
    message("SKIPPED: no systemd-analyze here, so the units' syntax and security score are not checked")
    return()
endif()
# The template as one instance of it (a template itself cannot be verified).
set(instance ${PREFIX}/verify/mxt52-mqtt@desk.service)
configure_file(${units}/mxt52-mqtt@.service ${instance} COPYONLY)
foreach(u ${units}/mxt52-mqtt.service ${instance})
    execute_process(COMMAND ${analyze} verify ${u}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "systemd-analyze verify ${u}:\n${out}")
    endif()
    # "OK" is an exposure of 2.5 or less (the threshold counts tenths).
    execute_process(COMMAND ${analyze} security --offline=yes --threshold=25 ${u}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX MATCH "Overall exposure level[^\n]*" overall "${out}")
    message("${overall}")
    if(NOT rc EQUAL 0 OR NOT overall MATCHES " OK")
        message(FATAL_ERROR "systemd-analyze security rates ${u} above 2.5:\n${out}")
    endif()
endforeach()
