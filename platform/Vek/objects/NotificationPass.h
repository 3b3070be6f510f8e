// What the counts must know of the notification passes under way on this thread.
#pragma once

namespace Vek {

class PtrInterface;

/// True if a pass on this thread has the object still to call, or is calling it. The pass then
/// ends its life when it has moved past it.
bool passDefersDeath(const PtrInterface& object);

}  // namespace Vek
