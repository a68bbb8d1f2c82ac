// Processes of either bitness, the attach helper program, named events and
// waits: platform/process.h on the simulated desktop.
#include <algorithm>

#include "platform/process.h"
#include "protocol/helper_command.h"
#include "sim/desktop_impl.h"

namespace qnt::sim {
namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorAlreadyExists = 183;

// The helper program of that bitness is the one a library of the other
// bitness starts.
std::u16string HelperPath(int bitness) {
  return std::u16string(Desktop::kLibraryDirectory) + HelperProgramName(bitness == 32 ? 64 : 32);
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

platform::KernelHandle Desktop::Impl::OpenKernelObject(const KernelObject& object) {
  const platform::KernelHandle handle = nextKernelHandle;
  nextKernelHandle += 4;
  kernelObjects[handle] = object;
  if (object.isEvent) ++namedEvents[object.event].handles;
  return handle;
}

const KernelObject* Desktop::Impl::FindKernelObject(platform::KernelHandle handle) const {
  auto it = kernelObjects.find(handle);
  return it == kernelObjects.end() ? nullptr : &it->second;
}

bool Desktop::Impl::IsSignalled(const KernelObject& object) const {
  if (object.isEvent) {
    auto it = namedEvents.find(object.event);
    return it != namedEvents.end() && it->second.signalled;
  }
  const ProcessData* p = FindProcess(object.process);
  return p == nullptr || !p->alive;
}

void Desktop::Impl::CloseKernelObject(platform::KernelHandle handle) {
  auto it = kernelObjects.find(handle);
  if (it == kernelObjects.end()) return;
  if (it->second.isEvent) {
    auto event = namedEvents.find(it->second.event);
    if (event != namedEvents.end() && --event->second.handles <= 0) namedEvents.erase(event);
  }
  kernelObjects.erase(it);
}

void Desktop::Impl::CloseKernelObjectsOf(ProcessId process) {
  std::vector<platform::KernelHandle> held;
  for (const auto& [handle, object] : kernelObjects) {
    if (object.owner == process) held.push_back(handle);
  }
  for (platform::KernelHandle handle : held) CloseKernelObject(handle);
}

platform::KernelHandle Desktop::Impl::StartProgram(const std::u16string& path, const std::u16string& arguments) {
  const ProcessId caller = Top().process;
  int bitness = 0;
  for (const auto& [bits, behaviour] : helperPrograms) {
    if (path == HelperPath(bits)) bitness = bits;
  }
  Event e = MakeEvent(EventKind::Command);
  e.command = "StartProgram";
  e.args = {bitness};
  Record(e);
  if (bitness == 0) {
    SetLastError(kErrorFileNotFound);
    return 0;
  }
  ProcessOptions program;
  program.name = Narrow(HelperProgramName(bitness == 32 ? 64 : 32));
  program.bitness = bitness;
  const ProcessId process = self->AddProcess(program);
  const HelperBehaviour behaviour = helperPrograms[bitness];
  programs.push_back(ProgramRun{process, arguments, nullptr, behaviour != HelperBehaviour::NeverEnds});
  // The handle first: a helper that fails at once has ended by the time
  // the caller looks, as a real one may have.
  KernelObject object;
  object.owner = caller;
  object.process = process;
  const platform::KernelHandle handle = OpenKernelObject(object);
  if (behaviour != HelperBehaviour::NeverAnswers) {
    (void)self->LoadQntLibrary(process);
    std::int32_t begun = HelperEnded;
    auto session = std::make_unique<AttachHelperSession>();
    self->RunOn(ProcessRef(process).threads.front(), [&] { begun = session->Begin(arguments); });
    ProgramRun& run = *std::find_if(programs.begin(), programs.end(),
                                    [&](const ProgramRun& r) { return r.process == process; });
    run.session = std::move(session);
    if (begun != HelperEnded) {
      DiscardSession(run);
      ExitProgram(process, static_cast<std::uint32_t>(begun));
    } else {
      WakeHelpers();  // its end signal may be set already (the host is gone)
    }
  }
  return handle;
}

void Desktop::Impl::DiscardSession(ProgramRun& run) {
  if (run.session == nullptr) return;
  ProcessData& p = ProcessRef(run.process);
  stack.push_back(Frame{p.id, p.threads.front()});
  const bool wasRecording = recording;
  recording = false;
  run.session.reset();
  recording = wasRecording;
  stack.pop_back();
}

void Desktop::Impl::ExitProgram(ProcessId process, std::uint32_t exitCode) {
  ProcessData& p = ProcessRef(process);
  if (!p.alive) return;
  exitCodes[process] = exitCode;
  if (p.loaded) self->FreeQntLibrary(process);
  self->KillProcess(process);  // and whatever the system takes back at an exit
}

void Desktop::Impl::WakeHelpers() {
  if (wakingHelpers) return;
  wakingHelpers = true;
  for (bool again = true; again;) {
    again = false;
    for (ProgramRun& run : programs) {
      if (run.session == nullptr || !run.wakes || !ProcessRef(run.process).alive) continue;
      bool woken = false;
      ProcessData& p = ProcessRef(run.process);
      for (platform::KernelHandle signal : run.session->EndSignals()) {
        const KernelObject* object = FindKernelObject(signal);
        woken = woken || object == nullptr || IsSignalled(*object);
      }
      if (!woken) continue;
      std::unique_ptr<AttachHelperSession> session = std::move(run.session);
      const ProcessId id = run.process;
      self->RunOn(p.threads.front(), [&] {
        session->End();
        session.reset();
      });
      ExitProgram(id, HelperEnded);
      again = true;
      break;  // the list may have changed
    }
  }
  wakingHelpers = false;
}

// ---- Desktop's side -----------------------------------------------------------

int Desktop::Bitness(ProcessId process) const { return impl_->ProcessRef(process).options.bitness; }

void Desktop::InstallHelperProgram(int bitness, HelperBehaviour behaviour) {
  impl_->helperPrograms[bitness] = behaviour;
}

void Desktop::RemoveHelperProgram(int bitness) { impl_->helperPrograms.erase(bitness); }

std::vector<ProcessId> Desktop::StartedPrograms() const {
  std::vector<ProcessId> started;
  for (const ProgramRun& run : impl_->programs) started.push_back(run.process);
  return started;
}

std::vector<ProcessId> Desktop::LivePrograms() const {
  std::vector<ProcessId> live;
  for (const ProgramRun& run : impl_->programs) {
    if (IsProcessAlive(run.process)) live.push_back(run.process);
  }
  return live;
}

std::optional<std::uint32_t> Desktop::ExitCode(ProcessId process) const {
  auto it = impl_->exitCodes.find(process);
  if (it == impl_->exitCodes.end()) return std::nullopt;
  return it->second;
}

std::u16string Desktop::CommandLineOf(ProcessId process) const {
  for (const ProgramRun& run : impl_->programs) {
    if (run.process == process) return run.arguments;
  }
  return {};
}

std::size_t Desktop::OpenKernelHandles(ProcessId process) const {
  return static_cast<std::size_t>(std::count_if(impl_->kernelObjects.begin(), impl_->kernelObjects.end(),
                                                [&](const auto& entry) { return entry.second.owner == process; }));
}

bool Desktop::EventExists(const std::u16string& name) const { return impl_->namedEvents.count(name) != 0; }

}  // namespace qnt::sim

namespace qnt::platform {
namespace {

sim::Desktop::Impl& D() { return sim::Desktop::Active().impl(); }

bool CallerAlive() { return D().ProcessRef(D().Top().process).alive; }

}  // namespace

int CurrentBitness() { return D().ProcessRef(D().Top().process).options.bitness; }

int ProcessBitness(std::uint32_t processId) {
  const sim::ProcessData* p = D().FindProcess(processId);
  if (p == nullptr || !p->alive) {
    D().SetLastError(sim::kErrorInvalidParameter);
    return 0;
  }
  return p->options.bitness;
}

std::u16string ModuleDirectory(ModuleHandle module) {
  for (const auto& [id, p] : D().processes) {
    if (module != 0 && p->loaded && p->module == module) return sim::Desktop::kLibraryDirectory;
  }
  D().SetLastError(sim::kErrorModNotFound);
  return {};
}

KernelHandle StartProgram(const std::u16string& path, const std::u16string& arguments) {
  if (!CallerAlive()) return 0;
  return D().StartProgram(path, arguments);
}

KernelHandle OpenProcessToWaitFor(std::uint32_t processId) {
  sim::Desktop::Impl& d = D();
  const sim::ProcessData* p = d.FindProcess(processId);
  if (!CallerAlive() || p == nullptr || !p->alive) {
    d.SetLastError(sim::kErrorInvalidParameter);
    return 0;
  }
  sim::KernelObject object;
  object.owner = d.Top().process;
  object.process = processId;
  return d.OpenKernelObject(object);
}

bool EndProgram(KernelHandle process, std::uint32_t exitCode) {
  sim::Desktop::Impl& d = D();
  const sim::KernelObject* object = d.FindKernelObject(process);
  if (!CallerAlive() || object == nullptr || object->isEvent) {
    d.SetLastError(sim::kErrorInvalidHandle);
    return false;
  }
  const sim::ProcessId target = object->process;
  if (!sim::Desktop::Active().IsProcessAlive(target)) {
    d.SetLastError(kErrorAccessDenied);
    return false;
  }
  d.exitCodes[target] = exitCode;
  sim::Desktop::Active().KillProcess(target);
  return true;
}

// CreateEventW (exists false: fails if it exists) or OpenEventW (exists true).
static KernelHandle NamedEventHandle(const std::u16string& name, bool exists) {
  sim::Desktop::Impl& d = D();
  if (!CallerAlive()) return 0;
  if ((d.namedEvents.count(name) != 0) != exists) {
    d.SetLastError(exists ? sim::kErrorFileNotFound : sim::kErrorAlreadyExists);
    return 0;
  }
  sim::KernelObject object;
  object.isEvent = true;
  object.owner = d.Top().process;
  object.event = name;
  return d.OpenKernelObject(object);
}

KernelHandle CreateNamedEvent(const std::u16string& name) { return NamedEventHandle(name, false); }

KernelHandle OpenNamedEvent(const std::u16string& name) { return NamedEventHandle(name, true); }

bool SignalEvent(KernelHandle event) {
  sim::Desktop::Impl& d = D();
  const sim::KernelObject* object = d.FindKernelObject(event);
  if (!CallerAlive() || object == nullptr || !object->isEvent) {
    d.SetLastError(sim::kErrorInvalidHandle);
    return false;
  }
  d.namedEvents[object->event].signalled = true;
  d.WakeHelpers();
  return true;
}

int WaitForAny(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs) {
  sim::Desktop::Impl& d = D();
  auto firstSignalled = [&]() -> int {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const sim::KernelObject* object = d.FindKernelObject(handles[i]);
      if (object == nullptr) return kWaitFailed;
      if (d.IsSignalled(*object)) return static_cast<int>(i);
    }
    return kWaitTimedOut;
  };
  // A killed process waits for nothing (its state is only being freed).
  if (handles.empty() || !CallerAlive()) return kWaitFailed;
  const int now = firstSignalled();
  if (now != kWaitTimedOut) return now;
  // Nothing else runs meanwhile in this model: the whole bound passes.
  sim::Desktop::Active().AdvanceClock(timeoutMs);
  return firstSignalled();
}

void CloseKernelHandle(KernelHandle handle) {
  if (handle != 0) D().CloseKernelObject(handle);
}

}  // namespace qnt::platform
