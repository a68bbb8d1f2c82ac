# The Windows products: the Win32 binding, QNTLib.dll and its programs.
# Filled in by the Windows build; for now the logic is compiled against the
# binding to prove that it cross-compiles.
file(GLOB QNT_WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
add_library(qnt_win32 OBJECT ${QNT_WIN32_SOURCES})
target_include_directories(qnt_win32 PUBLIC src include)
target_compile_options(qnt_win32 PRIVATE ${QNT_WARNINGS})
