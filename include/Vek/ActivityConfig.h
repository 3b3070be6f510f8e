// Where the reports of reflective wrappers wait until the host asks for them.
//
// A wrapper that has been given an activity (`activityConfigIs`) remembers one attribute, and one
// key for each collection. If more attributes change, it reports all of them, in the order of their
// identifiers; if more keys change, the collection as a whole. So waiting takes no memory.
#pragma once

#include <Vek/Ptr.h>

#include <list>

namespace Vek {

class GenericIfEntity;

class ActivityConfig : public PtrInterface {
 public:
  bool hasWork() const { return !waiting_.empty(); }

  /// Lets each wrapper that is waiting now report, the longest waiting first. A listener's
  /// exception ends that wrapper's turn and leaves this function; the other wrappers go on waiting.
  void run();

 private:
  friend class GenericIfEntity;

  // A wrapper holds its activity, and leaves the list when it is destroyed.
  std::list<GenericIfEntity*> waiting_;
};

}  // namespace Vek
