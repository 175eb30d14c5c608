# fb_add_gtest(NAME src... LIBS lib...)
# A GoogleTest executable whose tests are discovered when ctest runs.
function(fb_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 300 LABELS unit)
endfunction()

# fb_add_fuzzer(NAME source LIBS lib...)
# With FB_FUZZ a libFuzzer binary fuzz_NAME; otherwise the same entry point linked
# to a small replay main. Either way ctest replays tests/fuzz/corpus/NAME.
function(fb_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(target fuzz_${name})
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(FB_FUZZ)
    add_executable(${target} ${source})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    add_test(NAME ${target}_replay COMMAND ${target} -runs=0 ${corpus})
  else()
    add_executable(${target} ${source} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    add_test(NAME ${target}_replay COMMAND ${target} ${corpus})
  endif()
  set_tests_properties(${target}_replay PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# fb_without_sanitizers(target)
# A module loaded into other programs (media players, GTK programs) runs
# without the sanitizers' runtime: its own compile and link options drop them.
function(fb_without_sanitizers target)
  foreach(kind COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${kind})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${kind} "${options}")
    endif()
  endforeach()
endfunction()

# fb_sanitized_copy(target copy)
# A copy of a module target, from the same sources and with the same options,
# built with FB_SANITIZED_COPIES into a folder of its own
# (${CMAKE_CURRENT_BINARY_DIR}/copy). The shipped module runs without the
# sanitizers; tests load this copy into an uninstrumented host (python3) with
# FB_SANITIZER_RUNTIME preloaded, which the copy links to. Call it where the
# target is made, so that its sources and imported libraries resolve the same.
set(FB_SANITIZED_COPIES "address,undefined" CACHE STRING
    "Sanitizers of the modules' test copies: address,undefined, or thread (by hand)")
function(fb_sanitized_copy target copy)
  get_target_property(sources ${target} SOURCES)
  add_library(${copy} MODULE ${sources})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
                   LINK_OPTIONS LINK_DEPENDS PREFIX OUTPUT_NAME CXX_VISIBILITY_PRESET
                   VISIBILITY_INLINES_HIDDEN)
    get_target_property(value ${target} ${property})
    if(value)
      set_target_properties(${copy} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  # Whatever else the build adds (the fuzzer's instrumentation) goes too.
  fb_without_sanitizers(${copy})
  target_compile_options(${copy} PRIVATE -fsanitize=${FB_SANITIZED_COPIES} -fno-omit-frame-pointer)
  if(FB_SANITIZED_COPIES MATCHES "undefined")
    target_compile_options(${copy} PRIVATE -fno-sanitize-recover=undefined)
  endif()
  if(FB_SANITIZED_COPIES MATCHES "thread")
    # The host carries ThreadSanitizer's runtime (its shared runtime cannot be
    # preloaded): the copy takes the runtime's symbols from it.
    target_link_options(${copy} PRIVATE -Wl,-z,undefs)
  else()
    target_link_options(${copy} PRIVATE -fsanitize=${FB_SANITIZED_COPIES} -shared-libsan)
  endif()
  set_target_properties(${copy} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${copy})
endfunction()

# The host of the sanitized copies in tests, FB_SANITIZED_HOST, and its
# environment in ctest, FB_SANITIZED_HOST_ENVIRONMENT. With AddressSanitizer:
# the system's Python with clang's shared runtime preloaded, and the
# sanitizers' options as scripts/test gives them, whoever runs ctest. With
# ThreadSanitizer: the same Python built into a program of our own that
# carries the runtime (fb_tsan_python, tests/tsan_python.c).
find_program(FB_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(FB_SANITIZED_HOST "")
set(FB_SANITIZED_HOST_ENVIRONMENT "")
if(FB_SANITIZED_COPIES MATCHES "thread")
  set(FB_SANITIZED_HOST $<TARGET_FILE:fb_tsan_python>)
  # It reports only what instrumented code does: GLib, GStreamer and Python
  # synchronize through futexes it cannot see. GLib's slices go through
  # malloc, which it follows from thread to thread. GStreamer's plugin
  # scanner, a program of its own, could not load the copy: the registry
  # is made in the host.
  set(FB_SANITIZED_HOST_ENVIRONMENT
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1:second_deadlock_stack=1"
    "G_SLICE=always-malloc"
    "GST_REGISTRY_FORK=no")
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND FB_SYSTEM_PYTHON)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
    OUTPUT_VARIABLE fb_runtime OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${fb_runtime}" AND EXISTS "${fb_runtime}")
    set(FB_SANITIZED_HOST ${FB_SYSTEM_PYTHON})
    set(FB_SANITIZED_HOST_ENVIRONMENT
      "LD_PRELOAD=${fb_runtime}"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
endif()
