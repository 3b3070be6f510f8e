/*
 * Registers an observer on a port, then changes the port's state twice, through the typed setter
 * and by attribute name, and the observer prints each new state.
 */
#include <Ptp/Ptp.h>

#include <iostream>

struct StateLogger : Ptp::PortDS::NotifieeConst {
  void onPortState() override { std::cout << notifier()->portState() << '\n'; }
};

int main() {
  const auto port = Ptp::portDSFactory("Ethernet1", Ptp::PortIdentity());
  const auto logger = Vek::make<StateLogger>();
  logger->notifierIs(port);
  logger->isRegisteredNotifieeIs(true);

  port->portStateIs(Ptp::psListening_);                         // prints psListening
  Vek::wrap(port)->set("portState", Vek::wrap(Ptp::psSlave_));  // by name; prints psSlave
}
