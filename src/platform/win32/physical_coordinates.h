// The library's switch of its thread to physical coordinates
// (platform::PhysicalCoordinatesScope), as the binding keeps it: the waits
// that handle other threads' sent messages give the thread back its own
// awareness meanwhile, so that the host's code that runs in them (its
// window procedures, hooks and event callbacks) sees the coordinates it
// asked for.
#pragma once

namespace qnt::platform::win32 {

// For its lifetime the calling thread has the awareness it had before the
// library's outermost scope on it, if one is open; otherwise it does
// nothing. A scope opened meanwhile (the library's own code, run by a sent
// message) switches the thread again and restores it.
class OwnCoordinatesWhileWaiting {
 public:
  OwnCoordinatesWhileWaiting();
  ~OwnCoordinatesWhileWaiting();
  OwnCoordinatesWhileWaiting(const OwnCoordinatesWhileWaiting&) = delete;
  OwnCoordinatesWhileWaiting& operator=(const OwnCoordinatesWhileWaiting&) = delete;

 private:
  void* switched = nullptr;  // the library's context, put back at the end
};

}  // namespace qnt::platform::win32
