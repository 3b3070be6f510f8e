/*
 * Supplies the out-of-line parts of the clock data sets, whose destructors remove their children,
 * and works out two values from stored attributes each time they are asked for.
 */
#include <Ptp/ClockDataSets.h>

#include "model/EntityDefinition.h"

namespace Ptp {

PTP_DEFINE_ENTITY(DefaultDS)

DefaultDS::DefaultDS() = default;

Vek::Ptr<DefaultDS> defaultDSFactory() { return Vek::make<DefaultDS>(); }

PTP_DEFINE_ENTITY(CurrentDS)

CurrentDS::CurrentDS() = default;

Vek::Ptr<CurrentDS> currentDSFactory() { return Vek::make<CurrentDS>(); }

// One more than the steps removed, so 3 steps give 4; the result is narrowed to eight bits.
U8 CurrentDS::pathTraceLen() const { return static_cast<U8>(stepsRemoved().value() + 1); }

PTP_DEFINE_ENTITY(ParentDS)

ParentDS::ParentDS() = default;

Vek::Ptr<ParentDS> parentDSFactory() { return Vek::make<ParentDS>(); }

PTP_DEFINE_ENTITY(TimePropertiesDS)

TimePropertiesDS::TimePropertiesDS() = default;

Vek::Ptr<TimePropertiesDS> timePropertiesDSFactory() { return Vek::make<TimePropertiesDS>(); }

U8 TimePropertiesDS::flagField() const {
  // A flag's place in this array is its bit number, so reordering the entries changes the octet.
  // With only currentUtcOffsetValid and ptpTimescale set, the result is 4 + 8 = 12.
  const std::array fromLowestBit = {leap61(),       leap59(),        currentUtcOffsetValid(),
                                    ptpTimescale(), timeTraceable(), frequencyTraceable()};
  U8 octet = 0;
  for (std::size_t bit = 0; bit < fromLowestBit.size(); ++bit) {
    octet |= static_cast<U8>(fromLowestBit[bit]) << bit;
  }
  return octet;
}

PTP_DEFINE_ENTITY(ForeignMasterDS)

ForeignMasterDS::ForeignMasterDS() = default;

Vek::Ptr<ForeignMasterDS> foreignMasterDSFactory() { return Vek::make<ForeignMasterDS>(); }

}  // namespace Ptp
