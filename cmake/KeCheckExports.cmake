# Compares the dynamic symbols that a library defines with a list of names.
# cmake -DNM=nm -DLIB=<library> -DEXPECTED=<file> -P KeCheckExports.cmake
# The list holds one demangled name a line (as nm -DC prints it); lines
# beginning with # are comments. Fails on any name missing or extra.
execute_process(COMMAND "${NM}" -DC --defined-only "${LIB}"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}: ${rc}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(actual "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND actual "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)

file(STRINGS "${EXPECTED}" wanted REGEX "^[^#]")
list(REMOVE_DUPLICATES wanted)

set(extra ${actual})
list(REMOVE_ITEM extra ${wanted})
set(missing ${wanted})
list(REMOVE_ITEM missing ${actual})
list(LENGTH actual count)
message(STATUS "${LIB}: ${count} names exported")
if(extra OR missing)
  string(REPLACE ";" "\n  " extra "${extra}")
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "exports differ\nextra:\n  ${extra}\nmissing:\n  ${missing}")
endif()
