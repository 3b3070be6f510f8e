/*
 * Checks the type descriptors that the Ptp library registers, and the entities built through them.
 * Entities are read from encoded bytes by way of an input class that answers each entity lookup
 * with one fixed entity, or are made from a name alone. Other cases compare the attribute cache
 * with the registered types and make the global registry refuse clashing names and calls out of
 * order. Those refused calls act on the registry that all cases in the process share, so they must
 * leave it unchanged.
 */
#include <Ptp/Ptp.h>
#include <Vek/Builtin.h>
#include <Vek/Dir.h>
#include <Vek/IntrospectionReactor.h>
#include <gtest/gtest.h>

#include "registry/DescriptorCache.h"
#include "tests/support/Encoding.h"

namespace Ptp {
namespace {

using Vek::Ptr;
using Vek::VekType;

/// An input on which every identifier names the same entity.
class Input : public Vek::NboAttrLog::In {
 public:
  // The body is set from the member, because the parameter has already been moved from.
  explicit Input(Support::Bytes bytes, Ptr<Vek::Entity> named = nullptr)
      : bytes_(std::move(bytes)), named_(std::move(named)) {
    bodyIs(bytes_);
  }

 private:
  Ptr<Vek::Entity> entityOf(Vek::EntityId /*id*/) override { return named_; }

  Support::Bytes bytes_;
  Ptr<Vek::Entity> named_;
};

template <class E>
Ptr<E> readEntity(Support::Bytes bytes, Ptr<Vek::Entity> named = nullptr) {
  // One spare byte follows the encoding. If exactly that byte remains, the entity has read all of
  // its arguments and nothing beyond them.
  bytes.push_back(0xEE);
  const auto in = Vek::make<Input>(std::move(bytes), std::move(named));
  const Ptr<Vek::Entity> entity = E::_fwkType()->newEntity(in, 0, 0, nullptr);
  EXPECT_EQ(in->remaining(), 1U);
  EXPECT_EQ(entity->fwkType(), E::_fwkType());
  // The local pointer must be the only owner: neither the input nor a parent may keep the new
  // entity.
  EXPECT_EQ(entity->references(), 1U);
  EXPECT_FALSE(entity->parent());
  return Vek::dynamicCast<E>(entity);
}

TEST(Descriptors, AccessorsReturnTheBoundTypes) {
  EXPECT_EQ(VekType::find("Ptp::PortDS"), PortDS::_fwkType());
  EXPECT_EQ(VekType::find("Ptp::PortState"), _fwkType_PortState());
  EXPECT_EQ(VekType::find("Ptp::ClockQuality"), ClockQuality().fwkType());
  EXPECT_EQ(VekType::find("U16"), Vek::Builtin<U16>::_fwkType());
  EXPECT_EQ(VekType::find("Gorsk::StatusService"), Vek::make<Gorsk::StatusService>("")->fwkType());
  // Lookup needs the full name; the name without its namespace finds nothing.
  EXPECT_FALSE(VekType::find("PortDS"));
  EXPECT_TRUE(dynamic_cast<PortState__Type*>(_fwkType_PortState()));
  EXPECT_TRUE(dynamic_cast<PortDS::_Type*>(PortDS::_fwkType()));
  EXPECT_EQ(PortDS::_fwkType()->size(), sizeof(PortDS));
}

TEST(Descriptors, EntitiesAreBuiltFromExactlyTheirArguments) {
  const Support::Bytes text = Support::encodingOf(Vek::String8("Et1"));
  Support::Bytes port = text;
  // Eight bytes of clock identity and two of port number, high byte first: 1, 2 at the end of the
  // eight make 0x102, and 0, 7 make port 7.
  port.insert(port.end(), {0, 0, 0, 0, 0, 0, 1, 2, 0, 7});
  const auto portDS = readEntity<PortDS>(port);
  EXPECT_EQ(portDS->intf(), "Et1");
  EXPECT_EQ(portDS->portIdentity(), PortIdentity(ClockIdentity(0x102), 7));

  EXPECT_TRUE(readEntity<DefaultDS>({}) && readEntity<CurrentDS>({}) && readEntity<ParentDS>({}) &&
              readEntity<TimePropertiesDS>({}) && readEntity<ForeignMasterDS>({}));
  EXPECT_EQ(readEntity<IntfConfig>(text)->intf(), "Et1");
  EXPECT_EQ(readEntity<HwIntfConfig>(text)->intf(), "Et1");
  EXPECT_EQ(readEntity<HwIntfStatus>(text)->intf(), "Et1");
  EXPECT_EQ(readEntity<Config>(text)->name(), "Et1");
  EXPECT_EQ(readEntity<Status>(text)->name(), "Et1");
  EXPECT_EQ(readEntity<HwConfig>(text)->name(), "Et1");
  EXPECT_EQ(readEntity<HwStatus>(text)->name(), "Et1");
  EXPECT_EQ(readEntity<HwTime>(text)->name(), "Et1");
  EXPECT_EQ(readEntity<Gorsk::StatusService>(text)->name(), "Et1");

  // Stands for an entity identifier of eight bytes. Its value does not matter, since the input
  // ignores it.
  const Support::Bytes id(8);
  EXPECT_EQ(readEntity<IntfStatus>(id, portDS)->portDS(), portDS);
  EXPECT_FALSE(readEntity<IntfStatus>(id)->portDS());
  // A null entity is accepted as the port, but one of another type is refused. In the next check
  // the bytes end after the interface name, which is a format error instead.
  EXPECT_THROW(readEntity<IntfStatus>(id, foreignMasterDSFactory()), Vek::AttrLogEntityException);
  EXPECT_THROW(readEntity<PortDS>(text), Vek::AttrLogFormatException);
}

// A null input works only where nothing has to be read. The types listed either need arguments or,
// like ClockQuality, are no entities.
TEST(Descriptors, OnlyEntitiesWithoutArgumentsNeedNoInput) {
  EXPECT_TRUE(DefaultDS::_fwkType()->newEntity(nullptr, 0, 0, nullptr));
  for (const VekType* type : {PortDS::_fwkType(), Config::_fwkType(), IntfStatus::_fwkType(),
                              Gorsk::StatusService::_fwkType(), ClockQuality::_fwkType()}) {
    EXPECT_THROW(type->newEntity(nullptr, 0, 0, nullptr), Vek::AttrLogEntityException);
  }
}

TEST(Descriptors, OnlyRootsAreBuiltFromAName) {
  const auto directory = Vek::make<Vek::Dir>();
  for (const VekType* type : {Config::_fwkType(), Status::_fwkType(), HwConfig::_fwkType(),
                              HwStatus::_fwkType(), HwTime::_fwkType()}) {
    const Ptr<Vek::Entity> root = type->newEntity("root", directory.ptr());
    EXPECT_EQ(root->fwkType(), type);
    EXPECT_EQ(root->fullName(), "root");
    // Giving a directory does not file the new entity there: it is absent from the directory, and
    // its full name is the bare name.
    EXPECT_FALSE(directory->entry("root"));
  }
  for (const VekType* type : {DefaultDS::_fwkType(), IntfConfig::_fwkType(), _fwkType_Role()}) {
    EXPECT_THROW(type->newEntity("root", nullptr), Vek::InternalException);
  }
}

TEST(Descriptors, CacheHasEveryAttributeButTheWindows) {
  int found = 0;
  for (const VekType* type : Vek::Entity::_fwkType()->derivedTypeQ()) {
    // Probes a range of ids, most of which may be unused. A null from the cache is skipped, so the
    // total below is what reveals missing entries.
    for (Vek::AttributeId id = 0; id < 400; ++id) {
      if (const Vek::VekAttr* attribute = Registry::cachedAttr(*type, id)) {
        // Compares pointers: the cache must return the registered attribute itself, not a copy.
        EXPECT_EQ(type->attrWithId(id), attribute);
        ++found;
      }
    }
  }
  EXPECT_EQ(found, 227);
  EXPECT_FALSE(Registry::cachedAttr(*PortDS::_fwkType(), 262));
}

// No registration is open at this point, so closing a scope or handling a type is out of order.
// The last two calls reuse a type name and an attribute name that are already taken.
TEST(Descriptors, RegistryRefusesClashesAndCallsOutOfOrder) {
  const auto reactor = Vek::IntrospectionReactor::global();
  EXPECT_THROW(reactor->handleScopeExit(), Vek::InternalException);
  EXPECT_THROW(reactor->handleType(_fwkType_Role(), nullptr), Vek::InternalException);
  EXPECT_THROW(_fwkType_Role()->typeNodeIs("Ptp::PortDS"), Vek::NameInUseException);
  EXPECT_THROW(_fwkType_Role()->attrScope().attrIs("master", nullptr, nullptr, {}, 9),
               Vek::NameInUseException);
}

}  // namespace
}  // namespace Ptp
