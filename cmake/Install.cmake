# Installation as a distribution installs it: headers, the libraries with their SONAME, a CMake
# package (find_package(CompactFunction) gives CompactFunction::CompactFunction, ::CompactStreams
# and ::Facade) with a version file, pkg-config files, the tool, and a DEB package of all of it.
include(CMakePackageConfigHelpers)

set(publicLibraries CompactFunction LUMHost CompactStreams CompactFunctionFacade)
set_target_properties(CompactFunctionFacade PROPERTIES EXPORT_NAME Facade)
# The shared libraries find one another beside themselves, the tool finds them from its own folder:
# an installed tree works wherever it is unpacked, with no LD_LIBRARY_PATH.
file(RELATIVE_PATH libraryFromTool ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(CompactFunction LUMHost CompactStreams CompactFunctionFacade PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${publicLibraries} EXPORT CompactFunctionTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET compactfn)
  set_target_properties(compactfn PROPERTIES INSTALL_RPATH "$ORIGIN/${libraryFromTool}")
  install(TARGETS compactfn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(headerDir ${CMAKE_INSTALL_INCLUDEDIR}/CompactFunction)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/AdvancedMathematics/interfaces/ DESTINATION ${headerDir}
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/facade/include/ DESTINATION ${headerDir} FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/streams/include/ DESTINATION ${headerDir}/streams
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/ DESTINATION ${headerDir}/host FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/version/CompactFunctionVersion.h DESTINATION ${headerDir})

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/CompactFunction)
install(EXPORT CompactFunctionTargets NAMESPACE CompactFunction:: DESTINATION ${packageDir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CompactFunctionConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CompactFunctionConfig.cmake INSTALL_DESTINATION ${packageDir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CompactFunctionConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CompactFunctionConfig.cmake
  ${PROJECT_BINARY_DIR}/CompactFunctionConfigVersion.cmake DESTINATION ${packageDir})

# pkg-config files find the install from their own folder (${pcfiledir}), so that an installed tree
# moved elsewhere still works; the way back to the prefix is counted from the real libdir, multiarch
# part included (/usr/lib/x86_64-linux-gnu/pkgconfig is three levels below /usr).
file(RELATIVE_PATH pcPrefixFromPcDir ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH pcLibdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH pcIncludedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
string(REGEX REPLACE "/$" "" pcPrefixFromPcDir "${pcPrefixFromPcDir}")
foreach(pcFile compactfunction compactfunction-facade)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pcFile}.pc.in ${PROJECT_BINARY_DIR}/${pcFile}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pcFile}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSES/GPL-2.0.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/LICENSES)
# The pages only: a folder without pages (docs/images) is not installed empty.
file(GLOB docPages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${docPages} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# One DEB of the libraries, their headers and the tool: cpack in the build folder writes it. Its
# paths are those of the configured prefix (configure with CMAKE_INSTALL_PREFIX=/usr for a system
# package, which also gives the multiarch libdir).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME compactfunction)
set(CPACK_PACKAGE_VENDOR "The CompactFunction developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Compact functions: adaptive hierarchical bicubic Hermite approximations of f(x, y), library and tool")
set(CPACK_PACKAGE_CONTACT "The CompactFunction developers <compactfunction@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/host ${PROJECT_BINARY_DIR}/AdvancedMathematics
  ${PROJECT_BINARY_DIR}/streams ${PROJECT_BINARY_DIR}/facade)
if(COMPACTFN_PYTHON_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${COMPACTFN_PYTHON_PACKAGE_DEPENDS})
endif()
include(CPack)
