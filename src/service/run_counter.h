#pragma once
// The run counter: one row per program identifier in SQLite. Reports that arrive together are
// written by one thread in one transaction (group commit), so a durable commit costs one sync
// for the whole group; every report waits until the commit that holds it has succeeded, and
// only then is its total answered.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ambiora {

class Database;
class Statement;

// What a run report's body must be: "gamename=" and 1 to 64 ASCII letters and digits.
std::optional<std::string_view> parse_run_report(std::string_view body);

class RunCounter {
 public:
  // nullptr, with error set, when the database cannot be opened.
  static std::unique_ptr<RunCounter> open(const std::string& db_path, std::string& error);
  // Commits every report already waiting, then closes the database.
  ~RunCounter();

  // Counts one run of game and answers the new total once it is committed; nullopt when the
  // database failed (nothing is counted then).
  std::optional<int64_t> count_run(std::string_view game);
  // The total of game without counting; 0 when it was never reported.
  std::optional<int64_t> total(std::string_view game);

 private:
  struct Report;
  RunCounter() = default;
  void write_loop();
  void write_group(std::deque<Report*>& group);

  std::unique_ptr<Database> db_;
  std::unique_ptr<Statement> begin_, commit_, rollback_, increment_, select_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Report*> waiting_;
  bool closing_ = false;
  std::mutex read_mutex_;  // total() shares the connection with the writer
  std::thread writer_;
};

}  // namespace ambiora
