#include "unit/pair/pair_fixture.h"

#include <sstream>

namespace qnt::test {

namespace {

Responder* activeResponder = nullptr;

LResult ResponderProc(int code, WParam wParam, LParam lParam) {
  if (code >= 0 && activeResponder != nullptr && lParam != 0) {
    activeResponder->OnMessage(*reinterpret_cast<const CwpRetStruct*>(lParam));
  }
  return platform::CallNextHook(code, wParam, lParam);
}


std::string SystemEntry(std::int32_t code, LParam lParam) {
  const ShortPair p = UnpackShortPair(lParam);
  switch (code) {
    case SysAttachClient: return "Attach";
    case SysDetachClient: return "Detach";
    case SysBeginHostMove: return "Begin";
    case SysEndHostMove: return "End";
    case SysJointMaximizeOn: return "JointOn";
    case SysJointMaximizeOff: return "JointOff";
    case SysMoveTo: return "MoveTo " + std::to_string(p.a) + "," + std::to_string(p.b);
    case SysResizeTo: return "ResizeTo " + std::to_string(p.a) + "," + std::to_string(p.b);
    default: return "Sys " + std::to_string(code);
  }
}

}  // namespace

std::string Text(const Rect& r) {
  std::ostringstream out;
  out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
  return out.str();
}

Responder& CurrentResponder() { return *activeResponder; }

std::vector<std::string> Responder::LogOf(WindowHandle window) const {
  std::vector<std::string> entries;
  for (const auto& [w, entry] : log) {
    if (w == window) entries.push_back(entry);
  }
  return entries;
}

void Responder::OnMessage(const CwpRetStruct& m) {
  const WindowHandle window = m.hwnd;
  std::string entry;
  if (m.message == ids.system) {
    const std::int32_t code = SystemCodeOf(m.wParam);
    entry = SystemEntry(code, m.lParam);
    log.emplace_back(window, entry);
    const ShortPair p = UnpackShortPair(m.lParam);
    Rect current;
    const bool attached = !detached[window];
    switch (code) {
      case SysAttachClient:
        detached[window] = false;
        break;
      case SysDetachClient:
        detached[window] = true;
        break;
      case SysBeginHostMove:
        deepestBracket[window] = std::max(deepestBracket[window], ++openBrackets[window]);
        break;
      case SysEndHostMove:
        if (openBrackets[window] > 0) --openBrackets[window];
        break;
      case SysMoveTo:
        if (attached && carryOutMoves && platform::GetWindowRectangle(window, current)) {
          (void)platform::MoveWindowTo(window, p.a, p.b, current.Width(), current.Height(), true);
        }
        break;
      case SysResizeTo:
        if (attached && carryOutMoves && platform::GetWindowRectangle(window, current)) {
          (void)platform::MoveWindowTo(window, current.left, current.top, p.a, p.b, true);
        }
        break;
      default:
        break;
    }
  } else if (m.message == ids.requestPos || m.message == ids.requestSize) {
    const bool position = m.message == ids.requestPos;
    entry = position ? "ReqPos" : "ReqSize";
    log.emplace_back(window, entry);
    MonitorInfo info;
    if (answerMonitors && !detached[window] &&
        platform::GetMonitorInformation(static_cast<MonitorHandle>(m.wParam), info)) {
      const Rect& r = info.rcMonitor;
      ShortPair value = position ? ShortPair{r.left, r.top} : ShortPair{r.Width(), r.Height()};
      if (position && replyPosition) value = *replyPosition;
      if (!position && replySize) value = *replySize;
      const std::uint32_t reply = position ? ids.replyPos : ids.replySize;
      if (replyLate) {
        (void)platform::SendNotify(host, reply, m.wParam, PackShortPair(value.a, value.b));
      } else {
        (void)platform::Send(host, reply, m.wParam, PackShortPair(value.a, value.b));
      }
    }
  } else if (m.message == kWmNull) {
    entry = "Probe";  // the host asks whether the thread answers, before a change without a bracket
    log.emplace_back(window, entry);
  } else if (m.message == kWmWindowPosChanged && logPositionChanges) {
    entry = "Changed";
    log.emplace_back(window, entry);
  } else {
    return;
  }
  if (after) after(window, entry);
}

void PairTest::SetUp() {
  desk = std::make_unique<sim::Desktop>(Options());
  for (const sim::MonitorOptions& options : MonitorSetup()) {
    const MonitorHandle added = desk->AddMonitor(options);
    if (monitor == 0) monitor = added;
  }
  hostProcess = desk->AddProcess({.dpiAware = true, .name = "host"});
  hostThread = desk->MainThread(hostProcess);
  host = desk->AddWindow({.thread = hostThread, .title = u"host", .rect = {50, 50, 350, 250}});
  desk->LoadQntLibrary(hostProcess);
  firstProcess = desk->AddProcess({.dpiAware = true, .name = "A"});
  secondProcess = desk->AddProcess({.dpiAware = true, .name = "B"});
  firstThread = desk->MainThread(firstProcess);
  secondThread = desk->MainThread(secondProcess);
  first = desk->AddWindow({.thread = firstThread, .title = u"A", .rect = {93, 100, 707, 607}});
  second = desk->AddWindow({.thread = secondThread, .title = u"B", .rect = {693, 100, 1107, 607}});
  ids = MessageIdsOn(*desk, hostThread);
  responder.ids = ids;
  responder.host = host;
  activeResponder = &responder;
  desk->InstallTestHook(firstThread, kWhCallWndProcRet, ResponderProc);
  desk->InstallTestHook(secondThread, kWhCallWndProcRet, ResponderProc);
}

void PairTest::TearDown() {
  desk.reset();
  activeResponder = nullptr;
}

void PairTest::StartPairing(bool firstReady, bool secondReady, std::int32_t orientation, bool link) {
  responder.detached.clear();  // a new pairing's clients attach afresh
  Host([&] {
    ASSERT_TRUE(GetLayoutServer().Start(host, first, second));
    GetWindowPair().Begin(PairingRequest{host, first, second, orientation});
  });
  if (firstReady) SendToHost(first, SysPlacedByHost, static_cast<LParam>(first));
  if (secondReady) SendToHost(second, SysPlacedByHost, static_cast<LParam>(second));
  if (link) LinkPair();
  // What the tests look at begins here.
  responder.log.clear();
  desk->ClearEvents();
}

void PairTest::PlaceFrame(WindowHandle window, const Rect& frame) {
  // The default invisible borders: 7 left, right and bottom, none at the top.
  desk->PlaceWindow(window, Rect{frame.left - 7, frame.top, frame.right + 7, frame.bottom + 7});
}

void PairTest::Report(WindowHandle from, std::int32_t code, std::int32_t extra, WindowHandle to) {
  const WindowHandle receiver = to != 0 ? to : host;
  desk->RunOn(desk->ThreadOf(from), [&] {
    (void)platform::Post(receiver, ids.function, MakeFunctionParam(code, extra), static_cast<LParam>(from));
  });
  desk->Pump(hostThread);
}

void PairTest::SendToHost(WindowHandle from, std::int32_t code, LParam lParam) {
  desk->RunOn(desk->ThreadOf(from), [&] {
    (void)platform::Send(host, ids.system, static_cast<WParam>(static_cast<std::uint32_t>(code)), lParam);
  });
}

std::vector<std::int32_t> PairTest::SystemCodesSentTo(WindowHandle window) const {
  std::vector<std::int32_t> codes;
  for (const sim::Event& e : desk->Events()) {
    if (e.kind == sim::EventKind::Send && e.processId == hostProcess && e.window == window &&
        e.message == ids.system) {
      codes.push_back(SystemCodeOf(e.wParam));
    }
  }
  return codes;
}

int PairTest::CommandCount(const std::string& command, WindowHandle window) const {
  int count = 0;
  for (const sim::Event& e : desk->Events()) {
    if (e.kind == sim::EventKind::Command && e.command == command && e.processId == hostProcess &&
        e.window == window) {
      ++count;
    }
  }
  return count;
}

}  // namespace qnt::test
