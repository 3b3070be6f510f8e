// The service's run-time status. It refers to the data sets, and keeps them alive, but is not their
// parent.
//
// Model/EntityTable.h says what each kind of row gives its entity.
#pragma once

#include <Gorsk/AccessList.h>
#include <Ptp/ClockDataSets.h>
#include <Ptp/Model/EntityTable.h>
#include <Ptp/PortDS.h>

namespace Ptp {

// clang-format off
#define PTP_INTF_STATUS_ATTRIBUTES(X)                                                     \
  X(ARGUMENT, 258, portDS,                               Vek::Ptr<const PortDS>)          \
  X(DERIVED,  259, intf)                                                                  \
  /* keyed by the record itself, not by what it holds */                                  \
  X(MAP,      260, foreignMasterDS,   ForeignMasterDS,   Vek::Ptr<ForeignMasterDS>, bool) \
  X(VALUE,    261, maxForeignRecords, MaxForeignRecords, U8, 0)                           \
  X(KEY,      0,   fwkKey)
// clang-format on

/// The status of one port.
class IntfStatus : public Vek::Entity {
 public:
  explicit IntfStatus(const Vek::Ptr<const PortDS>& portDS);

  /// The interface of the port data set; without one, the interface with the empty name.
  Lorvan::IntfId intf() const;
  /// The same, without counting a read of this entity.
  Lorvan::IntfId fwkKey() const;

  PTP_ENTITY(IntfStatus, PTP_INTF_STATUS_ATTRIBUTES)
};

Vek::Ptr<IntfStatus> intfStatusFactory(const Vek::Ptr<const PortDS>& portDS);

// clang-format off
#define PTP_STATUS_ATTRIBUTES(X)                                                            \
  X(VALUE,     258, enabled,          Enabled,          bool, false)                        \
  X(VALUE,     259, ptpSupported,     PtpSupported,     bool, false)                        \
  X(REFERENCE, 260, defaultDS,        DefaultDS,        DefaultDS)                          \
  X(REFERENCE, 261, currentDS,        CurrentDS,        CurrentDS)                          \
  X(REFERENCE, 262, parentDS,         ParentDS,         ParentDS)                           \
  X(REFERENCE, 263, timePropertiesDS, TimePropertiesDS, TimePropertiesDS)                   \
  /* created from a port data set, found and removed by its interface */                    \
  X(CHILDREN,  264, intfStatus,       IntfStatus,       IntfStatus, Vek::Ptr<const PortDS>) \
  X(CHILD,     265, aclStatusService, AclStatusService, Gorsk::StatusService)               \
  X(VALUE,     266, tcTimestampMask,  TcTimestampMask,  U64,  0xFFFFFFFFFFFFFFFF)
// clang-format on

/// The status of the whole service; a root.
class Status : public Vek::Entity {
 public:
  explicit Status(Vek::Name name);

  PTP_ENTITY(Status, PTP_STATUS_ATTRIBUTES)
};

Vek::Ptr<Status> statusFactory(Vek::Name name);

}  // namespace Ptp
