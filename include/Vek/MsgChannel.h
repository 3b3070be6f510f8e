// The entry that whoever mounts an attribute-log adapter may give it as its owner. The adapters of
// the entity's children share it, and their readers note on it what the peer has sent.
#pragma once

#include <Vek/Ptr.h>

namespace Vek::MsgChannel {

enum class Mode : U32 {
  idle = 0,
  linking = 1,       ///< the last such record named a child or another entity
  synchronising = 3  ///< the last such record set the sync mode
};

namespace Constrainer {

class VekEntry : public PtrInterface {
 public:
  Mode mode() const { return mode_; }
  void modeIs(Mode mode) { mode_ = mode; }

 private:
  Mode mode_ = Mode::idle;
};

}  // namespace Constrainer
}  // namespace Vek::MsgChannel
