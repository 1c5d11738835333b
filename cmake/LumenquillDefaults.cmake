# The one place for compiler flags: every target of the project calls lq_defaults().
function(lq_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wno-missing-field-initializers)
  if(LQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

option(LQ_WERROR "Treat warnings as errors" OFF)

# The libraries compile in batches of several files (unity builds): a batch parses the headers its
# files share (the standard library, the JSON library, Qt) once instead of once a file. Off, every
# file compiles alone, as while editing one file; each file must compile either way, so a file-local
# name is never given to two files of one library.
option(LQ_UNITY_LIBRARIES "Compile the libraries in batches of several files" ON)
# 0 puts each library in one batch, which shows every clash of file-local names at once.
set(LQ_UNITY_BATCH_SIZE 8 CACHE STRING "Files in one batch of a library")
function(lq_batched target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${LQ_UNITY_LIBRARIES}
                                             UNITY_BUILD_BATCH_SIZE ${LQ_UNITY_BATCH_SIZE})
endfunction()

# Tests that start a whole desktop (an X server, a window manager, a sound server, a browser engine).
# Each takes a slot of the "desktop" resource its resource spec holds (scripts/test sets
# LQ_DESKTOPS_AT_ONCE, the slots) and one processor, so lighter suites run beside it. WHOLE marks a
# test that measures the wall clock as a user sees it: it takes every slot, so that no other desktop
# runs beside it, and the one slot of the "takes" resource, which the recorder's own take cases hold
# one at a time. Those start first, while only the page unit tests run beside them; then the other
# desktops, before the lighter suites (a cost above theirs): one after another they are the longest
# part of the run.
set(LQ_DESKTOPS_AT_ONCE 1 CACHE STRING "How many tests that start a desktop may run at once")
function(lq_desktop_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WHOLE" "" "")
  if(arg_WHOLE)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "desktop:${LQ_DESKTOPS_AT_ONCE},takes:1"
                                            PROCESSORS 1 COST 2000)
  else()
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS desktop:1 PROCESSORS 1 COST 1000)
  endif()
endfunction()
