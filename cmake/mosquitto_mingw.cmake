# libmosquitto for the Windows builds: the MQTT client library the Linux
# bridge uses (Debian's libmosquitto-dev), built here from Debian's source
# package of the same version, so both speak through the same code.
#
# Fetched and built once per build tree, at the first configure
# (scripts/lib/fetch-debian-source.sh checks every file against
# cmake/mosquitto-source.sha256); later configures reuse it. A static
# library, without TLS and without threads of its own: the program runs the
# network loop on a thread it owns (src/mqtt). Nothing else of mosquitto
# (broker, clients, apps, plugins, cJSON, SOCKS) is built.
#
# Gives the imported target mxt_mosquitto.
include_guard(GLOBAL)

set(MXT_MOSQUITTO_VERSION 2.0.11-1.2+deb12u2)
set(MXT_MOSQUITTO_SUMS ${PROJECT_SOURCE_DIR}/cmake/mosquitto-source.sha256)

set(_mosq_dir ${CMAKE_BINARY_DIR}/third-party/mosquitto)
set(_mosq_library ${_mosq_dir}/build/lib/libmosquitto_static.a)
file(SHA256 ${MXT_MOSQUITTO_SUMS} _mosq_sums_hash)
set(_mosq_stamp ${_mosq_dir}/built.stamp)
set(_mosq_stamp_text "${MXT_MOSQUITTO_VERSION} ${_mosq_sums_hash} ${CMAKE_TOOLCHAIN_FILE}")

# The version Debian gives the native build: the Windows one is meant to be the same.
execute_process(COMMAND dpkg-query -W -f=\${Version} libmosquitto-dev
                OUTPUT_VARIABLE _mosq_native RESULT_VARIABLE _mosq_query ERROR_QUIET)
if(_mosq_query EQUAL 0 AND NOT _mosq_native STREQUAL MXT_MOSQUITTO_VERSION)
    message(WARNING "libmosquitto-dev here is ${_mosq_native}, the Windows builds use "
                    "${MXT_MOSQUITTO_VERSION} (cmake/mosquitto_mingw.cmake)")
endif()

set(_mosq_built FALSE)
if(EXISTS ${_mosq_stamp} AND EXISTS ${_mosq_library})
    file(READ ${_mosq_stamp} _mosq_stamp_old)
    if(_mosq_stamp_old STREQUAL _mosq_stamp_text)
        set(_mosq_built TRUE)
    endif()
endif()

function(_mxt_mosquitto_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_FILE ${_mosq_dir}/${what}.log
                    ERROR_FILE ${_mosq_dir}/${what}.log)
    if(NOT rc EQUAL 0)
        file(READ ${_mosq_dir}/${what}.log log)
        message(FATAL_ERROR "libmosquitto for Windows: ${what} failed (${rc}):\n${log}")
    endif()
endfunction()

if(NOT _mosq_built)
    message(STATUS "libmosquitto ${MXT_MOSQUITTO_VERSION} for Windows: fetching and building")
    file(REMOVE_RECURSE ${_mosq_dir})
    file(MAKE_DIRECTORY ${_mosq_dir})
    _mxt_mosquitto_step(fetch ${PROJECT_SOURCE_DIR}/scripts/lib/fetch-debian-source.sh mosquitto
                        ${MXT_MOSQUITTO_VERSION} ${MXT_MOSQUITTO_SUMS} ${_mosq_dir})
    _mxt_mosquitto_step(configure
        ${CMAKE_COMMAND} -S ${_mosq_dir}/source -B ${_mosq_dir}/build -G Ninja
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
        -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF -DWITH_THREADING=OFF -DWITH_CJSON=OFF
        -DWITH_SOCKS=OFF -DWITH_SRV=OFF -DWITH_LIB_CPP=OFF -DWITH_CLIENTS=OFF
        -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF)
    # Few files: four jobs keep a shared machine free.
    _mxt_mosquitto_step(build ${CMAKE_COMMAND} --build ${_mosq_dir}/build -j 4
                        --target libmosquitto_static)
    file(WRITE ${_mosq_stamp} "${_mosq_stamp_text}")
endif()

add_library(mxt_mosquitto STATIC IMPORTED GLOBAL)
set_target_properties(mxt_mosquitto PROPERTIES
    IMPORTED_LOCATION ${_mosq_library}
    # Only mosquitto.h's folder, as a system folder: its warnings are not ours.
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_mosq_dir}/source/include
    INTERFACE_INCLUDE_DIRECTORIES ${_mosq_dir}/source/include
    # Without it mosquitto.h declares every call as imported from a DLL.
    INTERFACE_COMPILE_DEFINITIONS LIBMOSQUITTO_STATIC
    INTERFACE_LINK_LIBRARIES ws2_32)
