# cmake -DTTL=<bundle>/dsp.ttl -P Lv2ScalePoints.cmake
#
# JUCE 7's LV2 wrapper writes the scale points of a discrete parameter with normalised values
# (0, 0.5, 1 for three choices) while the parameter's range is its plain range (0..2), so LV2 hosts
# show the wrong label for the default and send the wrong value for a chosen label. This rewrites
# every scale point's value from its index: minimum + index * (maximum - minimum) / (count - 1).
# Values that are already right come out unchanged, so running it twice, or on a fixed JUCE, is harmless.

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL OR NOT EXISTS "${TTL}")
    message(FATAL_ERROR "Lv2ScalePoints: no description at '${TTL}'")
endif()

file(READ "${TTL}" rest)
set(result "")
set(numberPattern "-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?")

function(kal_last_number text key out)
    string(FIND "${text}" "${key} " at REVERSE)
    if(at EQUAL -1)
        message(FATAL_ERROR "Lv2ScalePoints: a scale point list without ${key} in ${TTL}")
    endif()
    string(SUBSTRING "${text}" ${at} -1 tail)
    string(REGEX MATCH "^${key} (${numberPattern})" found "${tail}")
    set(number "${CMAKE_MATCH_1}")
    # A whole number, also as cmake/Lv2Description.cmake writes it (4.0), so that this runs on a
    # description mended before as well.
    if(NOT number MATCHES "^(-?[0-9]+)(\\.0+)?$")
        message(FATAL_ERROR "Lv2ScalePoints: ${key} '${number}' is not a whole number; only whole ranges are rewritten")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

while(TRUE)
    string(FIND "${rest}" "lv2:scalePoint" at)
    if(at EQUAL -1)
        break()
    endif()

    # The parameter's range is the last one written before its scale points.
    string(SUBSTRING "${rest}" 0 ${at} head)
    kal_last_number("${head}" "lv2:minimum" minimum)
    kal_last_number("${head}" "lv2:maximum" maximum)
    string(APPEND result "${head}")

    # The scale point list ends with the parameter's statement.
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "] .\n" listEnd)
    if(listEnd EQUAL -1)
        message(FATAL_ERROR "Lv2ScalePoints: an unterminated scale point list in ${TTL}")
    endif()
    string(SUBSTRING "${rest}" 0 ${listEnd} points)
    string(SUBSTRING "${rest}" ${listEnd} -1 rest)

    string(REGEX MATCHALL "rdf:value ${numberPattern} " values "${points}")
    list(LENGTH values count)
    math(EXPR span "${maximum} - ${minimum}")
    if(count LESS 2)
        message(FATAL_ERROR "Lv2ScalePoints: fewer than two scale points in ${TTL}")
    endif()
    math(EXPR intervals "${count} - 1")
    math(EXPR remainder "${span} % ${intervals}")
    if(NOT remainder EQUAL 0)
        message(FATAL_ERROR "Lv2ScalePoints: ${count} scale points do not fall on whole values of ${minimum}..${maximum}")
    endif()
    math(EXPR stepSize "${span} / ${intervals}")

    set(index 0)
    set(rewritten "")
    while(TRUE)
        string(REGEX MATCH "rdf:value ${numberPattern} ;" found "${points}")
        if(found STREQUAL "")
            break()
        endif()
        string(FIND "${points}" "${found}" valueAt)
        string(SUBSTRING "${points}" 0 ${valueAt} before)
        string(LENGTH "${found}" foundLength)
        math(EXPR afterAt "${valueAt} + ${foundLength}")
        string(SUBSTRING "${points}" ${afterAt} -1 points)
        math(EXPR value "${minimum} + ${index} * ${stepSize}")
        string(APPEND rewritten "${before}rdf:value ${value} ;")
        math(EXPR index "${index} + 1")
    endwhile()
    string(APPEND result "${rewritten}${points}")
endwhile()

string(APPEND result "${rest}")
file(READ "${TTL}" original)
if(NOT result STREQUAL original)
    file(WRITE "${TTL}" "${result}")
endif()
