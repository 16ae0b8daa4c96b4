/*
 * Counts runs per program in SQLite, with one writer thread serving many callers. A caller of
 * count_run queues a pointer to its own report, wakes the writer and sleeps until the report is
 * marked done. The writer takes the whole queue at once, writes it as one transaction and then
 * wakes each caller. mutex_ guards the queue and the closing flag, while read_mutex_ guards the
 * connection and its prepared statements.
 */
#include "service/run_counter.h"

#include "service/database.h"

namespace ambiora {

// Lives on the stack of count_run; the queued pointer stays valid because count_run does not
// return before done is set.
struct RunCounter::Report {
  std::string game;
  std::optional<int64_t> total;
  bool done = false;
  std::condition_variable finished;
};

// The result is a view into body, so body must outlive it. "gamename=abc1" gives "abc1", while
// "gamename=" and "gamename=a&b=1" give nullopt.
std::optional<std::string_view> parse_run_report(std::string_view body) {
  constexpr std::string_view kField = "gamename=";
  if (!body.starts_with(kField)) return std::nullopt;
  std::string_view id = body.substr(kField.size());
  if (id.empty() || id.size() > 64) return std::nullopt;
  for (char c : id) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return std::nullopt;
  }
  return id;
}

std::unique_ptr<RunCounter> RunCounter::open(const std::string& db_path, std::string& error) {
  std::unique_ptr<RunCounter> counter(new RunCounter());
  counter->db_ = Database::open(db_path, error);
  if (!counter->db_) return nullptr;
  Database& db = *counter->db_;
  counter->begin_ = std::make_unique<Statement>(db, "BEGIN IMMEDIATE");
  counter->commit_ = std::make_unique<Statement>(db, "COMMIT");
  counter->rollback_ = std::make_unique<Statement>(db, "ROLLBACK");
  counter->increment_ =
      std::make_unique<Statement>(db,
                                  "INSERT INTO run_counts(game, runs) VALUES(?1, 1) "
                                  "ON CONFLICT(game) DO UPDATE SET runs = runs + 1 RETURNING runs");
  counter->select_ = std::make_unique<Statement>(db, "SELECT runs FROM run_counts WHERE game = ?1");
  for (const auto* s : {counter->begin_.get(), counter->commit_.get(), counter->rollback_.get(),
                        counter->increment_.get(), counter->select_.get()}) {
    if (!s->valid()) {
      error = db.last_error();
      return nullptr;
    }
  }
  // Started last, because the loop uses the statements without checking them. If open fails
  // earlier, the destructor finds no thread to join.
  counter->writer_ = std::thread([c = counter.get()] { c->write_loop(); });
  return counter;
}

RunCounter::~RunCounter() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

std::optional<int64_t> RunCounter::count_run(std::string_view game) {
  Report report;
  report.game = std::string(game);
  std::unique_lock lock(mutex_);
  if (closing_) return std::nullopt;
  waiting_.push_back(&report);
  wake_.notify_all();
  report.finished.wait(lock, [&] { return report.done; });
  return report.total;
}

std::optional<int64_t> RunCounter::total(std::string_view game) {
  std::lock_guard lock(read_mutex_);
  select_->reset();
  std::optional<int64_t> total;
  if (select_->bind(1, game)) {
    const int rc = select_->step();
    if (rc == SQLITE_ROW) total = select_->column_int64(0);
    // No row means a game never reported; any other code leaves total empty, so a failure differs
    // from zero.
    if (rc == SQLITE_DONE) total = 0;
  }
  select_->reset();
  return total;
}

void RunCounter::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // closing, and nothing left to write
    std::deque<Report*> group;
    group.swap(waiting_);
    // Reports arriving while this group is written wait for the next one.
    lock.unlock();
    write_group(group);
    lock.lock();
    for (Report* report : group) {
      report->done = true;
      // Notified while mutex_ is held: once it is released, the caller may return and destroy the
      // report together with its condition variable.
      report->finished.notify_one();
    }
  }
}

void RunCounter::write_group(std::deque<Report*>& group) {
  // Held until commit or rollback, so total() cannot read uncommitted counts over the shared
  // connection.
  std::lock_guard read_lock(read_mutex_);
  auto run = [](Statement& s) {
    const int rc = s.step();
    s.reset();
    return rc == SQLITE_DONE;
  };
  if (!run(*begin_)) return;  // every total stays empty: nothing was counted
  bool ok = true;
  for (Report* report : group) {
    increment_->reset();
    if (!increment_->bind(1, report->game) || increment_->step() != SQLITE_ROW) {
      ok = false;
      break;
    }
    report->total = increment_->column_int64(0);
  }
  // SQLite refuses to commit while a writing statement is unfinished, and this one stopped at its
  // returned row.
  increment_->reset();
  if (ok && run(*commit_)) return;
  run(*rollback_);
  // One failure undoes the whole group, so totals already filled in must go too.
  for (Report* report : group) report->total.reset();
}

}  // namespace ambiora
