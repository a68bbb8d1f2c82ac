# The Windows products: the Win32 binding, QNTLib.dll, qntpair.exe and the
# Wine end-to-end programs on x64; QNTLib32.dll, qntpair32.exe and the 32-bit
# target program on x86, from the same sources.

# The DLL and the programs side by side, as a user would install them, and
# the import libraries in lib/.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# x86 products carry "32" in their names, so that both bitnesses can be
# shipped in one directory.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QNT_BITS 32)
  set(QNT_NAME_SUFFIX 32)
else()
  set(QNT_BITS 64)
  set(QNT_NAME_SUFFIX "")
endif()
set(QNT_DLL_NAME QNTLib${QNT_NAME_SUFFIX})

# Size: every kilobyte of the DLL is mapped into every paired process; link-time
# optimization takes about 11 KiB off each build (and lean_exceptions.cpp
# about 60 to 90 KiB more). No RTTI: nothing asks a type at run time (an
# exception's type is still known to its catch).
set(QNT_SIZE_FLAGS -Os -ffunction-sections -fdata-sections -flto -fno-rtti)
# -g changes no generated code: it only adds the sections that
# qnt_ship_binary moves into the binary's own debug file.
target_compile_options(qnt_logic PRIVATE ${QNT_SIZE_FLAGS} -g)
# The library defines the exports that qntlib.h declares.
target_compile_definitions(qnt_logic PRIVATE QNT_BUILDING_LIBRARY)

# The Win32 binding of the platform, and the module's entry point on Windows.
file(GLOB QNT_WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp src/module/win32/*.cpp)
add_library(qnt_win32 OBJECT ${QNT_WIN32_SOURCES})
target_include_directories(qnt_win32 PUBLIC src include)
target_compile_options(qnt_win32 PRIVATE ${QNT_WARNINGS} ${QNT_SIZE_FLAGS} -g)

# Every shipped binary: its version resource (cmake/version_info.rc, from the
# version in qntlib.h; the binary's own .rc names the file), and its debug
# information in a file of its own beside it, NAME.debug, which a debugger
# finds through the binary's debug link; the binary itself is stripped. The
# build id gives the binary a debug directory entry (CodeView) that names
# the build, so that a crash dump can be matched with its debug file.
function(qnt_ship_binary target resource file_name)
  target_sources(${target} PRIVATE ${resource})
  set_source_files_properties(${resource} TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/cmake;${PROJECT_SOURCE_DIR}/include"
    COMPILE_DEFINITIONS "${file_name}"
    # windres reports no included files: without this, a new version in
    # qntlib.h would leave an old version resource in an incremental build.
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/include/qntlib.h;${PROJECT_SOURCE_DIR}/cmake/version_info.rc")
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-g>)
  target_link_options(${target} PRIVATE -g -Wl,--build-id)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE_NAME:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Debug information of $<TARGET_FILE_NAME:${target}> into $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()

# QNTLib.dll: statically linked (-static, not only -static-libgcc/-libstdc++,
# or it imports libwinpthread-1.dll), exports by name and ordinal from the
# .def file only. One link-time partition: with two, the i686 GCC 12 of
# mingw-w64 stops with an internal error (binds_to_current_def_p) on code
# as plain as a char16_t string grown by one character, and a library this
# small gains nothing from a parallel link.
add_library(QNTLib SHARED
  $<TARGET_OBJECTS:qnt_logic> $<TARGET_OBJECTS:qnt_win32> src/platform/win32/QNTLib.def)
set_target_properties(QNTLib PROPERTIES PREFIX "" OUTPUT_NAME ${QNT_DLL_NAME})
# One link-time partition: with two, GCC 12's i686 LTO stops with an internal
# error (binds_to_current_def_p, at a constructor the partitions share), and
# the library is small enough for one job.
target_link_options(QNTLib PRIVATE -static -Os -flto -flto-partition=one -Wl,--gc-sections -Wl,--no-insert-timestamp)
qnt_ship_binary(QNTLib src/platform/win32/QNTLib.rc QNT_DLL_NAME=${QNT_DLL_NAME})
# The link map, and a check of it: libstdc++'s throw helpers live in one
# archive member (functexcept.o) with the exception classes and the string
# they carry; lean_exceptions.cpp defines every one of them, and the member
# must never be linked (it is some 80 KiB).
set(QNT_LINK_MAP ${CMAKE_BINARY_DIR}/${QNT_DLL_NAME}.map)
target_link_options(QNTLib PRIVATE -Wl,-Map=${QNT_LINK_MAP})
add_custom_command(TARGET QNTLib POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DMAP=${QNT_LINK_MAP} -DLIBRARY=$<TARGET_FILE:QNTLib> -DFORBIDDEN=functexcept.o
          -P ${PROJECT_SOURCE_DIR}/cmake/check_link_map.cmake
  COMMENT "Checking the link map of ${QNT_DLL_NAME}.dll" VERBATIM)

# The C++ wrapper must compile as C++17 and as C++20.
foreach(standard 17 20)
  add_library(qnt_wrapper_check${standard} OBJECT tests/header_check/wrapper_check.cpp)
  set_target_properties(qnt_wrapper_check${standard} PROPERTIES CXX_STANDARD ${standard})
  target_include_directories(qnt_wrapper_check${standard} PRIVATE include)
  target_compile_options(qnt_wrapper_check${standard} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
endforeach()

if(EXISTS ${PROJECT_SOURCE_DIR}/tools/qntpair/CMakeLists.txt)
  add_subdirectory(tools/qntpair)
endif()
add_subdirectory(tools/qnthook)
if(QNT_BITS EQUAL 64)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
    add_subdirectory(tests/e2e)
  endif()
  # The x86 build's products beside the x64 ones, as a host author ships
  # them, for the end-to-end tier's 32-bit cases (build the mingw32 preset
  # first; the files it has not built are left out).
  set(QNT_X86_BIN ${PROJECT_SOURCE_DIR}/build/mingw32/bin CACHE PATH "The mingw32 preset's output directory")
  get_filename_component(QNT_X86_LIB ${QNT_X86_BIN}/../lib ABSOLUTE)
  add_custom_target(qnt_x86_products ALL
    COMMAND ${CMAKE_COMMAND} -DFROM=${QNT_X86_BIN} -DTO=${CMAKE_BINARY_DIR}/bin
            -DFILES=QNTLib32.dll,qnthook32.exe,qntpair32.exe,qnt_target32.exe,qnt_slow_hook32.exe,QNTLib32.dll.debug,qnthook32.exe.debug,qntpair32.exe.debug
            -P ${PROJECT_SOURCE_DIR}/cmake/copy_present.cmake
    COMMAND ${CMAKE_COMMAND} -DFROM=${QNT_X86_LIB} -DTO=${CMAKE_BINARY_DIR}/lib -DFILES=libQNTLib32.dll.a
            -P ${PROJECT_SOURCE_DIR}/cmake/copy_present.cmake
    COMMENT "Copying the x86 products present in ${QNT_X86_BIN}" VERBATIM)
  # QNTLib32.dll's shape, when the x86 build is there, against the same limit.
  find_program(QNT_OBJDUMP32 i686-w64-mingw32-objdump)
  if(QNT_OBJDUMP32 AND EXISTS ${QNT_X86_BIN}/QNTLib32.dll)
    add_test(NAME dll_shape_32 COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/check_dll.sh
      ${CMAKE_BINARY_DIR}/bin/QNTLib32.dll ${QNT_OBJDUMP32})
    set_tests_properties(dll_shape_32 PROPERTIES LABELS e2e)
  endif()
else()
  # The 32-bit target program of the end-to-end tier.
  add_executable(qnt_target32 tests/e2e/qnt_target.cpp)
  target_include_directories(qnt_target32 PRIVATE include tests/e2e)
  target_compile_options(qnt_target32 PRIVATE ${QNT_WARNINGS})
  target_compile_definitions(qnt_target32 PRIVATE UNICODE _UNICODE)
  target_link_options(qnt_target32 PRIVATE -municode -static -mwindows)
  # The end-to-end tier's slow helper: qnthook32's code after a pause.
  add_executable(qnt_slow_hook32 tests/e2e/qnt_slow_hook.cpp)
  target_include_directories(qnt_slow_hook32 PRIVATE src tools/qnthook tests/e2e)
  target_compile_options(qnt_slow_hook32 PRIVATE ${QNT_WARNINGS})
  target_compile_definitions(qnt_slow_hook32 PRIVATE UNICODE _UNICODE QNT_RELEASE=${QNT_RELEASE})
  target_link_options(qnt_slow_hook32 PRIVATE -municode -static -mwindows)
endif()

# The package is the x64 build's; it takes the x86 library and helper along.
if(QNT_BITS EQUAL 64)
  include(cmake/package.cmake)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/package/CMakeLists.txt)
    add_subdirectory(tests/package)
  endif()
endif()
