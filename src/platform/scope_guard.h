// Runs an action when the scope it guards ends, on every path out of it
// (an exception included), unless released first.
#pragma once

#include <utility>

namespace qnt {

template <class Action>
class ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : onExit(std::move(action)) {}
  ~ScopeGuard() {
    if (armed) onExit();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The action will not run.
  void Release() { armed = false; }

 private:
  Action onExit;
  bool armed = true;
};

}  // namespace qnt
