# cmake -DCTEST=<ctest> -DBUILD=<build folder> -DTIERS=<tier|tier|...> -P CheckTestTiers.cmake
#
# Every test that CTest lists in the build carries exactly one tier label, so that selecting tiers
# (scripts/test.sh --quick, ctest -L) leaves no test out by accident. Programs that are not built
# yet stand in as <target>_NOT_BUILT and are passed over.

cmake_minimum_required(VERSION 3.22)

foreach(input IN ITEMS CTEST BUILD TIERS)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "CheckTestTiers: ${input} is not given")
    endif()
endforeach()
string(REPLACE "|" ";" tiers "${TIERS}")

# listed <out> <ctest options...>: the names of the tests that CTest lists with the options.
function(listed out)
    execute_process(COMMAND "${CTEST}" --test-dir "${BUILD}" -N -E "_NOT_BUILT$" ${ARGN}
        OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "CheckTestTiers: ctest could not list the tests (${result}): ${errors}")
    endif()
    string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${text}")
    list(TRANSFORM lines REPLACE "^Test +#[0-9]+: " "")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

listed(all)
list(LENGTH all total)
if(total EQUAL 0)
    message(FATAL_ERROR "CheckTestTiers: CTest lists no test in ${BUILD}")
endif()

listed(untiered --label-exclude "^(${TIERS})$")
set(in_tiers 0)
foreach(tier IN LISTS tiers)
    listed(members --label-regex "^${tier}$")
    list(LENGTH members count)
    math(EXPR in_tiers "${in_tiers} + ${count}")
endforeach()

if(untiered)
    list(JOIN untiered "\n  " untiered)
    message(FATAL_ERROR "CheckTestTiers: tests in no tier (${tiers}):\n  ${untiered}")
endif()
# Each test is in at least one tier; the tiers' sizes then add up to the total only if no test is
# in two.
if(NOT in_tiers EQUAL total)
    message(FATAL_ERROR "CheckTestTiers: ${total} tests but ${in_tiers} tier places: some test is in more than one tier")
endif()
message(STATUS "CheckTestTiers: ${total} tests, each in one tier")
