#pragma once
// The run counter: one row per program identifier. Reports that arrive together are written by
// one thread in one transaction (group commit), so a durable commit costs one sync for the
// whole group, and the reports of one program in a group are one update; every report waits
// until the commit that holds it has succeeded, and only then is its total answered. Totals
// stay distinct when several services share one database: the row is locked from the update
// to the commit.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "service/record_store.h"

namespace ambiora {

// What a run report's body must be: "gamename=" and 1 to 64 ASCII letters and digits.
std::optional<std::string_view> parse_run_report(std::string_view body);

// Which programs are counted: those listed, or (with no list) up to max_programs different ones.
struct CountedPrograms {
  std::set<std::string, std::less<>> listed;
  int64_t max_programs = 100;
};

struct RunCount {
  CountOutcome outcome = CountOutcome::Failed;
  int64_t total = 0;  // for Counted
  std::string error;  // for Failed: the database's own words
};

class RunCounter {
 public:
  // nullptr, with error set, when the database cannot be opened.
  static std::unique_ptr<RunCounter> open(const std::string& db, CountedPrograms programs,
                                          std::string& error);
  // Commits every report already waiting, then closes the database.
  ~RunCounter();

  // Counts one run of game and answers the new total once it is committed.
  RunCount count_run(std::string_view game);
  // The total of game without counting; 0 when it was never reported.
  std::optional<int64_t> total(std::string_view game);

 private:
  struct Report;
  RunCounter() = default;
  void write_loop();
  void write_group(std::deque<Report*>& group);

  std::unique_ptr<RecordStore> store_;
  CountedPrograms programs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Report*> waiting_;
  bool closing_ = false;
  std::mutex store_mutex_;  // total() shares the connection with the writer
  std::thread writer_;
};

}  // namespace ambiora
