# Makes the package's changelog and the metainfo file's list of releases out of NEWS, so that
# each release is written down once, in the repository, by hand.
#
# NEWS holds one entry per release, the newest first, separated by blank lines:
#
#   Kolvex 1.2.0 (2027-03-01)
#
#   * One item of what changed, wrapped within 76 columns, its
#     continuation lines indented by two spaces.
#   * The next item.
#
# The changelog is in Debian's format for a native package, each entry signed by the
# maintainer at noon UTC of the release's day; its items keep the wrapping they have in NEWS.
#
# cmake -DNEWS=<file> -DVERSION=<project version> -DPACKAGE=<package name>
#       -DMAINTAINER=<Name <address>> -DCHANGELOG=<changelog to write>
#       -DMETAINFO_IN=<template> -DMETAINFO=<metainfo file to write> -DSOURCE_URL=<address>
#       -P news.cmake
# The template's @KOLVEX_RELEASES@ becomes the <release> elements and @KOLVEX_SOURCE_URL@
# the web address of the repository's files.

foreach(name NEWS VERSION PACKAGE MAINTAINER CHANGELOG METAINFO_IN METAINFO SOURCE_URL)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "news.cmake needs -D${name}=...")
  endif()
endforeach()

# CMake splits lists at semicolons and treats brackets and backslashes in them specially, so
# these are swapped for control characters while the text is handled as a list of lines.
string(ASCII 28 stand_in_semicolon)
string(ASCII 29 stand_in_open)
string(ASCII 30 stand_in_close)
string(ASCII 31 stand_in_backslash)
function(restore out text)
  string(REPLACE "${stand_in_semicolon}" ";" text "${text}")
  string(REPLACE "${stand_in_open}" "[" text "${text}")
  string(REPLACE "${stand_in_close}" "]" text "${text}")
  string(REPLACE "${stand_in_backslash}" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${NEWS}" text)
string(REPLACE "\\" "${stand_in_backslash}" text "${text}")
string(REPLACE ";" "${stand_in_semicolon}" text "${text}")
string(REPLACE "[" "${stand_in_open}" text "${text}")
string(REPLACE "]" "${stand_in_close}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

function(news_error number message)
  message(FATAL_ERROR "${NEWS}:${number}: ${message}")
endfunction()

# Days of the week and month names for the changelog's dates (RFC 5322, as Debian wants).
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
function(changelog_date out year month day)
  # The day keeps its two digits, as `date -R` writes it; month and day lose their leading
  # zeros for the sums, where math() would take them for octal.
  set(day_of_month ${day})
  string(REGEX REPLACE "^0" "" month "${month}")
  string(REGEX REPLACE "^0" "" day "${day}")
  math(EXPR month_index "${month} - 1")
  list(GET month_offsets ${month_index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${month_index} month_name)
  set(${out} "${weekday_name}, ${day_of_month} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(changelog "")
set(releases "")
set(entries 0)
set(version "")
set(items "")
set(item "")

# Ends the item being read: appends it to the entry's changelog text and its list of items.
macro(end_item)
  if(NOT item STREQUAL "")
    list(APPEND items "${item}")
    set(item "")
  endif()
endmacro()

# Ends the entry being read and writes it out.
macro(end_entry)
  end_item()
  if(NOT version STREQUAL "")
    if(items STREQUAL "")
      news_error(${entry_line} "the entry for ${version} lists no change")
    endif()
    string(APPEND changelog "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(paragraphs "")
    list(LENGTH items count)
    foreach(one IN LISTS items)
      restore(one "${one}")
      string(REPLACE "\n" "\n    " indented "${one}")
      string(APPEND changelog "  * ${indented}\n")
      string(REPLACE "\n" " " flowing "${one}")
      xml_escape(flowing "${flowing}")
      if(count EQUAL 1)
        string(APPEND paragraphs "        <p>${flowing}</p>\n")
      else()
        string(APPEND paragraphs "          <li>${flowing}</li>\n")
      endif()
    endforeach()
    if(count GREATER 1)
      set(paragraphs "        <ul>\n${paragraphs}        </ul>\n")
    endif()
    changelog_date(date ${year} ${month} ${day})
    string(APPEND changelog "\n -- ${MAINTAINER}  ${date}\n\n")
    string(APPEND releases "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
                           "      <description>\n${paragraphs}      </description>\n"
                           "    </release>\n")
    math(EXPR entries "${entries} + 1")
  endif()
  set(version "")
  set(items "")
endmacro()

set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(LENGTH "${line}" length)
  if(length GREATER 76)
    news_error(${number} "longer than 76 columns")
  endif()
  if(line MATCHES "^Kolvex ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([01][0-9])-([0-3][0-9])\\)$")
    end_entry()
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    set(entry_line ${number})
    if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
      news_error(${number} "no such date: ${year}-${month}-${day}")
    endif()
    if(entries EQUAL 0 AND NOT version STREQUAL VERSION)
      news_error(${number} "the newest entry is for ${version}, but the project is version ${VERSION}")
    endif()
  elseif(line MATCHES "^\\* (.+)$")
    if(version STREQUAL "")
      news_error(${number} "an item before the first release's heading")
    endif()
    end_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ].*)$" AND NOT item STREQUAL "")
    string(APPEND item "\n${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    end_item()
  else()
    news_error(${number} "neither a heading \"Kolvex <version> (<yyyy-mm-dd>)\", an item \"* ...\" nor its continuation")
  endif()
endforeach()
end_entry()
if(entries EQUAL 0)
  message(FATAL_ERROR "${NEWS} has no release in it")
endif()

string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
file(WRITE "${CHANGELOG}" "${changelog}")

file(READ "${METAINFO_IN}" template)
string(REGEX REPLACE "\n$" "" KOLVEX_RELEASES "${releases}")
xml_escape(KOLVEX_SOURCE_URL "${SOURCE_URL}")
string(CONFIGURE "${template}" metainfo @ONLY)
file(WRITE "${METAINFO}" "${metainfo}")
