// Usage: soak SEED RUNS [JOBS]
//
// Simulates RUNS runs from SEED, in JOBS processes, each of which stops at its first failure, and
// lists the rare paths of the stream layer that no run has reached. With
// SOAK_TRACE set in the environment, prints every step and record.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <optional>

#include <Vek/NboAttrLog/Probes.h>

#include "tests/soak/Overload.h"
#include "tests/soak/Report.h"
#include "tests/soak/Simulation.h"
#include "tests/soak/StableAddresses.h"
#include "tests/soak/Variant.h"

namespace Soak {
namespace {

/// Shared with the parent, which can so name the seed on which a worker crashed, and the rare paths
/// that no run has reached.
struct Worker {
  // The parent writes this after the fork, the worker the other two. They need no lock, as the
  // parent reads them after it has waited for the worker.
  pid_t process;
  U64 seed;
  std::array<bool, Vek::NboAttrLog::probeTexts.size()> reached;
};

bool passes(U64 seed) {
  const StableAddresses addresses;
  const bool overloads = seed % 32 == 0;
  Variant variant = variantOf(seed);
  // An overload keeps longLine and otherwise runs plain, so seeds 0, 32 and 64 may not run the
  // variant that variantOf gives.
  variant = overloads && variant != Variant::longLine ? Variant::plain : variant;
  try {
    if (Random random(seed); overloads) {
      Overload(random, variant).run();
    } else {
      Simulation(random, variant).run();
    }
    // The random source and the run have been destroyed by here, so their own blocks no longer
    // count.
    if (StableAddresses::blocksInUse() != 0) {
      throw Failure("memory has outlived the run");
    }
    return true;
  } catch (const std::exception& error) {
    std::printf("seed %llu (%s): %s\n", seed, nameOf(variant), error.what());
    return false;
  }
}

[[noreturn]] void work(Worker& worker, U64 first, U64 runs, U64 job, U64 jobs) {
  // Runs are dealt out in strides: with first 100, 10 runs and 4 jobs, job 1 takes seeds 101, 105
  // and 109.
  for (U64 run = job; run < runs; run += jobs) {
    // Stored before the run starts, so that after a crash it names the run that was under way.
    worker.seed = first + run;
    const bool passed = passes(worker.seed);
    // Copied before the exit below, so that a failed run's paths count too; a crash loses those of
    // its last run.
    for (std::size_t probe = 0; probe < worker.reached.size(); ++probe) {
      worker.reached[probe] =
          Vek::NboAttrLog::hasReached(static_cast<Vek::NboAttrLog::Probe>(probe));
    }
    if (!passed) {
      std::exit(EXIT_FAILURE);
    }
  }
  std::exit(EXIT_SUCCESS);
}

void listUnreached(std::span<const Worker> workers) {
  for (std::size_t probe = 0; probe < Vek::NboAttrLog::probeTexts.size(); ++probe) {
    if (std::none_of(workers.begin(), workers.end(),
                     [&](const Worker& worker) { return worker.reached[probe]; })) {
      std::printf("not reached: %s\n", Vek::NboAttrLog::probeTexts[probe].data());
    }
  }
}

bool succeeds(const Worker& worker) {
  int status = 0;
  // A failed fork has left -1 here, which waitpid would take as any child, and so consume the
  // status of another worker.
  if (worker.process < 0 || waitpid(worker.process, &status, 0) < 0) {
    std::perror("soak");
    return false;
  }
  if (status != 0) {
    std::printf("FAILED (%s); to replay: SOAK_TRACE=1 make soak SEED=%llu RUNS=1\n",
                WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "see above", worker.seed);
  }
  return status == 0;
}

bool soak(U64 first, U64 runs, std::size_t jobs) {
  void* shared = mmap(nullptr, jobs * sizeof(Worker), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::perror("soak");
    return false;
  }
  const std::span workers(static_cast<Worker*>(shared), jobs);
  for (std::size_t job = 0; job < jobs; ++job) {
    const pid_t process = fork();
    if (process == 0) {
      work(workers[job], first, runs, job, jobs);
    }
    workers[job].process = process;
  }
  // Counts rather than stopping at the first failure, so that every worker is waited for and
  // reported before its shared fields are read below.
  const bool passed =
      std::count_if(workers.begin(), workers.end(), succeeds) == std::ssize(workers);
  listUnreached(workers);
  return passed;
}

// The whole text must be an unsigned number that fits: an empty text, "12x", "-1" and an overflow
// all give no value.
std::optional<U64> numberOf(std::string_view text) {
  U64 number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  return error == std::errc() && end == text.end() ? std::optional(number) : std::nullopt;
}

}  // namespace
}  // namespace Soak

int main(int count, char** arguments) {
  constexpr Vek::U64 maxJobs = 1024;
  const auto seed = Soak::numberOf(count > 1 ? arguments[1] : "");
  const auto runs = Soak::numberOf(count > 2 ? arguments[2] : "");
  const auto jobs = Soak::numberOf(count > 3 ? arguments[3] : "1");
  if (count > 4 || !seed || !runs || !jobs || *runs == 0 || *jobs == 0) {
    std::fputs("Usage: soak SEED RUNS [JOBS]\n", stderr);
    return 2;
  }
  Soak::tracing = std::getenv("SOAK_TRACE") != nullptr;
  // Line buffering, also into a pipe, leaves no finished line in the buffer for a fork to
  // duplicate or a crash to lose. It has to be set before the first output.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // More jobs than runs would leave workers idle: 8 jobs for 3 runs become 3.
  if (!Soak::soak(*seed, *runs, static_cast<std::size_t>(std::min({*jobs, *runs, maxJobs})))) {
    return 1;
  }
  std::printf("soak: %llu runs from seed %llu passed\n", *runs, *seed);
  return 0;
}
