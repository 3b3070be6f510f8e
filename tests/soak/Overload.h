// A run in which the changes never stop, and come faster than the links carry them. Without a
// drain, each value must reach every host within a number of bytes that the state and the buffers
// set, and no copy of a collection may outgrow its source.
#pragma once

#include <Ptp/Ptp.h>

#include <deque>

#include "tests/soak/Network.h"

namespace Soak {

class Overload {
 public:
  /// Long lines are the only variant that it takes.
  explicit Overload(Random& random, Variant variant = Variant::plain);

  /// Raises `Failure` if the promise is broken.
  void run();

 private:
  void churn(U32 collection);
  void stampEverything();
  void moveBytes();
  std::string firstLaggard(std::size_t host);
  void requireSmallCopies(std::size_t host);

  Random& random_;
  Network network_;
  Vek::Ptr<Ptp::Status> status_ = Ptp::statusFactory("status");
  Vek::Ptr<Ptp::HwConfig> hardware_ = Ptp::hwConfigFactory("hardware");
  std::vector<Vek::Ptr<Ptp::PortDS>> ports_;
  std::deque<Lorvan::IntfId> keys_;  // of the hardware's passing children and map entries
  U32 size_;                         // that each busy collection is kept at
  U64 clock_ = 0;                    // advances with each change, and is the value written
  U64 stamp_ = 0;                    // the time from which on values must have arrived
};

}  // namespace Soak
