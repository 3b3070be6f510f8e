// All that a tool needs to work on types whose headers it does not have.
//
//     const auto config =
//     Vek::VekType::named("Ptp::Config")->fromList({Vek::wrap(Vek::Name("c"))});
//     config->set("priority1", Vek::wrap<Vek::U8>(7));
//     config->set("ptpMode", Vek::VekType::named("Ptp::PtpMode")->fromText("'ptpDisabled'"));
//     const auto intf = Vek::VekType::named("Lorvan::IntfId")->fromText("'Ethernet1'");
//     config->childIs("intfConfig", {intf});
//     for (const auto& member : config->walk("intfConfig")) {
//       std::cout << member.key()->strRep() << member.obj()->getAs<bool>("enabled");
//     }
#pragma once

#include <Vek/ActivityConfig.h>
#include <Vek/Builtin.h>
#include <Vek/Dir.h>
#include <Vek/EntityText.h>
#include <Vek/GenericIf.h>
#include <Vek/GenericIfEntity.h>
#include <Vek/GenericIfException.h>
#include <Vek/GenericIfValue.h>
#include <Vek/IntrospectionReactor.h>
#include <Vek/VekAttr.h>
#include <Vek/VekType.h>
