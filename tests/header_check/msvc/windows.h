/* A stand-in for the Windows SDK's windows.h in the MSVC-mode header check,
 * where no SDK is installed: the declarations qntlib.hpp uses, with the
 * SDK's own calling convention (WINAPI is __stdcall) and import decoration,
 * so that a host compiled with another default convention (/Gz, /Gv)
 * meets them as the SDK would have them. Only compiled, never linked. */
#ifndef QNT_MSVC_STANDIN_WINDOWS_H
#define QNT_MSVC_STANDIN_WINDOWS_H

#define WINAPI __stdcall
#define CALLBACK __stdcall
#define WINBASEAPI __declspec(dllimport)

typedef unsigned long DWORD;
typedef int BOOL;
typedef const wchar_t *LPCWSTR;
typedef void *HANDLE;
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
#ifdef _WIN64
typedef __int64 INT_PTR;
#else
typedef int INT_PTR;
#endif
typedef INT_PTR(WINAPI *FARPROC)(void);
typedef unsigned int UINT;
#ifdef _WIN64
typedef unsigned __int64 UINT_PTR;
typedef __int64 LONG_PTR;
#else
typedef unsigned int UINT_PTR;
typedef long LONG_PTR;
#endif
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
#define WINUSERAPI __declspec(dllimport)

#define MAX_PATH 260
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_INVALID_PARAMETER 87L
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#ifdef __cplusplus
extern "C" {
#endif
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
WINBASEAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule);
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, const char *lpProcName);
WINBASEAPI BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE *phModule);
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, wchar_t *lpFilename, DWORD nSize);
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode);
WINUSERAPI UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);
#ifdef __cplusplus
}
#endif

#endif
