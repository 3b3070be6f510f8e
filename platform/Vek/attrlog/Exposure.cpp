#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Exposure.h>

namespace Vek::NboAttrLog {
namespace {

/// The adapter at the top of this one's tree; null if that has left the stream.
StreamAdapter* treeOf(StreamAdapter& adapter) {
  if (!adapter.isChild()) {
    return &adapter;
  }
  const Ptr<Entity> parent =
      adapter.rawNotifier() ? adapter.vekNotifierEntity()->parent() : nullptr;
  const Ptr<StreamAdapter> above =
      parent ? parent->vekNboAttrLogSa(adapter.nboAttrLogOut()) : nullptr;
  return above ? treeOf(*above) : nullptr;
}

bool isInOwnTree(StreamAdapter& adapter) {
  const StreamAdapter* tree = treeOf(adapter);
  return tree && !tree->isCopy();
}

void sponsorIs(StreamAdapter& adapter, StreamAdapter& tree) {
  adapter.reason().sponsor = tree.entityId();
  tree.reason().isSponsor = true;
}

}  // namespace

class Exposure::Withheld final : public PtrInterface::NotifieeConst {
 public:
  Withheld(Exposure& exposure, const Entity& entity) : exposure_(exposure), entity_(entity) {
    isWeakReferenceIs(true);
    bindTo(&entity);
  }

 private:
  void handleNotifierDestroyed() override { exposure_.allow(entity_); }

  Exposure& exposure_;
  const Entity& entity_;
};

void Exposure::withhold(const Entity& entity) {
  withheld_[&entity] = make<Withheld>(*this, entity);
}

bool Exposure::withholds(StreamAdapter& referrer, const Entity& entity) const {
  return withheld_.contains(&entity) && !entity.vekNboAttrLogSa(demuxer_.out()) &&
         (entity.parent() == referrer.rawNotifier() || !isInOwnTree(referrer));
}

// A reference to an entity that the peer has never named can only be the host's doing.
void Exposure::noteNaming(StreamAdapter& referrer, StreamAdapter& named) {
  Reason& reason = named.reason();
  reason.isNamed = true;
  if (StreamAdapter* tree = treeOf(referrer)) {
    reason.isLent = reason.isLent || (tree->isCopy() && !reason.isNamedByPeer);
    if (reason.isOnDemand && reason.sponsor == EntityId()) {
      sponsorIs(named, *tree);
    }
  }
}

void Exposure::noteHostsReference(StreamAdapter& referrer, const Entity& referenced) {
  allow(referenced);
  if (const Ptr<StreamAdapter> adapter =
          const_cast<Entity&>(referenced).vekNboAttrLogSa(demuxer_.out())) {
    adapter->reason().isNamed = true;
    adapter->reason().isLent = adapter->reason().isLent || !isInOwnTree(referrer);
  }
}

void Exposure::claimReferenced(StreamAdapter& adapter, EntityId tree) {
  adapter.forEachRelated([&](StreamAdapter& related) {
    if (related.isChild()) {
      claimReferenced(related, tree);
    } else if (related.reason().isOnDemand) {
      related.reason().sponsor = tree;
    }
  });
}

void Exposure::unpublish(StreamAdapter& adapter) {
  Reason& reason = adapter.reason();
  if (isInOwnTree(adapter)) {
    bool hasRelated = false;
    adapter.forEachRelated([&](StreamAdapter& /*related*/) { hasRelated = true; });
    reason.isSponsor = reason.isSponsor || hasRelated;
    claimReferenced(adapter, adapter.entityId());
  }
  if (adapter.isChild()) {
    withhold(*adapter.rawNotifier());
  }
  if (adapter.isChild() || adapter.isCopy() || !(reason.isNamed || reason.isNamedByPeer)) {
    adapter.doRemountSelf(nullptr);
    return;
  }
  reason.isOnDemand = true;
  reason.sponsor = adapter.entityId();
  adapter.flagIs(Flag::weakReference, true);
  adapter.isWeakReferenceIs(true);
  dropSponsoredBy(adapter.entityId());
}

// What another tree refers to stays, with no more rights than that tree has.
void Exposure::dropSponsoredBy(EntityId tree) {
  struct Fate {
    StreamAdapter* keeper = nullptr;
    bool staysWritable = false;
  };
  std::map<const StreamAdapter*, Fate> fates;
  const std::vector<Ptr<StreamAdapter>> adapters = demuxer_.adapters();
  for (const Ptr<StreamAdapter>& referrer : adapters) {
    referrer->forEachRelated([&](StreamAdapter& related) {
      const Reason& reason = related.reason();
      StreamAdapter* keeper =
          reason.isOnDemand && reason.sponsor == tree ? treeOf(*referrer) : nullptr;
      if (keeper && (reason.isLent || !keeper->isCopy())) {
        Fate& fate = fates[&related];
        fate = {keeper, fate.staysWritable || !keeper->hasAnyFlag(Flag::readOnlyProxy)};
      }
    });
  }
  for (const Ptr<StreamAdapter>& adapter : adapters) {
    const Reason& reason = adapter->reason();
    if (!reason.isOnDemand || reason.sponsor != tree) {
      continue;
    }
    if (const Fate fate = fates[adapter.ptr()]; fate.keeper) {
      sponsorIs(*adapter, *fate.keeper);
      adapter->flagIs(Flag::readOnlyProxy,
                      adapter->hasAnyFlag(Flag::readOnlyProxy) || !fate.staysWritable);
      continue;
    }
    if ((reason.isNamedByPeer || reason.isLent) && adapter->rawNotifier()) {
      withhold(*adapter->rawNotifier());
    }
    adapter->doRemountSelf(nullptr);
  }
}

}  // namespace Vek::NboAttrLog
