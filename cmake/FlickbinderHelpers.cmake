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

# fb_host_module(target OUTPUT_NAME name SOURCES src... EXPORTS symbol...
#                [LIBRARIES lib...] [DEFINITIONS def...] [OPTIONS option...]
#                [OUTPUT_DIRECTORY dir])
# A module that other people's programs load (media players, GTK programs),
# built from its own sources. Those programs carry no sanitizer runtime, so
# the module is built without the sanitizers; it exports EXPORTS and nothing
# else, through a version script made from that list, so that no template of
# ours binds to the host's copy. With the tests and a sanitized host, a copy
# target_sanitized is made from the same sources and options with
# FB_SANITIZED_COPIES, hiding the same symbols, into a folder of its own
# (${CMAKE_CURRENT_BINARY_DIR}/target_sanitized): tests load it into an
# uninstrumented host (python3) with FB_SANITIZER_RUNTIME preloaded, which
# the copy links to.
set(FB_SANITIZED_COPIES "address,undefined" CACHE STRING
    "Sanitizers of the modules' test copies: address,undefined, or thread (by hand)")
function(fb_host_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY"
                        "SOURCES;EXPORTS;LIBRARIES;DEFINITIONS;OPTIONS" ${ARGN})
  if(NOT ARG_OUTPUT_NAME OR NOT ARG_SOURCES OR NOT ARG_EXPORTS)
    message(FATAL_ERROR "fb_host_module(${target}) needs OUTPUT_NAME, SOURCES and EXPORTS")
  endif()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  list(JOIN ARG_EXPORTS "; " globals)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n" @ONLY)
  set(modules ${target})
  if(FB_TESTS AND FB_SANITIZED_HOST)
    list(APPEND modules ${target}_sanitized)
  endif()
  foreach(module IN LISTS modules)
    add_library(${module} MODULE ${ARG_SOURCES})
    target_include_directories(${module} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${module} PRIVATE ${ARG_LIBRARIES})
    target_compile_definitions(${module} PRIVATE ${ARG_DEFINITIONS})
    target_compile_options(${module} PRIVATE ${ARG_OPTIONS})
    target_link_options(${module} PRIVATE -Wl,-z,defs -Wl,--version-script=${map})
    set_target_properties(${module} PROPERTIES
      PREFIX lib OUTPUT_NAME ${ARG_OUTPUT_NAME} LINK_DEPENDS ${map}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Whatever the build adds (the sanitizers, the fuzzer's instrumentation)
    # stays out of what the host loads.
    fb_without_sanitizers(${module})
  endforeach()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(NOT TARGET ${target}_sanitized)
    return()
  endif()
  set(copy ${target}_sanitized)
  set_target_properties(${copy} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${copy})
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
