# Warnings for our own code only; system headers stay quiet. They are errors
# only when asked for (the test command does): a user or a packager with a
# newer compiler should not fail on the first warning it adds.
option(TOLVANE_WERROR "Treat warnings in our own code as errors" OFF)

set(TOLVANE_WARNINGS -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
if(TOLVANE_WERROR)
  list(APPEND TOLVANE_WARNINGS -Werror)
endif()
# The fuzzing build uses clang, which spells the local-shadow warning differently.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND TOLVANE_WARNINGS -Wshadow-uncaptured-local)
else()
  list(APPEND TOLVANE_WARNINGS -Wshadow=local)
endif()

function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE ${TOLVANE_WARNINGS})
endfunction()
