// What the counts must know of the notification passes under way on this thread.
#pragma once

namespace Vek {

class PtrInterface;
class NotificationPass;

/// The innermost pass under way on this thread, or null. The library is loaded with the program,
/// so its few bytes of thread storage can be reached as the program's own are, without a call.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local NotificationPass* innermostPass;

bool passesDeferDeath(const PtrInterface& object);

/// True if a pass on this thread has the object still to call, or is calling it. The pass then
/// ends its life when it has moved past it.
inline bool passDefersDeath(const PtrInterface& object) {
  return innermostPass && passesDeferDeath(object);
}

}  // namespace Vek
