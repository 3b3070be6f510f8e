// All the library's types, and their names in the order in which they are registered. A type comes
// after every type that its constructor and its functions take.
#pragma once

#include <Ptp/ClockDataSets.h>
#include <Ptp/Config.h>
#include <Ptp/Constants.h>
#include <Ptp/Enums.h>
#include <Ptp/Hardware.h>
#include <Ptp/PortDS.h>
#include <Ptp/Status.h>
#include <Ptp/Values.h>

/// Applies to each type's name the macro of its kind.
#define PTP_TYPES(VALUE, ENUMERATION, ENTITY) \
  VALUE(ClockIdentity)                        \
  VALUE(PortIdentity)                         \
  VALUE(TimeInterval)                         \
  VALUE(PathTraceLength)                      \
  PTP_ENUMERATIONS(ENUMERATION)               \
  VALUE(ManagementActionField)                \
  VALUE(FlagFieldOffset)                      \
  VALUE(ClockQuality)                         \
  ENTITY(DefaultDS)                           \
  ENTITY(CurrentDS)                           \
  ENTITY(ParentDS)                            \
  ENTITY(TimePropertiesDS)                    \
  ENTITY(PortDS)                              \
  ENTITY(ForeignMasterDS)                     \
  VALUE(Constants)                            \
  ENTITY(IntfConfig)                          \
  ENTITY(Config)                              \
  ENTITY(IntfStatus)                          \
  ENTITY(Status)                              \
  ENTITY(HwIntfConfig)                        \
  ENTITY(HwConfig)                            \
  ENTITY(HwIntfStatus)                        \
  ENTITY(HwStatus)                            \
  VALUE(FpgaAndSystemTime)                    \
  ENTITY(HwTime)

#define PTP_SKIP_TYPE(Type)
#define PTP_VALUE_TYPES(X) PTP_TYPES(X, PTP_SKIP_TYPE, PTP_SKIP_TYPE)
#define PTP_ENTITIES(X) PTP_TYPES(PTP_SKIP_TYPE, PTP_SKIP_TYPE, X)
