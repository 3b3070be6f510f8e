// Runs the rows, and prints each against its floor. Times are never judged by the exit status; a
// wrong count and a broken memory limit are.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "bench/Memory.h"

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// Limits one row's time per item to a multiple of another's. The floor may itself be a library
// row: full_sync/4096 against full_sync/512 bounds how much the cost per port grows with the
// number of ports.
struct Goal {
  const char* row;
  double atMost;
  const char* floor;
};

constexpr std::array goals = {
    Goal{"set/1", 4, "floor_set/1"},
    Goal{"set/8", 2.5, "floor_set/8"},
    Goal{"reflect_get_id", 10, "floor_set/1"},
    Goal{"reflect_set_id", 5, "floor_set/1"},
    Goal{"reflect_get_name", 18, "floor_set/1"},
    Goal{"reflect_set_name", 14, "floor_set/1"},
    Goal{"replicate", 8, "floor_replicate"},
    Goal{"full_sync/512", 1200, "floor_replicate"},
    Goal{"full_sync/4096", 1.5, "full_sync/512"},
    Goal{"queue_sync/64000", 1.5, "queue_sync/16000"},
    Goal{"orphans/42043", 2, "orphans/2"},
};

/// Every row is timed by the wall clock, so the names need not say so.
template <class Reporter>
class PlainNames : public Reporter {
 public:
  using Reporter::Reporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> renamed = runs;
    for (Run& run : renamed) {
      // Without this the name would end in "/real_time" and match no entry in `goals`. The runs
      // arrive const, hence the copy.
      run.run_name.time_type.clear();
    }
    Reporter::ReportRuns(renamed);
  }
};

class Table : public benchmark::ConsoleReporter {
 public:
  Table() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Once set this stays set, so one failed run decides the exit status whatever follows.
      failed_ |= run.error_occurred;
      if (const auto rate = run.counters.find("items_per_second"); rate != run.counters.end()) {
        // Turns a rate into time per item: 200,000,000 items per second is 5 ns. A later run of
        // the same name overwrites the earlier one.
        nanoseconds_[run.benchmark_name()] = 1e9 / rate->second;
      }
    }
  }

  bool failed() const { return failed_; }

  void printRatios() const {
    std::printf("\n%-18s %12s %10s %8s\n", "row", "ns per item", "ratio", "at most");
    for (const auto& [row, atMost, floor] : goals) {
      // A filter on the command line can leave out a row or its floor, and then no ratio can be
      // formed.
      if (nanoseconds_.contains(row) && nanoseconds_.contains(floor)) {
        // With 7 ns for set/1 and 2 ns for floor_set/1 the ratio is 3.50, within the limit of 4. A
        // miss is only printed.
        const double ratio = nanoseconds_.at(row) / nanoseconds_.at(floor);
        std::printf("%-18s %12.1f %10.2f %8g x %-16s %s\n", row, nanoseconds_.at(row), ratio,
                    atMost, floor, ratio <= atMost ? "ok" : "missed");
      }
    }
    std::puts("");
  }

 private:
  std::map<std::string, double> nanoseconds_;
  bool failed_ = false;
};

}  // namespace

// The arguments must include --benchmark_out=FILE.
int main(int argc, char** argv) {
  // Removes the flags that the library knows from argv, so whatever is left over is a mistake and
  // ends the program with 2.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  PlainNames<Table> table;
  PlainNames<benchmark::JSONReporter> json;
  benchmark::RunSpecifiedBenchmarks(&table, &json);
  benchmark::Shutdown();
  table.printRatios();
  // The memory check stands first so that it runs and prints even when a row has failed.
  return Bench::checkMemory() && !table.failed() ? 0 : 1;
}
