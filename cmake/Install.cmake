# What `cmake --install` puts where, by component:
#   runtime      bin/kelvane, and lib/kelvane/libkelvane_plugins.so, which the
#                program loads from ../lib/kelvane when a policy uses a plugin
#   development  lib/kelvane/libkelvane_*.a (the engine, the standard imports,
#                the plugin kit and what they use), the headers of the
#                engine and the kit (and what they include) under
#                include/kelvane, and the package lib/cmake/kelvane, so that
#                a host project writes find_package(kelvane) and links
#                kelvane::engine (or kelvane::sdk_serve for a plugin)
# `make package` makes a Debian package of the runtime component (CPack).
include(CMakePackageConfigHelpers)

install(TARGETS kelvane RUNTIME DESTINATION bin COMPONENT runtime)
install(TARGETS kelvane_plugins LIBRARY DESTINATION lib/kelvane COMPONENT runtime)

get_property(_libraries GLOBAL PROPERTY KELVANE_LIBRARIES)
install(TARGETS ${_libraries} EXPORT kelvaneTargets
        ARCHIVE DESTINATION lib/kelvane COMPONENT development)
# The headers: the engine's (kelvane.h, and standard_imports.h for the
# standard imports), the plugin kit's and the import framework's, the JSON
# reader that plugins read their files with, and what they include; not the
# framework's helpers for the tests of the standard imports (testing.h).
include(${CMAKE_CURRENT_LIST_DIR}/PublicHeaders.cmake)
file(GLOB _kit RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/sdk/serve/*.h ${PROJECT_SOURCE_DIR}/src/sdk/framework/*.h)
list(REMOVE_ITEM _kit sdk/framework/testing.h)
kelvane_public_headers(_headers engine/kelvane.h engine/standard_imports.h base/json_document.h ${_kit})
foreach(_h IN LISTS _headers)
  get_filename_component(_dir ${_h} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${_h} DESTINATION include/kelvane/${_dir}
          COMPONENT development)
endforeach()
install(EXPORT kelvaneTargets NAMESPACE kelvane:: DESTINATION lib/cmake/kelvane
        COMPONENT development)
if(KELVANE_SANITIZE)
  # Archives built with the sanitizers need their runtime in the program.
  target_link_options(kelvane_base INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kelvaneConfig.cmake INSTALL_DESTINATION lib/cmake/kelvane)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kelvaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kelvaneConfig.cmake ${CMAKE_BINARY_DIR}/kelvaneConfigVersion.cmake
        DESTINATION lib/cmake/kelvane COMPONENT development)

# The Debian package: the program and its plugin support library, with the
# shared libraries they need as dependencies (dpkg-shlibdeps).
set(KELVANE_PACKAGE_CONTACT "kelvane maintainers <kelvane@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_CONTACT "${KELVANE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Simulator of the Kelvane policy language: apply, test, format and document policies")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kelvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
