// A DLL built like QNTLib.dll (mingw-w64, -static) that records, through a
// callback into its host, whether the runtime calls DllMain at
// DLL_PROCESS_DETACH before or after it runs the module's static destructors.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

namespace {

using RecordFn = void (*)(const char* event);
RecordFn record = nullptr;

struct StaticObject {
  ~StaticObject() {
    if (record != nullptr) record("static destructor");
  }
};
StaticObject staticObject;

}  // namespace

extern "C" __declspec(dllexport) void SetProbeRecorder(RecordFn recorder) { record = recorder; }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH && record != nullptr) record("DllMain detach");
  return TRUE;
}
