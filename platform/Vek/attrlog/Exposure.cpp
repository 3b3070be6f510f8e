#include <Vek/NboAttrLog/Demuxer.h>
#include <Vek/NboAttrLog/Exposure.h>

#include <algorithm>
#include <vector>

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

/// The adapter's identifier if it is in a copy on the stream, else none.
EntityId inCopy(StreamAdapter& adapter) {
  const StreamAdapter* tree = treeOf(adapter);
  return tree && tree->isCopy() ? adapter.entityId() : EntityId();
}

void sponsorIs(StreamAdapter& adapter, StreamAdapter& tree) {
  adapter.reason().sponsor = tree.entityId();
  tree.reason().isSponsor = true;
}

/// Makes `top` the sponsor of whatever is on the stream on demand below the adapter.
void claimReferenced(StreamAdapter& adapter, StreamAdapter& top) {
  adapter.forEachRelated([&](StreamAdapter& related) {
    if (related.isChild()) {
      claimReferenced(related, top);
    } else if (related.reason().isOnDemand) {
      sponsorIs(related, top);
    }
  });
}

}  // namespace

bool Exposure::isInOwnTree(StreamAdapter& adapter) {
  const StreamAdapter* tree = treeOf(adapter);
  return tree && !tree->isCopy();
}

/// What must be known of an entity for as long as it lives, on the stream or not.
class Exposure::Note final : public PtrInterface::NotifieeConst {
 public:
  Note(Exposure& exposure, const Entity& entity) : exposure_(exposure), entity_(entity) {
    isWeakReferenceIs(true);
    bindTo(&entity);
  }

  std::vector<Borrower> borrowers;
  EntityId peersId;  // that of the peer's entity which this side names anew, if it is that copy
  U64 introducedAnew = 0;  // this side's first record that has introduced it so, if any

  Borrower* borrowerOf(EntityId holder) {
    const auto found = std::ranges::find(borrowers, holder, &Borrower::holder);
    return found == borrowers.end() ? nullptr : &*found;
  }
  bool isUnpublishedChild = false;
  bool isReadOnly = false;

 private:
  void handleNotifierDestroyed() override {
    exposure_.forgetNameGivenUp(*this);
    exposure_.notes_.erase(&entity_);
  }

  Exposure& exposure_;
  const Entity& entity_;
};

Exposure::Exposure(Demuxer& demuxer) : demuxer_(demuxer) {}

Exposure::~Exposure() = default;

Exposure::Note* Exposure::find(const Entity& entity) const {
  const auto found = notes_.find(&entity);
  return found == notes_.end() ? nullptr : found->second.ptr();
}

Exposure::Note& Exposure::noteOf(const Entity& entity) {
  Note* note = find(entity);
  return note ? *note : *notes_.emplace(&entity, make<Note>(*this, entity)).first->second;
}

Exposure::Borrower* Exposure::borrowerOf(const Entity& entity, StreamAdapter& referrer) const {
  Note* note = find(entity);
  const EntityId holder = note ? inCopy(referrer) : EntityId();
  return holder != EntityId() ? note->borrowerOf(holder) : nullptr;
}

bool Exposure::withholds(StreamAdapter& /*referrer*/, const Entity& entity) const {
  const Note* note = find(entity);
  return note && note->isUnpublishedChild && !entity.vekNboAttrLogSa(demuxer_.out());
}

// While the entity is off the stream, the referrer can only mean the peer's copy. Once it is back,
// a record that restates it names it as it is, and the peer's copy makes way for it there.
EntityId Exposure::formerIdOf(StreamAdapter& referrer, const Entity& entity, Naming naming) const {
  const Borrower* borrower = borrowerOf(entity, referrer);
  const bool isPeers = naming == Naming::peersKey || !entity.vekNboAttrLogSa(demuxer_.out());
  return borrower && isPeers ? borrower->leftAs : EntityId();
}

// Only a note can have let the peer's reference stand in a copy while the entity left. What refers
// to it in a copy now is the peer's reference, since one of the host's would have kept it. A copy
// that still refers to it as it left before is waiting for that copy's new name. A child's argument
// is named in its parent's records, and held by the child, which keeps it or not as a reference
// does: both are borrowers.
bool Exposure::noteLeaving(const Entity& entity, EntityId id) {
  Note* note = find(entity);
  if (!note || entity.references() == 0) {  // a dying entity is in no copy, or that would hold it
    return false;
  }
  std::vector<Borrower> borrowers;
  for (const Ptr<StreamAdapter>& adapter : demuxer_.adapters()) {
    if (const EntityId holder = inCopy(*adapter);
        holder != EntityId() && (adapter->refersTo(entity) || adapter->isMadeFrom(entity))) {
      const Borrower* before = note->borrowerOf(holder);
      borrowers.push_back({holder, before && before->leftAs != EntityId() ? before->leftAs : id});
    }
  }
  note->borrowers = std::move(borrowers);
  return !note->borrowers.empty();
}

void Exposure::noteNamedAnew(const Entity& copy, EntityId id) {
  Note& note = noteOf(copy);
  namedAnew_.erase(note.peersId.value());
  note.peersId = id;
  note.introducedAnew = 0;
  namedAnew_[id.value()] = &copy;
}

void Exposure::forgetNameGivenUp(Note& note) {
  if (const auto named = namedAnew_.find(note.peersId.value());
      named != namedAnew_.end() && find(*named->second) == &note) {
    namedAnew_.erase(named);
  }
  note.peersId = EntityId();
  note.introducedAnew = 0;
}

// Once the new name is on its way, the first record that carried it is the one that the peer's
// count must cover.
void Exposure::noteIntroducedAnew(const Entity& copy, U64 record) {
  if (Note* note = find(copy); note && note->peersId != EntityId() && note->introducedAnew == 0) {
    note->introducedAnew = record;
  }
}

// The peer reads the new name before it writes any record that names the copy so, and after that
// writes none that names it by the identifier that it gave up. A count of the peer's that covers
// the new name, or a record that names it, shows that every record of the peer's that may still
// name the copy by the identifier given up has been applied: any later one is not the peer's
// copy's, and names nothing.
void Exposure::notePeerHasRead(U64 records) {
  std::vector<Note*> read;
  for (const auto& [id, copy] : namedAnew_) {
    if (Note* note = find(*copy); note->introducedAnew != 0 && note->introducedAnew <= records) {
      read.push_back(note);
    }
  }
  for (Note* note : read) {
    forgetNameGivenUp(*note);
  }
}

Ptr<Entity> Exposure::namedAnew(EntityId id) const {
  const auto named = namedAnew_.find(id.value());
  return named == namedAnew_.end() ? nullptr : const_cast<Entity*>(named->second);
}

EntityId Exposure::nameGivenUp(const Entity& entity) const {
  const Note* note = find(entity);
  return note ? note->peersId : EntityId();
}

// A copy that no record has named the entity in as it is since it left holds the peer's copy in
// its place, whether or not the entity is back: the peer's tree holds that copy, not a copy of the
// entity as it is now. The peer's records would only ever name the copy as the peer's own: a map
// of a copy that this side has changed keeps every key from the peer's state, and so it would go on
// naming the entity. Whatever observers do as the keys change, the notes are walked first.
void Exposure::noteKeyedAnew(EntityId leftAs, const Entity& copy) {
  if (leftAs == EntityId() || leftAs.isForeign()) {
    return;
  }
  std::vector<std::pair<Ptr<const Entity>, EntityId>> holders;
  for (const auto& [entity, note] : notes_) {
    for (const Borrower& borrower : note->borrowers) {
      if (borrower.leftAs == leftAs) {
        holders.emplace_back(entity, borrower.holder);
      }
    }
    std::erase_if(note->borrowers,
                  [&](const Borrower& borrower) { return borrower.leftAs == leftAs; });
  }
  for (const auto& [entity, holder] : holders) {
    // A copy that the peer has since made anew under the same key, with a new identifier, is
    // another copy of the peer's: it is filed under the former identifier too.
    if (StreamAdapter* adapter = demuxer_.reactor(holder);
        adapter && adapter->entityId() == holder) {
      adapter->keyAnew(*entity, copy);
    }
  }
}

U32 Exposure::flagsOf(const Entity& entity) const {
  const Note* note = find(entity);
  return note && note->isReadOnly ? Flag::readOnlyProxy : 0;
}

// A record of a copy that names the entity as it is names what the peer's copy makes way for.
void Exposure::noteNaming(StreamAdapter& referrer, StreamAdapter& named) {
  Reason& reason = named.reason();
  reason.isReferenced = true;
  if (reason.isOnDemand && reason.sponsor == EntityId()) {
    if (StreamAdapter* tree = treeOf(referrer)) {
      sponsorIs(named, *tree);
    }
  }
  if (Note* note = find(*named.rawNotifier())) {
    endLeftAs(*note, referrer);
  }
}

// The peer names its copy of the entity as it is now: it has read the new name, if the entity has
// one, and in the copy that the record is addressed to, both ends mean the entity.
void Exposure::noteNamedAsIs(StreamAdapter* referrer, StreamAdapter& named) {
  Note* note = named.rawNotifier() ? find(*named.rawNotifier()) : nullptr;
  if (note && note->peersId != EntityId()) {
    forgetNameGivenUp(*note);
  }
  if (note && referrer) {
    endLeftAs(*note, *referrer);
  }
}

void Exposure::endLeftAs(Note& note, StreamAdapter& referrer) {
  if (Borrower* borrower = note.borrowers.empty() ? nullptr : note.borrowerOf(inCopy(referrer))) {
    borrower->leftAs = EntityId();
  }
}

void Exposure::noteReference(StreamAdapter& referrer, const Entity& referenced, Author author) {
  const Ptr<StreamAdapter> named = const_cast<Entity&>(referenced).vekNboAttrLogSa(demuxer_.out());
  if (named) {
    named->reason().isReferenced = true;
  }
  if (author == Author::host) {
    // Off the stream, the record of the change has yet to name the entity: its note keeps that
    // something refers to it.
    if (Note* note = named ? find(referenced) : &noteOf(referenced)) {
      std::erase_if(note->borrowers,
                    [holder = inCopy(referrer)](const auto& b) { return b.holder == holder; });
    }
  } else if (named && !named->hasUnifiedEntityId()) {
    if (const EntityId holder = inCopy(referrer); holder != EntityId()) {
      // It names the entity as it is on the stream now.
      if (Note& note = noteOf(referenced); Borrower* borrower = note.borrowerOf(holder)) {
        borrower->leftAs = EntityId();
      } else {
        note.borrowers.push_back({holder, EntityId()});
      }
    } else if (isInOwnTree(referrer) && named->hasAnyFlag(Flag::readOnlyProxy)) {
      noteOf(referenced).isReadOnly = true;  // or it would come back with the rights of that tree
    }
  }
}

// Only a child can be mounted anew without having been unpublished.
void Exposure::notePublished(const Entity& entity, U32 flags) {
  const bool isReadOnly = (flags & Flag::readOnlyProxy) != 0;
  if (find(entity) || (isReadOnly && entity.parent())) {
    Note& note = noteOf(entity);
    note.isReadOnly = isReadOnly;
    note.isUnpublishedChild = false;
  }
}

void Exposure::noteParentLeaves(const Entity& child) {
  if (Note* note = find(child)) {
    note->isUnpublishedChild = false;
  }
}

void Exposure::unpublish(StreamAdapter& adapter) {
  Reason& reason = adapter.reason();
  // What a copy refers to, or a change of this side's has while it was off the stream, has a note,
  // and stays on demand for as long as a tree keeps it. The note that this unpublication makes
  // says nothing of that.
  const bool hadNote = find(*adapter.rawNotifier()) != nullptr;
  if (isInOwnTree(adapter)) {
    claimReferenced(adapter, adapter);
  }
  if (adapter.isChild()) {
    noteOf(*adapter.rawNotifier()).isUnpublishedChild = true;
  } else if (adapter.hasAnyFlag(Flag::readOnlyProxy)) {
    noteOf(*adapter.rawNotifier()).isReadOnly = true;
  }
  if (adapter.isChild() || adapter.isCopy() || !(reason.isReferenced || hadNote)) {
    adapter.doRemountSelf(nullptr);
    return;
  }
  reason.isOnDemand = true;
  reason.sponsor = adapter.entityId();
  adapter.flagIs(Flag::weakReference, true);
  adapter.isWeakReferenceIs(true);
  dropSponsoredBy(adapter.entityId());
}

// What another tree refers to stays, with no more rights than that tree has. What the host has
// lent to one copy, the peer may have passed on to another.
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
      if (keeper && (tree.isForeign() || !keeper->isCopy() ||
                     !borrowerOf(*related.rawNotifier(), *referrer))) {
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
    } else {
      adapter->doRemountSelf(nullptr);
    }
  }
}

}  // namespace Vek::NboAttrLog
