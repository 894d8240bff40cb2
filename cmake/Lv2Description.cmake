# cmake -DBUNDLE=<bundle folder> -DURI=<plug-in URI> -DCLASS=<lv2 plug-in class, e.g. DelayPlugin>
#       -DLICENSE=<licence URI> -DSHORTDESC=<a few words> -DCOMMENT=<one-line description>
#       -DUNITS=<symbol=unit,...>
#       -DMINOR=<lv2:minorVersion> -DMICRO=<lv2:microVersion> -P Lv2Description.cmake
#
# Mends the bundle's description after JUCE's LV2 wrapper has written it, where the wrapper's
# generator writes something the LV2 schemas or hosts read otherwise than meant. Nothing a host
# finds the plug-in, its ports, its parameters or its presets by changes: the URI, the port
# symbols and indices and the parameters' property URIs stay as written.
#
# In dsp.ttl:
#   - the parameters' defaults, minimums, maximums and scale point values as floats (their range is
#     atom:Float; the generator writes whole values as integers);
#   - units:unit on the parameters given in UNITS (those the plug-in labels % or dB);
#   - the plug-in typed with its class and as a doap:Project (which its doap:maintainer and
#     doap:release need), with a licence, a short description, a comment and an lv2:project;
#   - foaf:mbox as a mailto: address (the generator writes the bare address, which reads as a file
#     relative to the bundle);
#   - the version: the generator writes the product's minor and micro version (0 and 0 for 1.0.0),
#     and LV2 keeps minor version 0 for unstable plug-ins;
#   - the declaration of the Program property that the presets' state holds.
# In ui.ttl: ui:noUserResize is a feature and opts:interface extension data; the generator also
# lists each as the other, which no host asks for, and those two entries are removed.
#
# Every mend checks that it finds what it rewrites, so a generator that writes otherwise stops the
# build instead of leaving a description half mended. Running it again changes nothing.

cmake_minimum_required(VERSION 3.22)

foreach(input IN ITEMS BUNDLE URI CLASS LICENSE SHORTDESC COMMENT UNITS MINOR MICRO)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "Lv2Description: ${input} is not given")
    endif()
endforeach()

set(dsp "${BUNDLE}/dsp.ttl")
set(ui "${BUNDLE}/ui.ttl")
foreach(file IN ITEMS "${dsp}" "${ui}")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "Lv2Description: no '${file}'")
    endif()
endforeach()

# replace_once(<text variable> <old> <new> <what>): the one place of <old> becomes <new>; a text
# mended before is left as it is.
function(replace_once variable old new what)
    set(text "${${variable}}")
    string(FIND "${text}" "${old}" at)
    string(FIND "${text}" "${new}" done)
    # Where the mend adds to the generator's text, the old text stays in the new.
    string(FIND "${new}" "${old}" adds)
    if(NOT done EQUAL -1 AND (NOT adds EQUAL -1 OR at EQUAL -1))
        return()
    endif()
    if(at EQUAL -1)
        message(FATAL_ERROR "Lv2Description: ${what}: the generator's text is not there:\n${old}")
    endif()
    string(LENGTH "${old}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${text}" 0 ${at} head)
    string(SUBSTRING "${text}" ${after} -1 tail)
    string(FIND "${tail}" "${old}" again)
    if(NOT again EQUAL -1)
        message(FATAL_ERROR "Lv2Description: ${what}: the generator's text is there more than once:\n${old}")
    endif()
    set(${variable} "${head}${new}${tail}" PARENT_SCOPE)
endfunction()

# write_if_changed(<file> <text>)
function(write_if_changed file text)
    file(READ "${file}" original)
    if(NOT text STREQUAL original)
        file(WRITE "${file}" "${text}")
    endif()
endfunction()

file(READ "${dsp}" text)

# Whole numbers followed by the end of their statement, not the ports' 0.0 or 1.0.
string(REGEX REPLACE "((lv2:default|lv2:minimum|lv2:maximum|rdf:value) -?[0-9]+)([ \t]+[;.])" "\\1.0\\3" text "${text}")

string(REPLACE "," ";" units "${UNITS}")
foreach(entry IN LISTS units)
    if(NOT entry MATCHES "^([a-z0-9_]+)=([a-z]+)$")
        message(FATAL_ERROR "Lv2Description: '${entry}' in UNITS is not <symbol>=<unit>")
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    set(unit "${CMAKE_MATCH_2}")
    set(head "plug:${symbol}\n\ta lv2:Parameter ;\n")
    replace_once(text "${head}" "${head}\tunits:unit units:${unit} ;\n" "units:unit of ${symbol}")
endforeach()

set(plugin_head "<${URI}>\n\tui:ui <${URI}:UI> ;\n")
replace_once(text "${plugin_head}\ta lv2:Plugin ;\n"
    "${plugin_head}\ta lv2:Plugin , lv2:${CLASS} , doap:Project ;\n\tdoap:shortdesc \"${SHORTDESC}\" ;\n\trdfs:comment \"${COMMENT}\" ;\n\tdoap:license <${LICENSE}> ;\n\tlv2:project <${URI}:project> ;\n"
    "the plug-in's class and project")

string(REGEX MATCH "\tdoap:name \"([^\"]*)\" ;\n" name "${text}")
if(NOT name)
    message(FATAL_ERROR "Lv2Description: the plug-in has no doap:name in ${dsp}")
endif()
set(name "${CMAKE_MATCH_1}")

string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" text "${text}")
if(NOT text MATCHES "foaf:mbox <mailto:")
    message(FATAL_ERROR "Lv2Description: no foaf:mbox to mend in ${dsp}")
endif()

string(REGEX REPLACE "\tlv2:minorVersion [0-9]+ ;\n\tlv2:microVersion [0-9]+ ;\n"
    "\tlv2:minorVersion ${MINOR} ;\n\tlv2:microVersion ${MICRO} ;\n" text "${text}")
if(NOT text MATCHES "\tlv2:minorVersion ${MINOR} ;\n\tlv2:microVersion ${MICRO} ;\n")
    message(FATAL_ERROR "Lv2Description: no lv2:minorVersion and lv2:microVersion to mend in ${dsp}")
endif()

set(declarations "
<${URI}:project>
\ta doap:Project ;
\tdoap:name \"${name}\" ;
\tdoap:license <${LICENSE}> .

plug:Program
\ta rdf:Property ;
\trdfs:label \"Program\" ;
\trdfs:comment \"The factory program that a preset selects, by its number.\" ;
\trdfs:range xsd:int .
")
string(FIND "${text}" "${declarations}" declared)
if(declared EQUAL -1)
    string(APPEND text "${declarations}")
endif()
write_if_changed("${dsp}" "${text}")

file(READ "${ui}" text)
replace_once(text "\t\topts:interface ,\n\t\tui:noUserResize ,\n" "\t\topts:interface ,\n"
    "ui:noUserResize as extension data")
replace_once(text "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;\n" "\t\tui:noUserResize ,\n\t\topts:options ;\n"
    "opts:interface as a feature")
write_if_changed("${ui}" "${text}")
