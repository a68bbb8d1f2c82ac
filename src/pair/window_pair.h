// The host-side record of the two paired windows and the engine's operations.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "protocol/codes.h"

namespace qnt {

class WindowPair {
 public:
  WindowPair() = default;
  WindowPair(const WindowPair&) = delete;
  WindowPair& operator=(const WindowPair&) = delete;
  ~WindowPair();  // Unpair, when the layout server still runs

  // --- state and queries
  WindowHandle WindowOf(std::int32_t side) const;
  static std::int32_t PartnerOf(std::int32_t side);
  bool IsUsable() const;
  bool BothNormal() const;
  bool IsNormalUnsnapped(std::int32_t side) const;
  bool IsMinimized(std::int32_t side) const;
  void RestoreNormal(std::int32_t side);

  // --- moving and sizing
  void ApplyFrame(std::int32_t side, const Rect& frame);
  Rect MapToTargetView(std::int32_t side, const Rect& rect);
  void Follow(std::int32_t mover, std::int32_t follower);
  void FollowSizing(std::int32_t mover, std::int32_t edge, std::int32_t follower);
  void OrderBehind(std::int32_t front, std::int32_t partner);

  // --- joint maximize
  void SetJointMaximized(std::int32_t side, bool on);
  void SplitJoint(std::int32_t side, bool fromWorkArea);
  void RecentreJoint(std::int32_t side);

  // --- dispatch of the clients' reports
  void OnFunctionMessage(const Msg& message);

  // --- linking and unpairing
  void SetLinked(bool link, std::int32_t orientation);
  bool Unpair();

  WindowHandle first = 0;
  WindowHandle second = 0;
  bool firstClientReady = false;
  bool secondClientReady = false;
  std::int32_t orientation = NotArranged;
  bool linked = false;
  bool jointMaximized = false;
  Rect jointRect;
  std::int32_t movingSide = SideNone;
};

WindowPair& GetWindowPair();

}  // namespace qnt
