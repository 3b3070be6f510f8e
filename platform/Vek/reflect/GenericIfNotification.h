// The state that an entity's wrapper needs only once someone cares for its changes.
#pragma once

#include <Vek/GenericIfEntity.h>

#include <list>
#include <map>
#include <optional>

namespace Vek {

struct GenericIfEntity::Notification {
  struct PendingMembers {
    Key lastKey;
    U8 count = 0;  ///< stops at its highest value
  };

  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  ~Notification() { leaveLine(); }

  /// True if the wrapper was waiting.
  bool leaveLine() {
    if (!placeInLine) {
      return false;
    }
    activity->waiting_.erase(*placeInLine);
    placeInLine.reset();
    return true;
  }

  Ptr<Entity::NotifieeConst> observer;
  /// Shared, so that a listener survives being replaced while it runs.
  std::shared_ptr<const Listener> listener;
  Ptr<ActivityConfig> activity;
  std::optional<std::list<GenericIfEntity*>::iterator> placeInLine;
  bool isDelivering = false;
  AttributeId pendingId = 0;
  std::map<AttributeId, PendingMembers> pendingMembers;
};

}  // namespace Vek
