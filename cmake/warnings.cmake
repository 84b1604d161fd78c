# Project code is compiled with warnings as errors; third-party headers are
# included as system headers so their warnings stay theirs.
function(sv_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wimplicit-fallthrough -Wnon-virtual-dtor
    -Wdouble-promotion -Werror)
endfunction()
