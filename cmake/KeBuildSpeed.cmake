# Build speed on a small machine: precompiled Qt headers, tests compiled
# without optimisation, and a faster linker.
#
# - One header, cmake/pch/ke_shared_pch.h, is precompiled twice: once with the
#   build's own flags for the libraries and the benchmarks, once unoptimised
#   for the tests. Every target takes one of the two (REUSE_FROM), so the Qt
#   headers are compiled two times in a whole build.
# - The tests' own files build with -O0: what they test, the libraries, keeps
#   the build's optimisation, and a test file compiles three times faster.
# - mold links when the machine has it, else lld, else the default linker.
# -Winvalid-pch says so when the compiler refuses a precompiled header (it then
# parses the headers as usual: slower, never wrong).

option(KE_PCH "Precompile the Qt headers" ON)

if(NOT KE_LINKER)
  find_program(KE_MOLD_PROGRAM mold)
  find_program(KE_LLD_PROGRAM ld.lld)
  if(KE_MOLD_PROGRAM)
    set(KE_LINKER mold)
  elseif(KE_LLD_PROGRAM)
    set(KE_LINKER lld)
  endif()
endif()
if(KE_LINKER)
  add_link_options(-fuse-ld=${KE_LINKER})
  message(STATUS "Linker: ${KE_LINKER}")
endif()

# GStreamer's flags bring -pthread (the macro _REENTRANT) to the targets that
# build against it; every target gets it, so that all take the same
# precompiled header. It changes nothing else with glibc.
add_compile_options(-pthread)

# The options a test's own files build with.
set(KE_TEST_COMPILE_OPTIONS -O0)

if(KE_PCH)
  add_compile_options(-Winvalid-pch)
  # The owners build with Qt Core's macros alone: a target that adds others
  # still takes the header (none of them is read there).
  foreach(owner ke_pch_optimised ke_pch_tests)
    add_library(${owner} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/ke_pch_owner.cpp)
    target_link_libraries(${owner} PRIVATE Qt5::Core)
    target_precompile_headers(${owner} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/ke_shared_pch.h)
  endforeach()
  target_compile_options(ke_pch_tests PRIVATE ${KE_TEST_COMPILE_OPTIONS})
endif()

# ke_precompile(target): the optimised header (libraries, benchmarks).
function(ke_precompile target)
  if(KE_PCH)
    target_precompile_headers(${target} REUSE_FROM ke_pch_optimised)
  endif()
endfunction()

# ke_precompile_test(target): the test flags and the tests' header.
function(ke_precompile_test target)
  target_compile_options(${target} PRIVATE ${KE_TEST_COMPILE_OPTIONS})
  if(KE_PCH)
    target_precompile_headers(${target} REUSE_FROM ke_pch_tests)
    ke_skip_precompile_for_moc(${target})
  endif()
endfunction()

# A test or benchmark includes its moc output in its own file, which leaves
# the target's moc compilation all but empty: loading the precompiled header
# there would cost more than the file.
function(ke_skip_precompile_for_moc target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
