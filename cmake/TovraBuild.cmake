# How the project is built: the layering of the libraries, unity batches,
# the linker and debug information. Each choice is a cache option, so a
# developer can turn one off to compare.

# Widget code lives in ui/ folders, widgets/, shell/ and app/ (paths relative
# to src/); everything else is logic.
set(TOVRA_UI_PATH_REGEX "(^|/)ui/|^(widgets|shell|app)/")

# Unity builds: sources of a target compiled in batches, so the Qt headers
# are parsed once per batch instead of once per file.
option(TOVRA_UNITY_BUILD "Compile each library and test program in unity batches" ON)
set(TOVRA_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")
function(tovra_unity target)
  if(TOVRA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOVRA_UNITY_BATCH_SIZE})
  endif()
endfunction()

# lld links the large test programs in a fraction of the default linker's time.
option(TOVRA_USE_LLD "Link with lld when it is installed" ON)
if(TOVRA_USE_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" TOVRA_HAVE_LLD)
  if(TOVRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The compiler hands its assembly to the assembler through a pipe, so a large
# unity batch never writes hundreds of megabytes to a small /tmp.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-pipe)
endif()

# Line tables only by default: a crash's backtrace still names file and line,
# and the build folder stays a fraction of its size with full information
# (which a developer asks for with -DTOVRA_DEBUG_INFO=full).
set(TOVRA_DEBUG_INFO "lines" CACHE STRING "Debug information in RelWithDebInfo builds: lines or full")
if(TOVRA_DEBUG_INFO STREQUAL "lines" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# Debug information goes to .dwo files beside the objects: the linker never
# copies it, and gdb still finds every line and local in the build folder.
option(TOVRA_SPLIT_DWARF "Keep debug information in split .dwo files" ON)
if(TOVRA_SPLIT_DWARF AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
endif()

# Sanitizers for a whole build, in a build folder of its own, e.g.
#   cmake -S . -B build-asan -G Ninja -DTOVRA_SANITIZE=address,undefined
# Every library, program and test is instrumented. The run-time options and
# the suppression files of cmake/sanitizers/ are built into the test programs
# (so a test's listing and a test run by hand behave alike), and each test
# program puts them into its environment (so programs it starts get them
# too). Any report fails the test. CI stays on the plain build.
set(TOVRA_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize= takes them (e.g. address,undefined)")
set(TOVRA_SANITIZER_OPTIONS "")
if(TOVRA_SANITIZE)
  add_compile_options(-fsanitize=${TOVRA_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TOVRA_SANITIZE})
  set(_tovra_supp ${PROJECT_SOURCE_DIR}/cmake/sanitizers)
  # new_delete_type_mismatch is off: Chromium inside Qt WebEngine frees some
  # of its objects with the size of a base class, and this check cannot be
  # suppressed by library. Our own code gets the same fault from a base
  # without a virtual destructor, which the compiler warns of.
  set(TOVRA_SANITIZER_OPTIONS
    ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:new_delete_type_mismatch=0
    LSAN_OPTIONS=suppressions=${_tovra_supp}/lsan.supp
    UBSAN_OPTIONS=suppressions=${_tovra_supp}/ubsan.supp:print_stacktrace=1:halt_on_error=1)
endif()
