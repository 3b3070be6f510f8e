// The adapters of one stream, by entity identifier, and the flows that they have running. Hosts
// use it through `Stream` or `SocketStream`.
#pragma once

#include <Vek/EntityAdapter.h>
#include <Vek/NboAttrLog/Exposure.h>
#include <Vek/NboAttrLog/FlowDriver.h>

#include <exception>
#include <map>
#include <unordered_map>
#include <vector>

namespace Vek::NboAttrLog {

/// Both modes write a change at once while the output has room to spare, and defer it otherwise.
enum class SendMode {
  immediate,  ///< sending an attribute settles what the flow owed of it
  scheduled,  ///< adapters get `directSend`, and may be mounted `flowOutOnly`
};

struct StreamOptions {
  /// Appears in error messages.
  String8 peerName = {};
  /// While this many bytes wait for the transport, changes cost a dirty bit instead of a record.
  std::size_t bufferLimit = Out::defaultLimit;
  SendMode sendMode = SendMode::immediate;
  /// For every entity that this side introduces: `Flag::readOnlyProxy` refuses the peer's writes.
  U32 publishFlags = 0;
  /// For every copy that this side receives: `Flag::readOnly` makes a local change an error.
  U32 receiveFlags = 0;
  /// If not, each entity that the peer introduces is refused with an error.
  bool acceptsEntities = true;
};

class Demuxer : public PtrInterface {
 public:
  using Filter = std::function<bool(const StreamAdapter&)>;

  const StreamOptions& options() const { return options_; }
  const Ptr<Out>& out() const { return out_; }
  bool isOpen() const { return in_->demuxer() != nullptr; }
  /// True once either end has asked to end the stream. It then takes on no further change.
  bool isFinishing() const { return sending_ != Sending::everything; }
  /// False once the last record has been written.
  bool maySend() const { return isOpen() && sending_ != Sending::nothing; }
  /// After the last record an end only answers: it writes what the peer's records make it owe,
  /// while it applies them and in the passes that it runs for them, and starts nothing else.
  bool mayAnswer() const { return maySend() || (isOpen() && busy_); }
  /// True inside a pass or the applying of a record, where neither may start.
  bool isBusy() const { return busy_; }
  /// True once the peer's finish record has been read.
  bool hasPeerFinished() const { return peerHasFinished_; }
  /// Whether a change may be written ahead of what the flows owe, given room.
  bool admitsChanges() const { return !isFinishing() && !driver_.isBehind(); }
  /// True while the peer waits for the word that some entity is whole whose copy here is partial,
  /// so that the rest of its state has yet to come; or will wait, once a publication of such a copy
  /// that waits for room is introduced.
  bool owesWhole() const { return owedWholes_ != 0; }
  Exposure& exposure() { return exposure_; }

  /// The adapter filed under an identifier, or null.
  StreamAdapter* reactor(EntityId id) const;
  /// All of them, or those that are wanted, in the order of their identifiers.
  std::vector<Ptr<StreamAdapter>> adapters(const Filter& wanted = nullptr) const;
  std::size_t reactorCount() const { return adapterCount_; }
  /// True if this side once gave the identifier to an entity that is no longer on the stream.
  bool hasReleased(EntityId id) const;
  /// This side's copy that the peer's released entity of that identifier has become, if the record
  /// being applied is addressed to what refers to that copy; else null.
  Ptr<Entity> namedAnew(EntityId id);
  /// The record being applied names this side's entity as it is now.
  void noteNamedAsIs(StreamAdapter& named);
  /// True if the record being applied has named a copy so; the peer's copy has yet to learn its
  /// new name, and the addressee answers with what the record has left.
  bool namesFormerId() const { return namesFormerId_; }
  /// Takes that adapter off the stream, with its children, and returns it.
  Ptr<StreamAdapter> reactorDel(EntityId id);

  /// Gives the adapter a flow that owes everything from `start` on, unless it has one, and makes
  /// that flow due to run.
  void createFlowOut(const Ptr<StreamAdapter>& adapter, const ConnectDesc& connection, bool flag,
                     AttributeId start);
  /// False when a pass should pause. A full output pauses it whatever this says.
  virtual bool continueFlowOut() { return out_->hasSufficientBuffer(); }
  bool mayRunFlows() { return continueFlowOut() && out_->hasSufficientBuffer(); }

  /// Enumeration values that named no enumerator; they were applied as they came.
  U64 unknownEnums() const { return unknownEnums_; }
  void unknownEnumsInc(U32 count) { unknownEnums_ += count; }
  /// Records for entities or attributes that this side does not know.
  U64 skippedRecords() const { return skippedRecords_; }
  void skippedRecordsInc() { ++skippedRecords_; }

  /// Hands the error, or the exception being handled, to the host.
  void report(const std::exception& error) { handleError(error); }
  void reportCurrentException();
  /// The peer's record has made this copy here, which the host is to hear of.
  void noteIntroduced(Entity& copy) { introduced_.emplace_back(&copy); }

 protected:
  enum class Sending : U8 { everything, whatIsOwed, nothing };

  explicit Demuxer(StreamOptions options);
  ~Demuxer() override;

  const Ptr<In>& in() const { return in_; }
  FlowDriver& driver() { return driver_; }
  const FlowDriver& driver() const { return driver_; }
  void sendingIs(Sending sending) { sending_ = sending; }

  /// Hands the record that the input holds to the adapter of its entity.
  void deliver(const MsgHeader& header);
  /// The same for a signal. Returns the copy that it has made whole, if any.
  Ptr<Entity> deliverSignal(EntityId id);
  /// The peer is ready for the states that were offered again in so many records.
  void deliverReady(U64 recordsSeen);
  bool owesReady() const { return owesReady_; }
  void oweReady() { owesReady_ = true; }
  /// The number of this end's last record that the peer answers, as a ready record is not.
  U64 lastRecordToAnswer() const {
    return out_->recordCount() == afterLastReady_ ? beforeLastReadies_ : out_->recordCount();
  }
  /// Answers every such offer at once, those for entities that this side does not know included.
  void sendReady();
  void countReceivedRecord() { ++receivedRecords_; }
  std::vector<Ptr<Entity>>& introduced() { return introduced_; }
  U64 receivedRecords() const { return receivedRecords_; }
  /// The peer has dropped a copy's source, after it had received that many records, and says
  /// whether its copies of this side's trees still refer to it.
  void release(StreamAdapter& copy, U64 recordsSeen, bool isStillNamed);
  bool isSynchronising() const;
  /// Takes every adapter off the stream, for good.
  void unmountAll();

  virtual void handleError(const std::exception& error) = 0;

  bool busy_ = false;
  bool peerHasFinished_ = false;

 private:
  friend class Vek::StreamAdapter;
  friend class Completion;
  friend class Transfer;

  /// Keyed by a secret, since the peer chooses identifiers.
  struct IdHash {
    std::size_t operator()(U64 id) const noexcept;
    U64 key;
  };

  StreamAdapter* addressee(EntityId id);
  EntityId newEntityId();
  void reactorIs(EntityId id, StreamAdapter& adapter);
  void forget(EntityId id, const StreamAdapter& adapter);
  bool isFiledElsewhere(EntityId id, const StreamAdapter& adapter) const;
  void sendRelease(EntityId id, const Entity* entity);
  void deliverTransaction(StreamAdapter& adapter);

  StreamOptions options_;
  Ptr<In> in_;
  Ptr<Out> out_;
  FlowDriver driver_{*this};
  Exposure exposure_{*this};
  Sending sending_ = Sending::everything;
  bool owesReady_ = false;
  U64 beforeLastReadies_ = 0;  // records written before the latest run of ready records
  U64 afterLastReady_ = 0;
  std::vector<Ptr<Entity>> introduced_;  // by the record being applied
  StreamAdapter* addressed_ = nullptr;   // by the record being applied
  bool namesFormerId_ = false;
  std::map<U64, EntityId> askers_;  // that wait for the peer's answer, by the record that asked
  std::unordered_map<U64, Ptr<StreamAdapter>, IdHash> reactors_;
  std::size_t adapterCount_ = 0;  // each once, however many identifiers it is filed under
  // Records come in runs for one entity.
  mutable EntityId recentId_;
  mutable StreamAdapter* recent_ = nullptr;
  U64 lastId_ = EntityId::stream().value();
  U64 receivedRecords_ = 0;
  U32 crossings_ = 0;   // records that were skipped because they named a released entity
  U32 owedWholes_ = 0;  // adapters that owe the peer the word whole, of partial copies
  U64 unknownEnums_ = 0;
  U64 skippedRecords_ = 0;
};

}  // namespace Vek::NboAttrLog

namespace Vek {

/// The demultiplexer of an input; null without an input, and after the stream has closed.
inline NboAttrLog::Demuxer* demuxFor(const Ptr<NboAttrLog::In>& in) {
  return in ? in->demuxer() : nullptr;
}

}  // namespace Vek
