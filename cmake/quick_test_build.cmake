# mxt_quick_test_build(target ...)
# Test programs, their rigs and the test framework are compiled without
# optimisation (debug information kept): at -O2 most of a tree's build time
# went into GoogleTest's expanded macros, about twice what -O0 takes, and
# none of it ships. The code under test is in the libraries a test links,
# built with the tree's own flags, so what is tested stays what ships.
include_guard(GLOBAL)

function(mxt_quick_test_build)
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
    endforeach()
endfunction()
