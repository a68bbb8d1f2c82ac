// Processes and their machines, the attach helper program, inheritable
// kernel objects and waits: platform/process.h on the simulated desktop.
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

// The helper program of that bitness is the one a library of the other
// bitness starts.
std::u16string HelperPath(int bitness) {
  // HelperProgramName takes the bitness of the library that starts the helper, so the 32-bit
  // helper is named by HelperProgramName(64).
  return std::u16string(Desktop::kLibraryDirectory) + HelperProgramName(bitness == 32 ? 64 : 32);
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  // Characters outside ASCII become a question mark, so the result is fit for a process name in
  // the simulation and not for finding a path again.
  for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

// Enters a handle into the table. A value of 0 asks for a fresh number, and these go up in steps
// of 4; an inherited handle passes its own value to keep it. Since the key includes the owner, the
// same number can stand for different objects in two processes.
platform::KernelHandle Desktop::Impl::OpenKernelObject(const KernelObject& object, platform::KernelHandle value) {
  if (value == 0) {
    value = nextKernelHandle;
    nextKernelHandle += 4;
  }
  kernelObjects[{object.owner, value}] = object;
  // Counts the open handles of an event and creates its entry on the first one. CloseKernelObject
  // counts down again, so the two must stay in balance.
  if (object.isEvent) ++kernelEvents[object.event].handles;
  return value;
}

const KernelObject* Desktop::Impl::FindKernelObject(ProcessId owner, platform::KernelHandle handle) const {
  auto it = kernelObjects.find({owner, handle});
  return it == kernelObjects.end() ? nullptr : &it->second;
}

// An event is signalled once it is set, and a process once it has ended. A process the desktop
// does not know counts as ended, while an event without an entry counts as unset.
bool Desktop::Impl::IsSignalled(const KernelObject& object) const {
  if (object.isEvent) {
    auto it = kernelEvents.find(object.event);
    return it != kernelEvents.end() && it->second.signalled;
  }
  const ProcessData* p = FindProcess(object.process);
  return p == nullptr || !p->alive;
}

void Desktop::Impl::CloseKernelObject(ProcessId owner, platform::KernelHandle handle) {
  auto it = kernelObjects.find({owner, handle});
  if (it == kernelObjects.end()) return;
  if (it->second.isEvent) {
    auto event = kernelEvents.find(it->second.event);
    // The last handle takes the event and its signalled state with it. The handle's own entry is
    // erased afterwards, because the event's id is still read from it here.
    if (event != kernelEvents.end() && --event->second.handles <= 0) kernelEvents.erase(event);
  }
  kernelObjects.erase(it);
}

void Desktop::Impl::CloseKernelObjectsOf(ProcessId process) {
  // The values are collected first, because closing a handle erases from the map this loop goes
  // through.
  std::vector<platform::KernelHandle> held;
  for (const auto& [key, object] : kernelObjects) {
    if (key.first == process) held.push_back(key.second);
  }
  for (platform::KernelHandle handle : held) CloseKernelObject(process, handle);
}

// Starts an installed helper program as a new process and returns a process handle for the caller,
// or 0 with the last error set. The path and the inherited handles are checked before the process
// is added, so a failed start leaves no process behind.
platform::KernelHandle Desktop::Impl::StartProgram(const std::u16string& path, const std::u16string& arguments,
                                                   const std::vector<platform::KernelHandle>& inherited) {
  const ProcessId caller = Top().process;
  int bitness = 0;
  for (const auto& [bits, program] : helperPrograms) {
    // An installed helper is recognized by its full path. If none matches, bitness stays 0, which
    // the recorded event shows and the check below turns into file not found.
    if (path == HelperPath(bits)) bitness = bits;
  }
  Event e = MakeEvent(EventKind::Command);
  e.command = "StartProgram";
  e.args = {bitness, static_cast<std::int64_t>(inherited.size())};
  Record(e);
  if (bitness == 0) {
    SetLastError(kErrorFileNotFound);
    return 0;
  }
  // PROC_THREAD_ATTRIBUTE_HANDLE_LIST: a value that is not a handle of the
  // caller fails the start.
  for (platform::KernelHandle handle : inherited) {
    const KernelObject* object = FindKernelObject(caller, handle);
    if (object == nullptr) {
      SetLastError(kErrorInvalidParameter);
      return 0;
    }
  }
  ProcessOptions program;
  program.name = Narrow(HelperProgramName(bitness == 32 ? 64 : 32));
  program.bitness = bitness;
  // CreateProcess: the new process runs in the security context of the
  // calling process, so it has the caller's token and integrity level.
  program.integrity = ProcessRef(caller).options.integrity;
  const ProcessId process = self->AddProcess(program);
  // An inherited handle has the same value and access in the child.
  for (platform::KernelHandle handle : inherited) {
    // A copy, since the owner changes while the caller's entry stays. Opening it again raises the
    // count of an event, which therefore lives on in the child after the caller has closed its own
    // handle.
    KernelObject copy = *FindKernelObject(caller, handle);
    copy.owner = process;
    (void)OpenKernelObject(copy, handle);
  }
  // The behaviour is settled at the start: NeverEnds clears wakes, so WakeHelpers passes the run
  // over, and OtherRelease hands the session a release one higher than the library's.
  const HelperProgram helper = helperPrograms[bitness];
  ProgramRun run;
  run.process = process;
  run.arguments = arguments;
  run.wakes = helper.behaviour != HelperBehaviour::NeverEnds;
  run.release = helper.behaviour == HelperBehaviour::OtherRelease ? kLibraryRelease + 1 : kLibraryRelease;
  // A helper that never answers gets no time, so BeginDueHelpers does not find it. Otherwise, at
  // time 1000 a delay of 50 makes it due at 1050, and a delay of 0 lets it begin before
  // StartProgram returns.
  if (helper.behaviour != HelperBehaviour::NeverAnswers) run.beginAt = now + helper.answersAfterMs;
  programs.push_back(std::move(run));
  // The handle first: a helper that fails at once has ended by the time
  // the caller looks, as a real one may have.
  KernelObject object;
  object.owner = caller;
  object.process = process;
  const platform::KernelHandle handle = OpenKernelObject(object);
  BeginDueHelpers();
  return handle;
}

void Desktop::Impl::BeginHelper(ProcessId process) {
  // Looks the run up anew for each use, because loading the library or running the session can
  // change the list, and a reference kept across them might dangle. The process must be in the
  // list, as the result is not checked.
  auto find = [&]() -> ProgramRun& {
    return *std::find_if(programs.begin(), programs.end(), [&](const ProgramRun& r) { return r.process == process; });
  };
  // Cleared before anything else runs, so that a nested BeginDueHelpers does not begin the same
  // helper twice.
  find().beginAt.reset();
  if (!ProcessRef(process).alive) return;
  (void)self->LoadQntLibrary(process);
  std::int32_t begun = HelperOk;
  // Kept outside the run until Begin has returned. WakeHelpers skips runs without a session, so it
  // cannot end this one halfway through its start.
  auto session = std::make_unique<AttachHelperSession>();
  const std::u16string arguments = find().arguments;
  const std::uint32_t release = find().release;
  self->RunOn(ProcessRef(process).threads.front(), [&] { begun = session->Begin(arguments, release); });
  ProgramRun& run = find();
  run.session = std::move(session);
  // A session that fails to begin is thrown away while its process is still alive, and the code
  // from Begin becomes the exit code, where the starter can read it.
  if (begun != HelperOk) {
    DiscardSession(run);
    ExitProgram(process, static_cast<std::uint32_t>(begun));
  } else {
    WakeHelpers();  // its end signal may be set already (the host is gone)
  }
}

void Desktop::Impl::BeginDueHelpers() {
  // The ids are gathered first, because BeginHelper can change the list of programs.
  std::vector<ProcessId> due;
  for (const ProgramRun& run : programs) {
    if (run.beginAt && *run.beginAt <= now) due.push_back(run.process);
  }
  for (ProcessId process : due) BeginHelper(process);
}

// Gives the earliest time at which a waiting helper is due, or nothing if none is waiting. Wait
// uses it to move the clock straight to that moment.
std::optional<std::uint64_t> Desktop::Impl::NextHelperBegin() const {
  std::optional<std::uint64_t> next;
  for (const ProgramRun& run : programs) {
    if (run.beginAt && (!next || *run.beginAt < *next)) next = run.beginAt;
  }
  return next;
}

void Desktop::Impl::DiscardSession(ProgramRun& run) {
  run.beginAt.reset();
  if (run.session == nullptr) return;
  ProcessData& p = ProcessRef(run.process);
  // The session's destructor must run as the helper, so a frame of its main thread is on top of
  // the stack meanwhile. Recording is off for that time, which keeps the cleanup out of the tests'
  // event log.
  stack.push_back(Frame{p.id, p.threads.front()});
  const bool wasRecording = recording;
  recording = false;
  run.session.reset();
  recording = wasRecording;
  stack.pop_back();
}

// Ends a helper that finishes by itself. The code is stored before the kill, so it can be read by
// whatever runs as a result, and a process that is dead already keeps its earlier code. The
// library is freed first, while the process is still alive.
void Desktop::Impl::ExitProgram(ProcessId process, std::uint32_t exitCode) {
  ProcessData& p = ProcessRef(process);
  if (!p.alive) return;
  exitCodes[process] = exitCode;
  if (p.loaded) self->FreeQntLibrary(process);
  self->KillProcess(process);  // and whatever the system takes back at an exit
}

void Desktop::Impl::WakeHelpers() {
  // Ending a session can set events and so lead back here. Such a nested call returns at once, and
  // the outer loop starts over after each helper it ends, so it sees the new signals itself.
  if (wakingHelpers) return;
  wakingHelpers = true;
  for (bool again = true; again;) {
    again = false;
    for (ProgramRun& run : programs) {
      if (run.session == nullptr || !run.wakes || !ProcessRef(run.process).alive) continue;
      bool woken = false;
      ProcessData& p = ProcessRef(run.process);
      for (platform::KernelHandle signal : run.session->EndSignals()) {
        const KernelObject* object = FindKernelObject(run.process, signal);
        // One signalled handle is enough. A handle that the helper does not hold counts as
        // signalled too, so it cannot leave the helper waiting for good.
        woken = woken || object == nullptr || IsSignalled(*object);
      }
      if (!woken) continue;
      // Taken out of the run before End is called, so a search of the list in the meantime finds
      // no session here to end a second time.
      std::unique_ptr<AttachHelperSession> session = std::move(run.session);
      const ProcessId id = run.process;
      self->RunOn(p.threads.front(), [&] {
        session->End();
        // Destroyed inside RunOn, so the destructor acts as the helper's thread just as End does.
        session.reset();
      });
      ExitProgram(id, HelperOk);
      again = true;
      break;  // the list may have changed
    }
  }
  wakingHelpers = false;
}

// ---- Desktop's side -----------------------------------------------------------

int Desktop::Bitness(ProcessId process) const { return impl_->ProcessRef(process).options.bitness; }

std::uint16_t Desktop::Machine(ProcessId process) const { return impl_->ProcessRef(process).options.machine; }

void Desktop::InstallHelperProgram(int bitness, HelperBehaviour behaviour, std::uint32_t answersAfterMs) {
  // Replaces an earlier setting for the same bitness. A helper that has been started keeps its
  // behaviour, since StartProgram copied it into the run.
  impl_->helperPrograms[bitness] = HelperProgram{behaviour, answersAfterMs};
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

// Empty while no code has been stored, which covers a running process and one killed without a
// code; ProgramExitCode reports 1 for the latter.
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
                                                [&](const auto& entry) { return entry.first.first == process; }));
}

// An event is erased with its last handle, so a number above 0 at the end of a test means that
// some process still holds a handle to one.
std::size_t Desktop::LiveEvents() const { return impl_->kernelEvents.size(); }

}  // namespace qnt::sim

namespace qnt::platform {
namespace {

sim::Desktop::Impl& D() { return sim::Desktop::Active().impl(); }

bool CallerAlive() { return D().ProcessRef(D().Top().process).alive; }

sim::ProcessId Caller() { return D().Top().process; }

// A handle of the calling process: nullptr (with ERROR_INVALID_HANDLE) when
// it holds no such handle, or one of another kind.
const sim::KernelObject* Held(KernelHandle handle, bool event) {
  sim::Desktop::Impl& d = D();
  const sim::KernelObject* object = d.FindKernelObject(Caller(), handle);
  // The kind must match as well, so a process handle passed where an event is expected fails like
  // an unknown one.
  if (!CallerAlive() || object == nullptr || object->isEvent != event) {
    d.SetLastError(sim::kErrorInvalidHandle);
    return nullptr;
  }
  return object;
}

// Waits in simulated time and returns the index of a signalled handle, kWaitTimedOut or
// kWaitFailed. The clock jumps from one moment of interest to the next, so a long timeout costs no
// real time.
int Wait(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs, bool handleSentMessages) {
  sim::Desktop::Impl& d = D();
  // A killed process waits for nothing (its state is only being freed).
  if (handles.empty() || !CallerAlive()) return kWaitFailed;
  const sim::ThreadId thread = d.Top().thread;
  // The lowest signalled index wins. The handles are looked up anew in each round, because work
  // done in between may close one; a missing handle fails the wait unless one before it is
  // signalled.
  auto firstSignalled = [&]() -> int {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const sim::KernelObject* object = d.FindKernelObject(Caller(), handles[i]);
      if (object == nullptr) {
        d.SetLastError(sim::kErrorInvalidHandle);  // as WaitForMultipleObjects with a handle it does not hold
        return kWaitFailed;
      }
      if (d.IsSignalled(*object)) return static_cast<int>(i);
    }
    return kWaitTimedOut;
  };
  const std::optional<sim::OwnAwarenessWhileWaiting> own =
      handleSentMessages ? std::make_optional<sim::OwnAwarenessWhileWaiting>(d.ThreadRef(thread)) : std::nullopt;
  const std::uint64_t deadline = d.now + timeoutMs;
  for (;;) {
    // Comes before the check, so a handle signalled by one of these messages is seen in the same
    // round.
    if (handleSentMessages) d.FlushNotifies(thread);
    const int signalled = firstSignalled();
    // The handles are tested before the deadline, so a timeout of 0 still looks once, and a signal
    // set at the very last moment counts as success.
    if (signalled != kWaitTimedOut || d.now >= deadline) return signalled;
    // Time passes to the next moment anything can change here: a helper
    // that begins, or the end of the bound.
    const std::optional<std::uint64_t> next = d.NextHelperBegin();
    // With a deadline of 1500 and a helper due at 1200, the clock goes to 1200 first and to 1500
    // in the next round if nothing is signalled. The larger value is taken so that an overdue
    // helper does not turn the clock back.
    d.now = next && *next < deadline ? std::max(*next, d.now) : deadline;
    d.RunDue();
    d.BeginDueHelpers();
  }
}

}  // namespace

int CurrentBitness() { return D().ProcessRef(Caller()).options.bitness; }

// Goes through LibraryMachineOf, whereas ProcessMachine reports the machine set in the process's
// options.
std::uint16_t CurrentMachine() { return sim::LibraryMachineOf(D().ProcessRef(Caller()).options); }

std::uint16_t ProcessMachine(std::uint32_t processId) {
  sim::Desktop::Impl& d = D();
  const sim::ProcessData* p = d.FindProcess(processId);
  if (p == nullptr || !p->alive) {
    d.SetLastError(sim::kErrorInvalidParameter);
    return kMachineUnknown;
  }
  if (p->options.machineUnreadable) {
    d.SetLastError(kErrorAccessDenied);
    return kMachineUnknown;
  }
  return p->options.machine;
}

std::uint32_t ProcessIntegrity(std::uint32_t processId) {
  sim::Desktop::Impl& d = D();
  const sim::ProcessData* p = d.FindProcess(processId);
  if (p == nullptr || !p->alive) {
    d.SetLastError(sim::kErrorInvalidParameter);
    return 0;
  }
  // OpenProcess denies the machine's query and the token's alike.
  if (p->options.machineUnreadable || p->options.tokenUnreadable) {
    d.SetLastError(kErrorAccessDenied);
    return 0;
  }
  // The level is computed as a multiple of the low one, so an enumerator worth 2 gives twice
  // kIntegrityLow. The enumerators therefore have to keep the order and even spacing of the
  // Windows levels.
  return kIntegrityLow * static_cast<std::uint32_t>(p->options.integrity);
}

std::u16string ModuleDirectory(ModuleHandle module) {
  // Searches the processes of the whole desktop and not just the caller, so a module value loaded
  // in another process is found too.
  for (const auto& [id, p] : D().processes) {
    if (module != 0 && p->loaded && p->module == module) return sim::Desktop::kLibraryDirectory;
  }
  D().SetLastError(sim::kErrorModNotFound);
  return {};
}

KernelHandle StartProgram(const std::u16string& path, const std::u16string& arguments,
                          const std::vector<KernelHandle>& inherited) {
  if (!CallerAlive()) return 0;
  return D().StartProgram(path, arguments, inherited);
}

// Opens a real entry in the table, unlike the Windows pseudo handle, so it can be inherited by a
// helper and has to be closed.
KernelHandle HandleToThisProcess() {
  if (!CallerAlive()) return 0;
  sim::KernelObject object;
  object.owner = Caller();
  object.process = Caller();
  return D().OpenKernelObject(object);
}

KernelHandle OpenProcessToWatch(std::uint32_t processId) {
  sim::Desktop::Impl& d = D();
  if (!CallerAlive()) return 0;
  const sim::ProcessData* p = d.FindProcess(processId);
  if (p == nullptr || !p->alive) {
    d.SetLastError(sim::kErrorInvalidParameter);
    return 0;
  }
  // Another user's process: its machine cannot be read, and it cannot be
  // opened either.
  if (p->options.machineUnreadable) {
    d.SetLastError(kErrorAccessDenied);
    return 0;
  }
  sim::KernelObject object;
  object.owner = Caller();
  object.process = processId;
  return d.OpenKernelObject(object);
}

KernelHandle CreateUnnamedEvent() {
  sim::Desktop::Impl& d = D();
  if (!CallerAlive()) return 0;
  sim::KernelObject object;
  object.isEvent = true;
  object.owner = Caller();
  // The event's id is separate from the handle's value: handles inherited by other processes carry
  // the same id and so share one signalled state.
  object.event = d.nextKernelEvent++;
  return d.OpenKernelObject(object);
}

bool EndProgram(KernelHandle process, std::uint32_t exitCode) {
  sim::Desktop::Impl& d = D();
  const sim::KernelObject* object = Held(process, false);
  if (object == nullptr) return false;
  // Copied out before the kill, because the handle's entry may be gone once the target has ended.
  const sim::ProcessId target = object->process;
  if (!sim::Desktop::Active().IsProcessAlive(target)) {
    d.SetLastError(kErrorAccessDenied);
    return false;
  }
  // Stored before the kill, so code that runs because of it can read the exit code already.
  d.exitCodes[target] = exitCode;
  sim::Desktop::Active().KillProcess(target);
  return true;
}

bool ProgramExitCode(KernelHandle process, std::uint32_t& exitCode) {
  sim::Desktop::Impl& d = D();
  const sim::KernelObject* object = Held(process, false);
  // A running process gives false and leaves exitCode as it was; the last error is set when the
  // handle itself is bad.
  if (object == nullptr || sim::Desktop::Active().IsProcessAlive(object->process)) return false;
  auto it = d.exitCodes.find(object->process);
  // A process killed from outside has its killer's code; the model keeps
  // none of those, and says 1.
  exitCode = it == d.exitCodes.end() ? 1 : it->second;
  return true;
}

bool SignalEvent(KernelHandle event) {
  sim::Desktop::Impl& d = D();
  const sim::KernelObject* object = Held(event, true);
  if (object == nullptr) return false;
  d.kernelEvents[object->event].signalled = true;
  // Helpers waiting for this event are woken within the call, so they may have ended by the time
  // it returns. When the signal comes from a helper that is just ending, the outer WakeHelpers
  // takes care of the others.
  d.WakeHelpers();
  return true;
}

// False has two meanings, a set event or a handle that is no event of the caller's; the last error
// is set in the second case.
bool IsUnsetEvent(KernelHandle handle) {
  const sim::KernelObject* object = Held(handle, true);
  return object != nullptr && !D().IsSignalled(*object);
}

std::uint32_t ProcessIdOf(KernelHandle process) {
  const sim::KernelObject* object = Held(process, false);
  return object == nullptr ? 0 : object->process;
}

int WaitForAny(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs) {
  return Wait(handles, timeoutMs, false);
}

int WaitForAnyHandlingSentMessages(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs) {
  return Wait(handles, timeoutMs, true);
}

void CloseKernelHandle(KernelHandle handle) {
  // Does not ask whether the caller is alive, so the state of a killed process can still give its
  // handles back. Values the caller does not hold are ignored.
  if (handle != 0) D().CloseKernelObject(Caller(), handle);
}

// An unknown id counts as ended, in line with IsSignalled, so a caller waiting for a process to go
// away is not held up by one that has been forgotten.
bool ProcessEnded(std::uint32_t processId) {
  const sim::ProcessData* process = D().FindProcess(processId);
  return process == nullptr || !process->alive;
}

}  // namespace qnt::platform
