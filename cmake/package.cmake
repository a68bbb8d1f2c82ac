# What a host author takes: `cmake --install` and the CPack zip put QNTLib.dll,
# qntpair.exe and the other bitness's library and helpers in bin/, the
# headers in include/, the import libraries for the MinGW and the MSVC linker
# in lib/, and a CMake package in lib/cmake/QNTLib, with the README beside them.
include(CMakePackageConfigHelpers)

# The MSVC linker's import library, made from the .def file the DLL exports
# by, so that it names the same exports at the same ordinals.
find_program(QNT_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
set(QNT_DEF_FILE ${PROJECT_SOURCE_DIR}/src/platform/win32/QNTLib.def)
set(QNT_MSVC_IMPLIB ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/QNTLib.lib)
add_custom_command(OUTPUT ${QNT_MSVC_IMPLIB}
  COMMAND ${QNT_DLLTOOL} -m i386:x86-64 -d ${QNT_DEF_FILE} -D QNTLib.dll -l ${QNT_MSVC_IMPLIB}
  DEPENDS ${QNT_DEF_FILE}
  COMMENT "Import library for the MSVC linker: QNTLib.lib"
  VERBATIM)
add_custom_target(QNTLib_msvc_import_library ALL DEPENDS ${QNT_MSVC_IMPLIB})

install(TARGETS QNTLib RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${QNT_MSVC_IMPLIB} DESTINATION lib)
install(FILES include/qntlib.h include/qntlib.hpp DESTINATION include)
if(TARGET qntpair)
  install(TARGETS qntpair RUNTIME DESTINATION bin)
endif()
# The helpers for windows of the other bitness (see "What a host ships"):
# qnthook64.exe from this build, QNTLib32.dll and qnthook32.exe from the x86
# one, copied beside ours when the mingw32 preset was built first.
install(TARGETS qnthook RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/bin/QNTLib32.dll ${CMAKE_BINARY_DIR}/bin/qnthook32.exe DESTINATION bin OPTIONAL)
install(FILES README.md DESTINATION .)
install(FILES docs/demo.png DESTINATION docs)  # the README shows it

configure_package_config_file(cmake/QNTLibConfig.cmake.in ${CMAKE_BINARY_DIR}/QNTLibConfig.cmake
  INSTALL_DESTINATION lib/cmake/QNTLib)
# The version file also refuses a 32-bit consumer: the DLL is 64-bit.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QNTLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QNTLibConfig.cmake ${CMAKE_BINARY_DIR}/QNTLibConfigVersion.cmake
  DESTINATION lib/cmake/QNTLib)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QNTLib)
set(CPACK_PACKAGE_VENDOR QNTLib)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pairs two top-level windows so that they behave as one layout")
set(CPACK_PACKAGE_FILE_NAME QNTLib-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)  # the zip holds one folder of that name
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
