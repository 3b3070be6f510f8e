// Any sequence of reflective calls, right or wrong, also from inside listeners. Each may raise a
// `Vek::Exception`; nothing else may go wrong.
#include <Vek/Reflection.h>

#include <array>

#include "fuzz/Choices.h"
#include "fuzz/Trees.h"

namespace {

using Fuzz::Choices;
using Vek::GenericIf;
using Vek::Ptr;
using Vek::VekType;
using Wrapper = Ptr<GenericIf>;

// `anyValue` tries these in order from a chosen index, so their order decides which text a type
// gets first.
constexpr std::array texts = {
    "0",   "1",    "2",    "-1",  "64",         "4294967295",      "'Et1'", "'acl'",
    "'a'", "True", "None", "'/'", "'psMaster'", "'adminDisabled'", "'p2p'"};

// Each step picks one of eight wrapper slots and makes a call on what it holds; results go back
// into a random slot. Overwriting a slot may drop the last reference to an entity while others
// still walk it or listen to it. Listeners call `step` again, so the slots, the walks and the
// counters can change in the middle of an outer call.
class Tool {
 public:
  // Only the wrappers hold these entities, so any of them may die.
  explicit Tool(Choices& choices) : choices_(choices) {
    const Fuzz::Trees trees;
    // Fills six of the eight slots. The other two stay empty, and `step` answers an empty slot by
    // making something new.
    wrappers_ = {Vek::wrap(trees.port),     Vek::wrap(trees.status),
                 Vek::wrap(trees.config),   Vek::wrap(trees.current),
                 Vek::wrap(trees.hwConfig), Vek::wrap(trees.status->intfStatus("Et1"))};
  }
  // No listener may run on a tool that is half destroyed.
  ~Tool() { depth_ = maxDepth; }

  void step() {
    try {
      // A copy, not a reference: the call below may store over this very slot, directly or through
      // a listener, and the wrapper must outlive its own call.
      const Wrapper wrapper = choices_.among(wrappers_);
      if (!wrapper || choices_.oneIn(8)) {
        keep(make(*choices_.among(VekType::boundTypes())));
      } else {
        use(*wrapper);
      }
    } catch (const Vek::Exception&) {
      // Refused.
    }
  }

 private:
  // Bounds how deeply steps may nest through listeners. At this depth a listener does nothing,
  // which the destructor relies on.
  static constexpr int maxDepth = 3;
  // A list may hold another twice, so each new one can double the length of the text.
  static constexpr int maxPrintedLists = 10;

  void keep(Wrapper wrapper) { choices_.among(wrappers_) = std::move(wrapper); }

  // Mostly of the type that is wanted, or nothing would get past the first check.
  Wrapper argument(const VekType* wanted) {
    // A null `wanted` means that no type is asked for, so any slot will do, even an empty one.
    if (!wanted || choices_.oneIn(4)) {
      return choices_.among(wrappers_);
    }
    for (const Wrapper& held : wrappers_) {
      if (held && held->type() == wanted && choices_.oneIn(2)) {
        return held;
      }
    }
    // An entity is built by `make`, which may come back here through `arguments` for the
    // parameters of its constructor.
    return wanted->isEntity() || choices_.oneIn(4) ? make(*wanted) : anyValue(*wanted);
  }

  Wrapper arguments(const std::vector<Vek::Name>& types) {
    GenericIf::List list;
    for (const Vek::Name& type : types) {
      list.push_back(argument(VekType::find(type).ptr()));
    }
    // One list in eight is cut or padded with empty wrappers to a length of 0 to 3, whatever
    // number the call expects.
    if (choices_.oneIn(8)) {
      list.resize(choices_.below(4));
    }
    return GenericIf::wrapList(std::move(list));
  }

  // The first text that suits the type, from a chosen one on.
  Wrapper anyValue(const VekType& type) {
    // The search does not wrap. For a type that takes only `True`, which has index 9, a start at 7
    // is refused twice and then succeeds, while a start at 10 runs off the end and gets the
    // fallback below.
    for (std::size_t at = choices_.below(texts.size()); at < texts.size(); ++at) {
      try {
        return type.fromText(texts[at]);
      } catch (const Vek::RangeException&) {
        // Try the next.
      }
    }
    return type.genericIf(static_cast<const void*>(nullptr), false);
  }

  Wrapper make(const VekType& type) {
    const bool isConst = choices_.oneIn(8);
    // Exhausted input leads to the first case: an entity from constructor arguments, or any other
    // type from a null pointer. The last case offers some entity, or null, without regard to
    // `type`.
    switch (choices_.below(4)) {
      case 0:
        return type.isEntity()
                   ? type.genericIf(arguments(type.constructorArgTypeQ()).ptr(), isConst)
                   : type.genericIf(static_cast<const void*>(nullptr), isConst);
      case 1:
        return type.genericIf(choices_.among(texts), isConst);
      case 2:
        return type.genericIf(arguments(type.constructorArgTypeQ()).ptr(), isConst);
      default:
        return type.genericIf_(anyEntity().ptr(), isConst);
    }
  }

  Ptr<Vek::Entity> anyEntity() {
    // Null when the chosen wrapper is not one of an entity; the callers pass that on as an
    // argument too.
    const auto wrapper = Vek::dynamicCast<Vek::GenericIfEntity>(choices_.among(wrappers_));
    return wrapper ? wrapper->obj() : nullptr;
  }

  Vek::AttributeId anyId(const GenericIf& wrapper) {
    std::vector<Ptr<Vek::VekAttr>> attributes = wrapper.type()->attributeQ();
    if (choices_.oneIn(2)) {  // collections are few, and do the most
      std::erase_if(attributes, [](const auto& attribute) { return !attribute->isCollection(); });
    }
    // Filtering may have left nothing, for a type without collections. Then, as one time in
    // sixteen, the id is an arbitrary 16-bit number or 0.
    if (attributes.empty() || choices_.oneIn(16)) {
      return choices_.oneIn(2) ? choices_.ConsumeIntegral<Vek::S16>() : 0;
    }
    const Vek::VekAttr& attribute = *choices_.among(attributes);
    return choices_.oneIn(8) ? wrapper.attributeId(attribute.name()) : attribute.id();
  }

  void use(GenericIf& wrapper) {
    // Eight cases are spelled out, and the remaining six of fourteen go to `request`.
    switch (choices_.below(14)) {
      case 0:
        startWalk(wrapper);
        break;
      case 1:
        walk(wrapper);
        break;
      case 2:
        listen(wrapper);
        break;
      case 3:
        control(wrapper);
        break;
      case 4:
        activity_->run();
        break;
      case 5:
        if (wrapper.type() != GenericIf::List::_fwkType() || lists_ <= maxPrintedLists) {
          wrapper.strRep();
        }
        keep(choices_.oneIn(2) ? wrapper.clone() : nullptr);
        break;
      case 6:
        wrapper.getAs<Vek::U8>(wrapper.attributeString(anyId(wrapper)));
        break;
      case 7:
        // Never counted down, even when a list is overwritten. Ten lists, each holding the one
        // before twice, give 2^10 = 1024 copies of the innermost text; from the eleventh on, lists
        // are no longer printed.
        ++lists_;
        keep(GenericIf::wrapList({choices_.among(wrappers_), choices_.among(wrappers_)}));
        break;
      default:
        request(wrapper);
    }
  }

  void request(GenericIf& wrapper) {
    // An entry that appears twice is drawn twice as often: 0x80 comes up two times in twelve.
    constexpr std::array codes = {0x80, 0, 0x80, 0x81, 0x82, 0x83, 1, 2, 3, 100, -1, 0x84};
    const GenericIf::AttributeOp op = {anyId(wrapper), GenericIf::OpId(choices_.among(codes))};
    const Ptr<const Vek::VekAttr> attribute = wrapper.type()->attrWithId(op.id);
    Wrapper key;
    Wrapper value;
    // Here the key and the value ignore what the attribute wants. Without an attribute there is
    // nothing to ask for its types.
    if (!attribute || choices_.oneIn(8)) {
      key = argument(wrapper.type());
      value = argument(nullptr);
    } else if (attribute->isFunction()) {
      // A function takes its arguments as the key, and the value stays empty.
      key = arguments(attribute->argTypeQ());
    } else {
      key = attribute->isCollection() && !choices_.oneIn(3) ? argument(attribute->keyType())
                                                            : nullptr;
      value = attribute->argTypeQ().empty() ? argument(attribute->valueType())
                                            : arguments(attribute->argTypeQ());
    }
    // An empty result is not stored, so requests that return nothing do not use up the slots.
    if (Wrapper result = wrapper.attributeOp(op, key, value)) {
      keep(std::move(result));
    }
  }

  void startWalk(GenericIf& wrapper) {
    const Vek::AttributeId id = anyId(wrapper);
    const Ptr<const Vek::VekAttr> attribute = wrapper.type()->attrWithId(id);
    auto at = choices_.oneIn(2) ? wrapper.attributeIteratorKeyConst(
                                      id, argument(attribute ? attribute->keyType() : nullptr))
                                : wrapper.attributeIteratorConst(id);
    choices_.among(walks_) = std::move(at);
  }

  void walk(GenericIf& wrapper) {
    // The walk is chosen independently of the wrapper, so it may belong to another entity, or may
    // not have been started at all.
    GenericIf::AttributeIteratorConst& at = choices_.among(walks_);
    at.key();
    switch (choices_.below(5)) {
      case 0:
        ++at;
        break;
      case 1:
        wrapper.attributeIterator_iterInc(at);
        break;
      case 2:
        wrapper.attributeIterator_iterDel(at);
        break;
      case 3:
        choices_.among(walks_) = at;
        break;
      default:
        keep(wrapper.attributeIterator_iterObj(at));
    }
  }

  void listen(GenericIf& wrapper) {
    if (choices_.oneIn(2)) {
      wrapper.activityConfigIs(activity_);
    }
    wrapper.listenerIs([this](auto&&...) {
      // `step` catches the library's exceptions, so the depth is counted down again after a
      // refused call. The throw comes after that, or the count would stay too high.
      if (depth_ < maxDepth) {
        ++depth_;
        step();
        --depth_;
        if (choices_.oneIn(8)) {
          Vek::throwRangeException("from a listener");
        }
      }
    });
  }

  void control(GenericIf& wrapper) {
    switch (choices_.below(5)) {
      case 0:
        wrapper.activityConfigIs(choices_.oneIn(4) ? nullptr : activity_);
        break;
      case 1:
        wrapper.notifierIs(anyEntity());
        break;
      case 2:
        wrapper.hasNotificationActiveIs(choices_.oneIn(2));
        break;
      case 3:
        wrapper.vekDoZombieReactors(choices_.oneIn(2));
        break;
      default:
        wrapper.isWeakReferenceIs(choices_.oneIn(2));
    }
  }

  Choices& choices_;
  int depth_ = 0;
  int lists_ = 0;
  // Declared before the wrappers and the walks, and so destroyed after them.
  Ptr<Vek::ActivityConfig> activity_ = Vek::make<Vek::ActivityConfig>();
  std::array<Wrapper, 8> wrappers_;
  std::array<GenericIf::AttributeIteratorConst, 2> walks_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices(data, size);
  Tool tool(choices);
  // A step begins by choosing among eight slots, which uses up input, so the loop ends however the
  // step turns out.
  while (choices.hasMore()) {
    tool.step();
  }
  return 0;
}
