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
