# Warnings are errors for our own code only; system headers stay quiet.
set(TOLVANE_WARNINGS -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow=local -Werror)

function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE ${TOLVANE_WARNINGS})
endfunction()
