# Helpers shared by every folder's CMakeLists.

# kiv_include_root(TARGET FOLDER)
# Gives a folder's library the folder as its only include root: headers are
# named "folder/file.hpp", and the root holds just a link to that folder, so
# a target sees the headers of the libraries it links and no others.
function(kiv_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# kiv_test(NAME [SERIAL] SOURCES file... LIBS lib...)
# A GoogleTest executable registered with CTest. Tests find the built
# commands through KIV_BIN_DIR and the shared sample files through
# KIV_CORPUS (a test skips itself when that folder is absent). SERIAL tests
# (the ones that drive a real terminal in real time) run with nothing
# else beside them, so a loaded machine cannot make them miss a deadline;
# they carry the label "terminal".
function(kiv_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE LABELS terminal)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Tests may reach into any folder, and into tests/support.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    KIV_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    KIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KIV_CORPUS="${KIV_CORPUS_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ${serial})
endfunction()

# kiv_fuzz_target(NAME SOURCES file... [LIBS lib...])
# A libFuzzer target, built only with clang and -DKIV_FUZZ=ON. It compiles
# the reader's sources itself, so that they are instrumented too.
function(kiv_fuzz_target name)
  if(NOT (KIV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  # scripts/fuzz.sh builds them all through this target and runs each one
  # that fuzz_targets.txt names.
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${name})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name}\n")
endfunction()
# The list is written afresh at each configure.
file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
