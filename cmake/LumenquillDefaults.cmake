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
