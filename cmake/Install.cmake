# The headers, both libraries, the CMake package and the pkg-config file.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(DIRECTORY include/ TYPE INCLUDE)
install(TARGETS vekplatform ptpmodel EXPORT PtpModel INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/PtpModel)
install(EXPORT PtpModel NAMESPACE Ptp:: FILE PtpModelConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(PtpModelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PtpModelConfigVersion.cmake DESTINATION ${package_dir})

# The prefix is known only at install time, so the pkg-config file is filled in two steps.
set(pc_file ${PROJECT_BINARY_DIR}/ptpmodel.pc)
set(pc_prefix "@pc_prefix@")
set(pc_libdir [[${prefix}]])
set(pc_includedir [[${prefix}]])
cmake_path(APPEND pc_libdir ${CMAKE_INSTALL_LIBDIR})
cmake_path(APPEND pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(cmake/ptpmodel.pc.in ${pc_file}.in @ONLY)
install(CODE "
  get_filename_component(pc_prefix \"\${CMAKE_INSTALL_PREFIX}/\" ABSOLUTE)
  configure_file([[${pc_file}.in]] [[${pc_file}]] @ONLY)")
install(FILES ${pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
