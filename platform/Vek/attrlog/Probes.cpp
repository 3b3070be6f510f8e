/*
 * Keeps one atomic flag per probe, set but never cleared; with relaxed order, seeing one set
 * orders no other memory.
 */
#include <Vek/NboAttrLog/Probes.h>

#include <atomic>

namespace Vek::NboAttrLog {
namespace {

std::array<std::atomic<bool>, probeTexts.size()> reached;

}  // namespace

void reach(Probe probe) {
  reached[static_cast<std::size_t>(probe)].store(true, std::memory_order_relaxed);
}

bool hasReached(Probe probe) {
  return reached[static_cast<std::size_t>(probe)].load(std::memory_order_relaxed);
}

}  // namespace Vek::NboAttrLog
