# The one place for compiler flags: every target of the project calls lq_defaults().
function(lq_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wno-missing-field-initializers)
  if(LQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # At the end of the target's folder its options and links are final, and the imported libraries it
  # links (found in that folder) are in sight.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL lq_sort_for_precompiled_headers [[${target}]])")
endfunction()

# Precompiled headers. Every unit parses the third-party headers most files include (the standard
# library, the JSON library, gtest in the tests) before any code of its own, about 3 s of a batch's
# 10 to 16; precompiled, they are parsed once for all the units that share them.
# The standard headers are those most of the project includes (not <iostream>: its static
# initialiser would run in every program). Forced in first, each of them means in a file what it
# would mean included there. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which shows
# a file that leans on one without including it.
set(LQ_PRECOMPILED_HEADERS
    <algorithm> <array> <atomic> <cerrno> <charconv> <chrono> <cmath> <condition_variable> <cstddef>
    <cstdint> <cstdio> <cstdlib> <cstring> <exception> <filesystem> <fstream> <functional> <limits>
    <map> <memory> <mutex> <optional> <set> <span> <sstream> <stdexcept> <string> <string_view>
    <system_error> <thread> <utility> <variant> <vector> <nlohmann/json.hpp>)

# The compile flags that the libraries in <links> lend to the targets linking them: an imported
# library's options (pkg-config's -pthread) and its call for position-independent code (Qt asks its
# users for -fPIC). An imported library is in sight only in the folder that found it, so each
# target of ours records what it lends (LQ_LENT_FLAGS) for the targets of other folders that link it.
function(lq_lent_flags links out)
  set(flags "")
  set(seen "")
  set(pending ${links})
  while(pending)
    list(POP_FRONT pending library)
    # A private link of a static library ($<LINK_ONLY:...>) lends nothing, nor does a plain file.
    if(NOT TARGET ${library} OR library IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${library})
    get_target_property(lent ${library} LQ_LENT_FLAGS)
    if(NOT lent STREQUAL "lent-NOTFOUND")
      list(APPEND flags ${lent})
      continue()
    endif()
    get_target_property(pic ${library} INTERFACE_POSITION_INDEPENDENT_CODE)
    get_target_property(options ${library} INTERFACE_COMPILE_OPTIONS)
    get_target_property(next ${library} INTERFACE_LINK_LIBRARIES)
    if(pic)
      list(APPEND flags -fPIC)
    endif()
    if(options)
      list(APPEND flags ${options})
    endif()
    if(next)
      list(APPEND pending ${next})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# A precompiled header is valid only under the flags it was made with, and GCC refuses one made
# with a macro that the unit using it does not define. So the targets are sorted into kinds by
# their compile options, the flags their links lend them (the test programs compile at -O0, the
# speech worker with the audio library's definitions, Qt's users with -fPIC) and their header list
# (gtest only for the programs that link it); each kind's header is made by a target of its own
# with those flags and only the definitions the headers' own libraries give. Called at the end of
# each target's folder, where its options and links are final.
function(lq_sort_for_precompiled_headers target)
  set(headers ${LQ_PRECOMPILED_HEADERS})
  set(libraries nlohmann_json::nlohmann_json)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(GTest::gtest IN_LIST links OR GTest::gtest_main IN_LIST links)
    list(APPEND headers <gtest/gtest.h>)
    list(APPEND libraries GTest::gtest)
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  lq_lent_flags("${links}" lent)
  set(flags ${options} ${lent})
  list(REMOVE_DUPLICATES flags)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  lq_lent_flags("${interface}" lends)
  set_target_properties(${target} PROPERTIES LQ_LENT_FLAGS "${lends}")
  string(MD5 kind "${flags};${headers}")
  get_property(known GLOBAL PROPERTY LQ_PCH_KINDS)
  if(NOT kind IN_LIST known)
    set_property(GLOBAL APPEND PROPERTY LQ_PCH_KINDS ${kind})
    set_property(GLOBAL PROPERTY LQ_PCH_${kind}_FLAGS "${flags}")
    set_property(GLOBAL PROPERTY LQ_PCH_${kind}_HEADERS "${headers}")
    set_property(GLOBAL PROPERTY LQ_PCH_${kind}_LIBRARIES "${libraries}")
  endif()
  set_property(GLOBAL APPEND PROPERTY LQ_PCH_${kind}_TARGETS ${target})
endfunction()

# Once every folder is read: a header for each kind of two targets or more (one target alone gains
# less than its header costs to make).
function(lq_precompile_headers)
  get_property(kinds GLOBAL PROPERTY LQ_PCH_KINDS)
  set(maker_source ${CMAKE_BINARY_DIR}/lq_precompiled_headers.cpp)
  file(CONFIGURE OUTPUT ${maker_source} CONTENT "// Compiles a precompiled header of the build alone.\n")
  set(number 0)
  foreach(kind IN LISTS kinds)
    get_property(targets GLOBAL PROPERTY LQ_PCH_${kind}_TARGETS)
    list(LENGTH targets count)
    if(count LESS 2)
      continue()
    endif()
    get_property(flags GLOBAL PROPERTY LQ_PCH_${kind}_FLAGS)
    get_property(headers GLOBAL PROPERTY LQ_PCH_${kind}_HEADERS)
    get_property(libraries GLOBAL PROPERTY LQ_PCH_${kind}_LIBRARIES)
    math(EXPR number "${number} + 1")
    set(maker lq_precompiled_headers_${number})
    add_library(${maker} OBJECT ${maker_source})
    set_target_properties(${maker} PROPERTIES COMPILE_OPTIONS "${flags}")
    target_compile_features(${maker} PRIVATE cxx_std_20)
    target_link_libraries(${maker} PRIVATE ${libraries})
    target_precompile_headers(${maker} PRIVATE ${headers})
    foreach(target IN LISTS targets)
      target_precompile_headers(${target} REUSE_FROM ${maker})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL lq_precompile_headers)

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
# runs beside it, the one slot of the "takes" resource, which the recorder's own take cases hold one
# at a time, and two processors, so that where scripts/test asks for one job more than the cores
# (two cores: three) nothing but the page unit tests runs beside it. Those start first, with the page
# unit tests beside them; then the other desktops, before the lighter suites (a cost above theirs):
# the desktops are the longest part of the run.
set(LQ_DESKTOPS_AT_ONCE 1 CACHE STRING "How many tests that start a desktop may run at once")
function(lq_desktop_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WHOLE" "" "")
  if(arg_WHOLE)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "desktop:${LQ_DESKTOPS_AT_ONCE},takes:1"
                                            PROCESSORS 2 COST 2000)
  else()
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS desktop:1 PROCESSORS 1 COST 1000)
  endif()
endfunction()
