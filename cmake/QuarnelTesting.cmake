include(GoogleTest)

# quarnel_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [FIXTURES ...])
# One GoogleTest executable; every TEST becomes its own CTest case. Tests find
# the shared sample PDFs through QUARNEL_CORPUS_DIR, their own fixtures
# through QUARNEL_TEST_DATA_DIR and the corpus converted once for the
# end-to-end tests through QUARNEL_E2E_CORPUS_OUT and the layout documents
# converted once through QUARNEL_E2E_LAYOUT_OUT. FIXTURES names CTest
# fixtures that must have run first.
function(quarnel_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    QUARNEL_CORPUS_DIR="${QUARNEL_CORPUS_DIR}"
    QUARNEL_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QUARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUARNEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    QUARNEL_E2E_CORPUS_OUT="${CMAKE_BINARY_DIR}/e2e-corpus"
    QUARNEL_E2E_LAYOUT_OUT="${CMAKE_BINARY_DIR}/e2e-layout")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # Empty values would shift the property list, so only given ones are set.
  set(_props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  if(T_FIXTURES)
    list(APPEND _props FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

# quarnel_library(NAME name [SHARED] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library made of every .cpp of the calling folder (sub-folders not
# included), so adding a file needs no edit here. SHARED makes it a shared
# library instead: for the services that libraries loaded at run time (the
# printer driver's) share with the program that loads them, so that both
# see one copy of their state.
function(quarnel_library)
  cmake_parse_arguments(L "SHARED" "NAME" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    if(L_SHARED)
      add_library(${L_NAME} SHARED ${_srcs})
      set_target_properties(${L_NAME} PROPERTIES OUTPUT_NAME quarnel-${L_NAME})
    else()
      add_library(${L_NAME} STATIC ${_srcs})
    endif()
    target_link_libraries(${L_NAME} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  else()
    add_library(${L_NAME} INTERFACE)
    target_link_libraries(${L_NAME} INTERFACE ${L_PUBLIC_LIBS})
  endif()
endfunction()

# quarnel_test_folder(PREFIX prefix LIBS ... [FIXTURES ...] [EXCEPT stem ...])
# One test executable per *Test.cpp file of the calling folder, so that one
# file that does not compile does not hold back the others. Files named
# *Support.cpp are shared helpers linked into each. The files named in
# EXCEPT (without extension) are left to the caller, for tests that need
# other fixtures.
function(quarnel_test_folder)
  cmake_parse_arguments(F "" "PREFIX;TIMEOUT" "LIBS;FIXTURES;EXCEPT" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Support.cpp)
  foreach(_t ${_tests})
    get_filename_component(_stem ${_t} NAME_WE)
    if(_stem IN_LIST F_EXCEPT)
      continue()
    endif()
    quarnel_add_test(NAME ${F_PREFIX}_${_stem} SOURCES ${_t} ${_support} LIBS ${F_LIBS} TIMEOUT ${F_TIMEOUT}
                     FIXTURES ${F_FIXTURES})
  endforeach()
endfunction()
