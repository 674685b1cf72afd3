# Installation: headers, the libraries, a CMake package (find_package(CompactFunction) gives the
# imported targets CompactFunction::CompactFunction and CompactFunction::CompactStreams, the file
# streams of both formats) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS CompactFunction LUMHost CompactStreams CompactFunctionFacade EXPORT CompactFunctionTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/AdvancedMathematics/interfaces/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/CompactFunction FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/streams/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/CompactFunction/streams FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/facade/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/CompactFunction FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/CompactFunction/host FILES_MATCHING PATTERN "*.h")

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/CompactFunction)
install(EXPORT CompactFunctionTargets NAMESPACE CompactFunction:: DESTINATION ${packageDir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CompactFunctionConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CompactFunctionConfig.cmake INSTALL_DESTINATION ${packageDir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CompactFunctionConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CompactFunctionConfig.cmake
  ${PROJECT_BINARY_DIR}/CompactFunctionConfigVersion.cmake DESTINATION ${packageDir})

configure_file(${PROJECT_SOURCE_DIR}/cmake/compactfunction.pc.in ${PROJECT_BINARY_DIR}/compactfunction.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/compactfunction.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
