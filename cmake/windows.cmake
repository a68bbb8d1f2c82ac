# The Windows products: the Win32 binding, QNTLib.dll, qntpair.exe and the
# Wine end-to-end programs.

# The DLL and the programs side by side, as a user would install them, and
# the import libraries in lib/.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Size: every kilobyte of the DLL is mapped into every paired process.
set(QNT_SIZE_FLAGS -Os -ffunction-sections -fdata-sections)
target_compile_options(qnt_logic PRIVATE ${QNT_SIZE_FLAGS})

file(GLOB QNT_WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
add_library(qnt_win32 OBJECT ${QNT_WIN32_SOURCES})
target_include_directories(qnt_win32 PUBLIC src include)
target_compile_options(qnt_win32 PRIVATE ${QNT_WARNINGS} ${QNT_SIZE_FLAGS})

# QNTLib.dll: statically linked (-static, not only -static-libgcc/-libstdc++,
# or it imports libwinpthread-1.dll), exports by name and ordinal from the
# .def file only, stripped.
add_library(QNTLib SHARED
  $<TARGET_OBJECTS:qnt_logic> $<TARGET_OBJECTS:qnt_win32>
  src/platform/win32/QNTLib.def src/platform/win32/QNTLib.rc)
set_target_properties(QNTLib PROPERTIES PREFIX "" OUTPUT_NAME QNTLib)
target_link_options(QNTLib PRIVATE -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)
set_source_files_properties(src/platform/win32/QNTLib.rc PROPERTIES
  COMPILE_DEFINITIONS "QNT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};QNT_VERSION_MINOR=${PROJECT_VERSION_MINOR};QNT_VERSION_PATCH=${PROJECT_VERSION_PATCH}")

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
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()

include(cmake/package.cmake)
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/package/CMakeLists.txt)
  add_subdirectory(tests/package)
endif()
