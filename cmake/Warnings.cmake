# Warnings are errors for our own code only; system headers stay quiet.
set(TOLVANE_WARNINGS -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Werror)
# The fuzzing build uses clang, which spells the local-shadow warning differently.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND TOLVANE_WARNINGS -Wshadow-uncaptured-local)
else()
  list(APPEND TOLVANE_WARNINGS -Wshadow=local)
endif()

function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE ${TOLVANE_WARNINGS})
endfunction()
