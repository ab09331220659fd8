# The WordPerfect readers' tests: tables of small documents at library
# level, the shared corpus compared with wpd2text, and whole sources through
# the real kivcomp.
kiv_test(wordperfect_reader_test
  SOURCES wordperfect_reader_test.cpp
  LIBS kiv_compiler)
kiv_test(wordperfect_corpus_test
  SOURCES wordperfect_corpus_test.cpp
  LIBS kiv_compiler kiv_compiler_test_support)
add_dependencies(wordperfect_corpus_test kivcomp)
kiv_test(wordperfect_kivcomp_test
  SOURCES wordperfect_kivcomp_test.cpp
  LIBS kiv_compiler_test_support)
add_dependencies(wordperfect_kivcomp_test kivcomp)

# Fuzzing the WordPerfect readers (clang, -DKIV_FUZZ=ON).
kiv_fuzz_target(fuzz_wordperfect
  SOURCES fuzz_wordperfect.cpp
    ${CMAKE_SOURCE_DIR}/compiler/source_stream.cpp
    ${CMAKE_SOURCE_DIR}/compiler/source_line.cpp
    ${CMAKE_SOURCE_DIR}/compiler/wordperfect_line.cpp
    ${CMAKE_SOURCE_DIR}/compiler/wordperfect_tables.cpp
    ${CMAKE_SOURCE_DIR}/compiler/wordperfect42_reader.cpp
    ${CMAKE_SOURCE_DIR}/compiler/wordperfect50_reader.cpp
    ${CMAKE_SOURCE_DIR}/compiler/wordperfect_prefix.cpp)
