// The state model of a Precision Time Protocol service: everything that a user needs.
#pragma once

#include <Ptp/AttrLog.h>
#include <Ptp/ClockDataSets.h>
#include <Ptp/Config.h>
#include <Ptp/Constants.h>
#include <Ptp/Enums.h>
#include <Ptp/Hardware.h>
#include <Ptp/Model/Descriptors.h>
#include <Ptp/Model/LogValue.h>
#include <Ptp/Model/TypeList.h>
#include <Ptp/Model/Wrappers.h>
#include <Ptp/PortDS.h>
#include <Ptp/Status.h>
#include <Ptp/Values.h>
#include <Vek/Clock.h>
#include <Vek/Exception.h>
#include <Vek/ForwardingObserver.h>
#include <Vek/NboAttrLog/SocketStream.h>
#include <Vek/Reflection.h>
#include <Vek/ScopeExit.h>
