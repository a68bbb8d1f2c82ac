# The Windows products: the Win32 binding, QNTLib.dll, qntpair.exe and the
# Wine end-to-end programs.

# The DLL and the programs side by side, as a user would install them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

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

if(EXISTS ${PROJECT_SOURCE_DIR}/tools/qntpair/CMakeLists.txt)
  add_subdirectory(tools/qntpair)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()
