// Entities to start from, with a member in every collection.
#pragma once

#include <Ptp/Ptp.h>

#include <array>
#include <vector>

namespace Fuzz {

using namespace Ptp;
using namespace Vek::NboAttrLog;
using Vek::Ptr;

/// The keys and names in the trees, and some that are not.
inline constexpr std::array names = {"Et1", "Et2", "Et3", "root", "acl", ""};

/// The five roots, with one of every other entity below them.
struct Trees {
  Trees() {
    config->intfConfigIs("Et1");
    config->serviceAclTypeVrfMapIs("acl");
    current->pathTraceEnq(ClockIdentity(1));
    port->peerPathDelayEnq(1);
    port->disabledReasonIs(adminDisabled_, true);
    status->defaultDSIs(defaultDSFactory());
    status->currentDSIs(current);
    status->parentDSIs(parentDSFactory());
    status->timePropertiesDSIs(timePropertiesDSFactory());
    status->intfStatusIs(port)->foreignMasterDSIs(foreignMasterDSFactory(), true);
    status->aclStatusServiceIs("acl");
    hwConfig->delayMechanismIs("Et1", p2p_);
    hwConfig->intfConfigIs("Et1");
    hwStatus->intfStatusIs("Et1");
  }

  std::vector<Ptr<Vek::Entity>> roots() const { return {config, status, hwConfig, hwStatus, time}; }
  void publishOn(Stream& stream) const {
    for (const Ptr<Vek::Entity>& root : roots()) {
      stream.publish(root);
    }
  }

  Ptr<Config> config = configFactory("root");
  Ptr<Status> status = statusFactory("root");
  Ptr<HwConfig> hwConfig = hwConfigFactory("root");
  Ptr<HwStatus> hwStatus = hwStatusFactory("root");
  Ptr<HwTime> time = hwTimeFactory("root");
  Ptr<CurrentDS> current = currentDSFactory();
  Ptr<PortDS> port = portDSFactory("Et1", {});
};

}  // namespace Fuzz
