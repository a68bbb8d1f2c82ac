# What a host author takes: `cmake --install` and the CPack zips. The package,
# QNTLib-<version>-win64.zip, holds both bitnesses: QNTLib.dll and
# QNTLib32.dll with their helpers and qntpair builds in bin/, the headers in
# include/, the import libraries for the MinGW and the MSVC linker and the
# .def file in lib/, a CMake package in lib/cmake/QNTLib, the sample hosts in
# samples/, and the README, LICENSE and CHANGELOG beside them. The symbols,
# QNTLib-<version>-win64-symbols.zip, hold each binary's debug file, in bin/
# as well: unpacked over the package, each lies beside its binary, where a
# debugger looks for it.
include(CMakePackageConfigHelpers)

# The MSVC linker's import libraries, made from the .def file the DLLs export
# by, so that they name the same exports at the same ordinals (and not the
# PRIVATE one). For x86 the tool decorates each name as a __cdecl function
# (_GetModuleQNT_V1), importing it by its undecorated name.
find_program(QNT_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
set(QNT_DEF_FILE ${PROJECT_SOURCE_DIR}/src/platform/win32/QNTLib.def)
set(QNT_MSVC_IMPLIB ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/QNTLib.lib)
set(QNT_MSVC_IMPLIB32 ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/QNTLib32.lib)
add_custom_command(OUTPUT ${QNT_MSVC_IMPLIB} ${QNT_MSVC_IMPLIB32}
  COMMAND ${QNT_DLLTOOL} -m i386:x86-64 -d ${QNT_DEF_FILE} -D QNTLib.dll -l ${QNT_MSVC_IMPLIB}
  COMMAND ${QNT_DLLTOOL} -m i386 -d ${QNT_DEF_FILE} -D QNTLib32.dll -l ${QNT_MSVC_IMPLIB32}
  DEPENDS ${QNT_DEF_FILE}
  COMMENT "Import libraries for the MSVC linker: QNTLib.lib, QNTLib32.lib"
  VERBATIM)
add_custom_target(QNTLib_msvc_import_library ALL DEPENDS ${QNT_MSVC_IMPLIB} ${QNT_MSVC_IMPLIB32})

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Package)
install(TARGETS QNTLib RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${QNT_MSVC_IMPLIB} ${QNT_MSVC_IMPLIB32} ${QNT_DEF_FILE} DESTINATION lib)
install(FILES include/qntlib.h include/qntlib.hpp DESTINATION include)
if(TARGET qntpair)
  install(TARGETS qntpair RUNTIME DESTINATION bin)
endif()
install(TARGETS qnthook RUNTIME DESTINATION bin)
# The x86 build's files, copied beside ours when the mingw32 preset was built
# first (package.sh builds it); without them the package has no 32-bit side.
install(FILES ${CMAKE_BINARY_DIR}/bin/QNTLib32.dll ${CMAKE_BINARY_DIR}/bin/qnthook32.exe
  ${CMAKE_BINARY_DIR}/bin/qntpair32.exe DESTINATION bin OPTIONAL)
install(FILES ${CMAKE_BINARY_DIR}/lib/libQNTLib32.dll.a DESTINATION lib OPTIONAL)
install(FILES README.md LICENSE THIRD-PARTY-NOTICES.md CHANGELOG.md DESTINATION .)
install(FILES docs/demo.png DESTINATION docs)  # the README shows it
# The sample hosts: a CMake project of a C host and a C++ host, with the
# manifest that makes a host DPI-aware.
install(DIRECTORY tests/package/consumer/ DESTINATION samples PATTERN wrapper_rules.cpp EXCLUDE)

# The debug files of every shipped binary.
install(FILES ${CMAKE_BINARY_DIR}/bin/QNTLib.dll.debug ${CMAKE_BINARY_DIR}/bin/qntpair.exe.debug
  ${CMAKE_BINARY_DIR}/bin/qnthook64.exe.debug DESTINATION bin COMPONENT Symbols)
install(FILES ${CMAKE_BINARY_DIR}/bin/QNTLib32.dll.debug ${CMAKE_BINARY_DIR}/bin/qntpair32.exe.debug
  ${CMAKE_BINARY_DIR}/bin/qnthook32.exe.debug DESTINATION bin COMPONENT Symbols OPTIONAL)

configure_package_config_file(cmake/QNTLibConfig.cmake.in ${CMAKE_BINARY_DIR}/QNTLibConfig.cmake
  INSTALL_DESTINATION lib/cmake/QNTLib)
# One package for both bitnesses: the version file leaves the choice to the
# config, which takes the library of the consumer's bitness.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QNTLibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/QNTLibConfig.cmake ${CMAKE_BINARY_DIR}/QNTLibConfigVersion.cmake
  DESTINATION lib/cmake/QNTLib)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QNTLib)
set(CPACK_PACKAGE_VENDOR "The QNTLib developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pairs two top-level windows so that they behave as one layout")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME QNTLib-${PROJECT_VERSION}-win64)
# Both zips hold one folder of the package's name: the symbols' unpacked over
# the package put each debug file beside its binary.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Package Symbols)
set(CPACK_ARCHIVE_PACKAGE_FILE_NAME QNTLib-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME QNTLib-${PROJECT_VERSION}-win64-symbols)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
