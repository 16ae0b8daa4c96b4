/*
 * Hands run reports from many request threads to one writer thread and brings each its own total
 * back. count_run() queues a pointer to a Report on its own stack and sleeps; write_loop() takes
 * the whole queue, has write_group() store it in one transaction, then wakes the callers. mutex_
 * guards the queue, closing_ and the done flags, while store_mutex_ guards the database
 * connection, so new reports can queue during a write.
 */
#include "service/run_counter.h"

#include <map>
#include <vector>

namespace ambiora {

struct RunCounter::Report {
  std::string game;
  RunCount result;
  bool done = false;
  std::condition_variable finished;
};

// The result points into body, which must outlive it. "gamename=abc1" gives "abc1"; a trailing
// newline or "&" makes the whole report invalid.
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

std::unique_ptr<RunCounter> RunCounter::open(const std::string& db, CountedPrograms programs,
                                             std::string& error) {
  std::unique_ptr<RunCounter> counter(new RunCounter());
  counter->store_ = open_record_store(db, error);
  if (!counter->store_) return nullptr;
  counter->programs_ = std::move(programs);
  // Started last, because the writer uses store_ and programs_, which are set without a lock.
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

RunCount RunCounter::count_run(std::string_view game) {
  if (!programs_.listed.empty() && !programs_.listed.contains(game)) {
    return RunCount{CountOutcome::Refused, 0, {}};
  }
  Report report;
  report.game = std::string(game);
  std::unique_lock lock(mutex_);
  if (closing_) return RunCount{CountOutcome::Failed, 0, "the service is stopping"};
  waiting_.push_back(&report);
  wake_.notify_all();
  report.finished.wait(lock, [&] { return report.done; });
  return report.result;
}

std::optional<int64_t> RunCounter::total(std::string_view game) {
  std::lock_guard lock(store_mutex_);
  return store_->total(game);
}

void RunCounter::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    // Checking the queue rather than closing_ lets reports queued before shutdown still be
    // written.
    if (waiting_.empty()) return;  // closing, and nothing left to write
    std::deque<Report*> group;
    group.swap(waiting_);
    // Reports arriving while this group is written wait for the next one.
    lock.unlock();
    write_group(group);
    lock.lock();
    for (Report* report : group) {
      report->done = true;
      // Notified with mutex_ held: the caller cannot return and destroy its Report, condition
      // variable included, until the lock is released.
      report->finished.notify_one();
    }
  }
}

void RunCounter::write_group(std::deque<Report*>& group) {
  std::lock_guard store_lock(store_mutex_);
  // The reports of one game, in arrival order.
  std::map<std::string_view, std::vector<Report*>> by_game;
  for (Report* report : group) by_game[report->game].push_back(report);
  // With a list, count_run() has already refused other programs, so the table needs no bound (0).
  const int64_t max_games = programs_.listed.empty() ? programs_.max_programs : 0;

  // One failure fails the whole group, overwriting results already filled in, since none of its
  // counts were confirmed as committed.
  auto fail_all = [&] {
    for (Report* report : group)
      report->result = RunCount{CountOutcome::Failed, 0, store_->last_error()};
  };
  if (!store_->begin()) return fail_all();
  for (auto& [game, reports] : by_game) {
    int64_t total = 0;
    const CountOutcome outcome = store_->add_runs(game, int64_t(reports.size()), max_games, total);
    if (outcome == CountOutcome::Failed) {
      store_->rollback();
      return fail_all();
    }
    // The group's runs of this game are the last reports.size() of the total, one each.
    for (size_t i = 0; i < reports.size(); ++i) {
      reports[i]->result.outcome = outcome;
      // With a new total of 12 and three reports, they get 10, 11 and 12 in arrival order.
      reports[i]->result.total = total - int64_t(reports.size() - 1 - i);
    }
  }
  if (!store_->commit()) {
    store_->rollback();
    return fail_all();
  }
}

}  // namespace ambiora
