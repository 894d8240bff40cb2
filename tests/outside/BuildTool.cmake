# cmake -DNAME=<shown name> -DKIND=pluginval|vst3sdk|lv2lint -DTARBALL=<source tarball>
#       -DWORK=<folder> -DPROGRAM=<program, relative to WORK/build> -DSTAMP=<file>
#       [-DWRAPPER=<pluginval wrapper project>] [-DMENDS=<mend>,...] [-DLAUNCHER=<ccache>]
#       -P BuildTool.cmake
#
# Builds one outside validator from its pristine tarball inside the build folder: unpacks it into
# WORK/src (again only when the tarball or the mends changed), mends there what MENDS names,
# configures WORK/build once and builds the one program the tests run, with
# CMAKE_BUILD_PARALLEL_LEVEL jobs (two when unset). The tools are test tools, so they are
# built without debug information at -O1, which is enough to run them.
#
# A tool that cannot be built does not fail the build: the reason goes to WORK/unavailable.txt,
# which the tool's tests print when they skip. STAMP is written only after a build that worked, so
# the next build tries again (incrementally) once the cause is mended.

cmake_minimum_required(VERSION 3.22)

foreach(input IN ITEMS NAME KIND TARBALL WORK PROGRAM STAMP)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "BuildTool: ${input} is not given")
    endif()
endforeach()

set(unavailable "${WORK}/unavailable.txt")
string(REPLACE "," ";" MENDS "${MENDS}")
set(source "${WORK}/src")
set(build "${WORK}/build")
file(MAKE_DIRECTORY "${WORK}")
file(REMOVE "${STAMP}")
string(TIMESTAMP started "%s")

# The build around this one runs jobs of its own meanwhile, so without a count given this takes two.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
else()
    set(jobs 2)
endif()

# give_up(<reason> [<log>]): records why the tool is unavailable and ends the script without
# failing. A macro, called only at the script's top level, so that its return() ends the script.
macro(give_up reason)
    set(text "${NAME} could not be built: ${reason}")
    if(${ARGC} GREATER 1)
        string(APPEND text " (log: ${ARGV1})")
        file(STRINGS "${ARGV1}" lines)
        list(LENGTH lines count)
        if(count GREATER 15)
            math(EXPR first "${count} - 15")
            list(SUBLIST lines ${first} 15 lines)
        endif()
        list(JOIN lines "\n  " tail)
        message(WARNING "${text}\n  ${tail}")
    else()
        message(WARNING "${text}")
    endif()
    file(WRITE "${unavailable}" "${text}\n")
    message(STATUS "${NAME}: not built, the tests that need it will skip")
    return()
endmacro()

# step(<name> <log> <command...>): runs a command with its output in the log, giving up on failure.
macro(step name log)
    execute_process(COMMAND ${ARGN} OUTPUT_FILE "${log}" ERROR_FILE "${log}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        give_up("${name} failed (${result})" "${log}")
    endif()
endmacro()

# mend_source(<file in the tree> <old> <new> <why>): replaces the text in the unpacked tree only.
macro(mend_source file old new why)
    file(READ "${source}/${file}" text)
    string(FIND "${text}" "${old}" at)
    if(at EQUAL -1)
        give_up("the text to mend (${why}) is not in ${source}/${file}")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
    file(WRITE "${source}/${file}" "${text}")
endmacro()

# The mends, by the names given in MENDS:
#   uri-arguments    pluginval takes every argument with a '.' in it for a file path and makes it
#                    absolute, which turns an LV2 URI into a path that names no plug-in; anything
#                    with a scheme is left as it is.
#   instance-access  lv2lint's UI test gives the UI lilv's wrapper of the plug-in instance where the
#                    instance-access feature is the plug-in's own handle, so a UI that uses the
#                    feature reads a wrong object and crashes.
macro(apply_mends)
    if("uri-arguments" IN_LIST MENDS)
        mend_source(Source/CommandLine.cpp
            "if (fileOrID.contains (\"~\") || fileOrID.contains (\".\"))"
            "if (! fileOrID.contains (\"://\") && (fileOrID.contains (\"~\") || fileOrID.contains (\".\")))"
            "URI arguments")
    endif()
    if("instance-access" IN_LIST MENDS)
        mend_source(lv2lint_x11.c
            ".data = app->instance\n"
            ".data = app->instance ? lilv_instance_get_handle(app->instance) : NULL\n"
            "the instance-access feature")
    endif()
endmacro()

if(NOT EXISTS "${TARBALL}")
    give_up("no source tarball at ${TARBALL}")
endif()

# Unpacks into a fresh folder when the tarball or the mends are new or changed.
file(MD5 "${TARBALL}" checksum)
string(APPEND checksum " ${MENDS}")
set(unpacked_mark "${WORK}/unpacked.md5")
set(unpacked "")
if(EXISTS "${unpacked_mark}")
    file(READ "${unpacked_mark}" unpacked)
endif()
if(NOT unpacked STREQUAL checksum)
    file(REMOVE_RECURSE "${source}" "${build}")
    file(ARCHIVE_EXTRACT INPUT "${TARBALL}" DESTINATION "${source}")
    file(GLOB top LIST_DIRECTORIES true "${source}/*")
    list(LENGTH top count)
    if(NOT count EQUAL 1)
        give_up("${TARBALL} does not hold exactly one top folder")
    endif()
    file(RENAME "${top}" "${source}.tree")
    file(REMOVE_RECURSE "${source}")
    file(RENAME "${source}.tree" "${source}")
    apply_mends()
    file(WRITE "${unpacked_mark}" "${checksum}")
endif()

set(cmake_common -G Ninja -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
if(LAUNCHER)
    list(APPEND cmake_common "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()

if(KIND STREQUAL "pluginval")
    if(NOT EXISTS "${build}/build.ninja")
        step(configuring "${WORK}/configure.log" "${CMAKE_COMMAND}" -S "${WRAPPER}" -B "${build}"
            ${cmake_common} "-DPLUGINVAL_SOURCE_DIR=${source}")
    endif()
    step(building "${WORK}/build.log" "${CMAKE_COMMAND}" --build "${build}" --parallel ${jobs} --target pluginval)
elseif(KIND STREQUAL "vst3sdk")
    # The validator only: no VSTGUI, no example plug-ins or hosts (the editor host needs gtkmm).
    if(NOT EXISTS "${build}/build.ninja")
        step(configuring "${WORK}/configure.log" "${CMAKE_COMMAND}" -S "${source}" -B "${build}"
            ${cmake_common} -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF
            -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF)
    endif()
    step(building "${WORK}/build.log" "${CMAKE_COMMAND}" --build "${build}" --parallel ${jobs} --target validator)
elseif(KIND STREQUAL "lv2lint")
    find_program(meson meson)
    if(NOT meson)
        give_up("meson is not installed")
    endif()
    # meson uses ccache by itself when it is installed.
    if(NOT EXISTS "${build}/build.ninja")
        step(configuring "${WORK}/configure.log" "${meson}" setup "${build}" "${source}"
            -Doptimization=1 -Ddebug=false -Donline-tests=disabled -Delf-tests=enabled -Dx11-tests=enabled)
    endif()
    step(building "${WORK}/build.log" "${meson}" compile -C "${build}" -j ${jobs} lv2lint)
else()
    message(FATAL_ERROR "BuildTool: unknown KIND '${KIND}'")
endif()

if(NOT EXISTS "${build}/${PROGRAM}")
    give_up("the build gave no ${build}/${PROGRAM}")
endif()
file(REMOVE "${unavailable}")
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
message(STATUS "${NAME}: built in ${seconds} s with ${jobs} jobs (${build}/${PROGRAM})")
file(WRITE "${STAMP}" "${build}/${PROGRAM}\n")
