# Installs the library with its soname, the public header, a pkg-config file
# and a CMake package, so that a C or C++ host finds it the usual ways, and
# its licence.
include(CMakePackageConfigHelpers)

install(TARGETS tarvik EXPORT tarvikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvik/api.h ${PROJECT_BINARY_DIR}/include/tarvik/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvik)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT tarvikTargets NAMESPACE tarvik::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvik)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarvikConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvik)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarvikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarvikConfig.cmake ${PROJECT_BINARY_DIR}/tarvikConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvik)

# The .pc file names its prefix relative to itself, so an install moved with
# --prefix or DESTDIR still points at its own files.
file(RELATIVE_PATH tarvik_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" tarvik_pc_to_prefix "${tarvik_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarvik.pc.in ${PROJECT_BINARY_DIR}/tarvik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
