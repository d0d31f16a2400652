# The module order, lowest first: a folder may include its own headers and
# those of folders below it, never those of a folder above it or beside it.
# Folders that do not exist (yet) are passed over.
#
#   cmake -DROOT=<tree> -P check_includes.cmake
#
# Lists every include that climbs and fails when there is one.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

# Lowest first; the folders of one group sit side by side.
set(rank 0)
set(known "")
foreach(group "platform" "common" "link" "engine" "logging" "graphs" "map"
        "leds,spectrum,scan,wheel" "app")
  string(REPLACE "," ";" members "${group}")
  foreach(folder IN LISTS members)
    set(rank_${folder} ${rank})
    list(APPEND known ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(found 0)
set(checked 0)
set(violations "")
foreach(folder IN LISTS known)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  math(EXPR found "${found} + 1")
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
       "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.cc")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([A-Za-z0-9_]+)/[^\"]*\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      if(target STREQUAL folder OR NOT DEFINED rank_${target})
        continue()
      endif()
      if(NOT rank_${target} LESS rank_${folder})
        file(RELATIVE_PATH where "${ROOT}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND violations "${where}: ${line} (${folder} may not include ${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(found EQUAL 0)
  message(FATAL_ERROR "no module folder found under ${ROOT}")
endif()
if(violations)
  list(LENGTH violations n)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "${n} include(s) climb the module order:\n  ${text}")
endif()
message(STATUS "include order kept: ${checked} files in ${found} module folders")
