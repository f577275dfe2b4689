# Helpers that keep every folder's CMakeLists.txt to a few declarative lines.
#
#   kelvane_library(NAME lang_scanner HDRS scanner.h SRCS scanner.cc
#                   DEPS kelvane::lang_token kelvane::base)
#   kelvane_test(NAME lang_scanner_test SRCS scanner_test.cc DEPS kelvane::lang_scanner)

function(kelvane_library)
  cmake_parse_arguments(K "" "NAME" "HDRS;SRCS;DEPS" ${ARGN})
  add_library(kelvane_${K_NAME} STATIC ${K_SRCS} ${K_HDRS})
  add_library(kelvane::${K_NAME} ALIAS kelvane_${K_NAME})
  target_include_directories(kelvane_${K_NAME} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src> $<INSTALL_INTERFACE:include/kelvane>)
  target_link_libraries(kelvane_${K_NAME} PUBLIC ${K_DEPS})
  # Installed as kelvane::NAME (cmake/Install.cmake).
  set_target_properties(kelvane_${K_NAME} PROPERTIES EXPORT_NAME ${K_NAME})
  set_property(GLOBAL APPEND PROPERTY KELVANE_LIBRARIES kelvane_${K_NAME})
endfunction()

function(kelvane_test)
  if(NOT KELVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(K "" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${K_NAME} ${K_SRCS})
  target_include_directories(${K_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${K_NAME} PRIVATE ${K_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${K_NAME} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
