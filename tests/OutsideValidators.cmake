# The plug-in checked by the validators other plug-in developers use: pluginval 1.0.3 on the VST3
# (and a later pluginval that hosts LV2, on the LV2), Steinberg's VST3 validator, and the LV2
# schemas (sord_validate) and lv2lint on the LV2 bundle's description.
#
# The tools are built here, at build time, from the pristine tarballs in KAL_THIRD_PARTY_DIR, inside
# the build folder (outside-tools/<tool>); nothing of them enters the repository. They build one at
# a time, each with CMAKE_BUILD_PARALLEL_LEVEL jobs (scripts/test.sh sets it to its job count). A
# tool that cannot be built leaves its reason in outside-tools/<tool>/unavailable.txt, and its
# tests skip (exit 77) with that reason. A sanitizer build's plug-in needs the sanitizer's runtime
# in the process that loads it, which these hosts do not have, so the tests are not added there.
# The tools are built and run as on Linux (Xvfb, the LV2 bundle), so other systems leave them out.
option(KAL_OUTSIDE_VALIDATORS "Build the outside validators (pluginval, Steinberg's validator, lv2lint) and test with them" ON)
set(KAL_THIRD_PARTY_DIR "${PROJECT_SOURCE_DIR}/../shared/third-party" CACHE PATH
    "Folder with the source tarballs of the outside validators")
if(KAL_SANITIZE OR NOT KAL_OUTSIDE_VALIDATORS OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set(KAL_OUTSIDE_DIR "${CMAKE_CURRENT_LIST_DIR}/outside")
set(KAL_OUTSIDE_WORK "${PROJECT_BINARY_DIR}/outside-tools")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS kal_outside_tools=1)

# kal_outside_tool(<tool> <name> <kind> <tarball> <program> [options for BuildTool.cmake...]):
# builds the tool's program into outside-tools/<tool>/build/<program>; sets KAL_TOOL_<tool> to the
# program's path and KAL_TOOL_<tool>_NOTE to the file that tells why it is missing.
function(kal_outside_tool tool name kind tarball program)
    set(work "${KAL_OUTSIDE_WORK}/${tool}")
    set(stamp "${work}/built.stamp")
    set(KAL_TOOL_${tool} "${work}/build/${program}" PARENT_SCOPE)
    set(KAL_TOOL_${tool}_NOTE "${work}/unavailable.txt" PARENT_SCOPE)
    set(tarball "${KAL_THIRD_PARTY_DIR}/${tarball}")
    if(NOT EXISTS "${tarball}")
        file(WRITE "${work}/unavailable.txt" "${name} could not be built: no source tarball at ${tarball}\n")
        return()
    endif()
    set(launcher "")
    if(KAL_CCACHE)
        set(launcher "-DLAUNCHER=${KAL_CCACHE}")
    endif()
    file(GLOB wrapper_files "${KAL_OUTSIDE_DIR}/pluginval/*")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DNAME=${name}" "-DKIND=${kind}" "-DTARBALL=${tarball}"
            "-DWORK=${work}" "-DPROGRAM=${program}" "-DSTAMP=${stamp}"
            "-DWRAPPER=${KAL_OUTSIDE_DIR}/pluginval" ${launcher} ${ARGN}
            -P "${KAL_OUTSIDE_DIR}/BuildTool.cmake"
        DEPENDS "${tarball}" "${KAL_OUTSIDE_DIR}/BuildTool.cmake" ${wrapper_files}
        COMMENT "Building the outside validator ${name}"
        JOB_POOL kal_outside_tools
        VERBATIM)
    add_custom_target(kal-outside-${tool} ALL DEPENDS "${stamp}")
    kal_test_tier_target(host kal-outside-${tool})
endfunction()

kal_outside_tool(pluginval pluginval-1.0.3 pluginval pluginval-1.0.3-cf70a34.tar.gz
    pluginval/pluginval_artefacts/Release/pluginval)
kal_outside_tool(pluginval_lv2 "pluginval (later snapshot, LV2 hosting)" pluginval pluginval-6b028fd.tar.gz
    pluginval/pluginval_artefacts/Release/pluginval -DMENDS=uri-arguments)
kal_outside_tool(vst3_validator "Steinberg's VST3 validator" vst3sdk vst3sdk-3.7.14.tar.gz
    bin/Release/validator)
kal_outside_tool(lv2lint lv2lint-0.15.1 lv2lint lv2lint-0.15.1-889fe99.tar.gz lv2lint -DMENDS=instance-access)

set(KAL_VST3_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Kaleidomorph_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(KAL_LV2_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Kaleidomorph_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
# Fixed seeds, so that a failure can be run again as it was (pluginval --random-seed N).
set(KAL_PLUGINVAL_SEEDS 1 2 3)

add_test(NAME pluginval_vst3
    COMMAND bash "${KAL_OUTSIDE_DIR}/pluginval.sh" "${KAL_TOOL_pluginval}" "${KAL_TOOL_pluginval_NOTE}"
        "${CMAKE_CURRENT_BINARY_DIR}/pluginval-vst3" vst3 "${KAL_VST3_BUNDLE}" ${KAL_PLUGINVAL_SEEDS})
add_test(NAME pluginval_lv2
    COMMAND bash "${KAL_OUTSIDE_DIR}/pluginval.sh" "${KAL_TOOL_pluginval_lv2}" "${KAL_TOOL_pluginval_lv2_NOTE}"
        "${CMAKE_CURRENT_BINARY_DIR}/pluginval-lv2" lv2 "${KAL_LV2_BUNDLE}" "${KAL_LV2_URI}" ${KAL_PLUGINVAL_SEEDS})
add_test(NAME vst3_validator
    COMMAND bash "${KAL_OUTSIDE_DIR}/vst3-validator.sh" "${KAL_TOOL_vst3_validator}" "${KAL_TOOL_vst3_validator_NOTE}"
        "${KAL_VST3_BUNDLE}" "${CMAKE_CURRENT_BINARY_DIR}/vst3-validator")
add_test(NAME lv2_metadata
    COMMAND bash "${KAL_OUTSIDE_DIR}/lv2-metadata.sh" "${KAL_TOOL_lv2lint}" "${KAL_TOOL_lv2lint_NOTE}"
        "${KAL_LV2_BUNDLE}" "${KAL_LV2_URI}" "${KAL_OUTSIDE_DIR}/lv2-allowed-findings.txt"
        "${CMAKE_CURRENT_BINARY_DIR}/lv2-metadata")
set_tests_properties(pluginval_vst3 pluginval_lv2 vst3_validator lv2_metadata PROPERTIES
    LABELS host SKIP_RETURN_CODE 77 TIMEOUT 900)
