# Small helpers shared by every folder.

# ke_add_library(name STATIC|SHARED|MODULE sources... [LIBS libs...])
function(ke_add_library name kind)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(kind STREQUAL "STATIC")
    ke_precompile(${name})
  endif()
endfunction()

# ke_add_test(name sources... [LIBS libs...] [TIMEOUT s] [LABELS l...] [LOCKS r...])
# Every test runs headless, in its own temporary HOME. Tests that share a
# resource of the machine name it in LOCKS; ctest never runs two of them at
# once. Under the sanitizers, undefined behaviour ends the program (so the
# test fails), and allocations keep their whole stack (Qt's libraries have no
# frame pointers) so that the leak suppressions can match.
function(ke_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt5::Test ke_test_support ${A_LIBS})
  ke_precompile_test(${name})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND}
    -DCMD=$<TARGET_FILE:${name}> -DHOMEROOT=${CMAKE_BINARY_DIR}/testhome
    -P ${CMAKE_SOURCE_DIR}/cmake/KeRunTest.cmake)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;KE_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KE_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp;ASAN_OPTIONS=fast_unwind_on_malloc=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
  if(A_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${A_LOCKS}")
  endif()
endfunction()

# ke_add_bench(name sources... [LIBS libs...]): built, not run by ctest.
function(ke_add_bench name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  ke_precompile(${name})
  if(KE_PCH)
    ke_skip_precompile_for_moc(${name})
  endif()
endfunction()
