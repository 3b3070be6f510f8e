#include <Vek/Exception.h>
#include <Vek/Ptr.h>

#include "platform/Vek/objects/NotificationPass.h"

namespace Vek {

bool VFPtrInterface::enableThreadSafePointers = false;

U32 PtrInterface::countShared(U32 delta) const {
  const U32 old = word();
  return (old & permanentBit) != 0 ? old : add(delta);
}

void PtrInterface::handleZeroRef() const noexcept {
  bitIs(pinnedBit, true);
  try {
    const_cast<PtrInterface*>(this)->zeroReferencesIs(true);
  } catch (...) {
    // Releasing a reference cannot fail: it happens in destructors.
  }
  if (references() != 0) {
    bitIs(pinnedBit, false);
    return;
  }
  if (passDefersDeath(*this)) {
    return;  // pinned until the pass moves past it
  }
  delete this;
}

void PtrInterface::endWait() const noexcept {
  if (references() != 0) {
    bitIs(pinnedBit, false);
    return;
  }
  delete this;
}

void throwNullValidPtr() { throwRangeException("null ValidPtr"); }

}  // namespace Vek
