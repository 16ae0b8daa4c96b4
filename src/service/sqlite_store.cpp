// The record store in an embedded SQLite file (database.h sets it up).
#include <ctime>

#include "service/database.h"
#include "service/record_store.h"

namespace ambiora {
namespace {

// Each statement is prepared once and used again for every call, so the methods reset it after
// use: a statement left in mid-step would hold its lock and get in the way of a later COMMIT.
class SqliteStore final : public RecordStore {
 public:
  // Preparing fails when a table is missing, so run_counts and uploads must exist once
  // Database::open returns. After false the store is not usable.
  bool open(const std::string& path, std::string& error) {
    db_ = Database::open(path, error);
    if (!db_) return false;
    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through the transaction.
    begin_ = std::make_unique<Statement>(*db_, "BEGIN IMMEDIATE");
    commit_ = std::make_unique<Statement>(*db_, "COMMIT");
    rollback_ = std::make_unique<Statement>(*db_, "ROLLBACK");
    // An unknown game matches no row and the step ends with SQLITE_DONE, which sends add_runs on
    // to the insert.
    update_ = std::make_unique<Statement>(
        *db_, "UPDATE run_counts SET runs = runs + ?2 WHERE game = ?1 RETURNING runs");
    // A new game, while there is room for it.
    insert_ = std::make_unique<Statement>(
        *db_,
        "INSERT INTO run_counts(game, runs) SELECT ?1, ?2 "
        "WHERE ?3 = 0 OR (SELECT count(*) FROM run_counts) < ?3 RETURNING runs");
    select_ = std::make_unique<Statement>(*db_, "SELECT runs FROM run_counts WHERE game = ?1");
    upload_ = std::make_unique<Statement>(
        *db_,
        "INSERT INTO uploads(name, size, sha256, received_at, published) "
        "VALUES(?1, ?2, ?3, ?4, ?5)");
    for (const auto* s : {begin_.get(), commit_.get(), rollback_.get(), update_.get(),
                          insert_.get(), select_.get(), upload_.get()}) {
      if (!s->valid()) {
        error = db_->last_error();
        return false;
      }
    }
    return true;
  }

  bool begin() override { return run(*begin_); }
  bool commit() override { return run(*commit_); }
  void rollback() override {
    const std::string reason = error_;  // the failure that led here is the one to tell
    run(*rollback_);
    error_ = reason;
  }

  // Tries the update, then the insert; if neither yields a row, the game is new and the table
  // full. With max_games 2 and two games stored, a third is Refused while those two still count; 0
  // means no limit. total is set only for Counted.
  CountOutcome add_runs(std::string_view game, int64_t runs, int64_t max_games,
                        int64_t& total) override {
    for (Statement* s : {update_.get(), insert_.get()}) {
      s->reset();
      const bool bound =
          s->bind(1, game) && s->bind(2, runs) && (s == update_.get() || s->bind(3, max_games));
      // A failed binding is given an error code, so that it takes the same way out as a failed
      // step.
      const int rc = bound ? s->step() : SQLITE_MISUSE;
      if (rc == SQLITE_ROW) {
        total = s->column_int64(0);
        s->reset();
        return CountOutcome::Counted;
      }
      if (rc != SQLITE_DONE) return failed(*s);
      s->reset();
    }
    return CountOutcome::Refused;
  }

  // A game without a row has the total 0; nullopt is kept for failure, so the two stay apart.
  std::optional<int64_t> total(std::string_view game) override {
    select_->reset();
    std::optional<int64_t> total;
    if (select_->bind(1, game)) {
      const int rc = select_->step();
      if (rc == SQLITE_ROW) total = select_->column_int64(0);
      if (rc == SQLITE_DONE) total = 0;
      if (!total) error_ = db_->last_error();
    }
    select_->reset();
    return total;
  }

  bool add_upload(const UploadRecord& record) override {
    Statement& s = *upload_;
    s.reset();
    // The chain stops at the first binding that fails, so the row is inserted only with all five
    // values in place.
    const bool ok = s.bind(1, record.name) && s.bind(2, int64_t(record.size)) &&
                    s.bind(3, record.sha256) && s.bind(4, record.received_at) &&
                    s.bind(5, int64_t(record.published ? 1 : 0)) && s.step() == SQLITE_DONE;
    if (!ok) error_ = db_->last_error();
    s.reset();
    return ok;
  }

  std::string last_error() const override { return error_; }

 private:
  bool run(Statement& s) {
    const int rc = s.step();
    if (rc != SQLITE_DONE) error_ = db_->last_error();
    s.reset();
    return rc == SQLITE_DONE;
  }
  CountOutcome failed(Statement& s) {
    error_ = db_->last_error();
    s.reset();
    return CountOutcome::Failed;
  }

  // Declared before the statements, and so destroyed after them: they must be finalized while the
  // connection is still open.
  std::unique_ptr<Database> db_;
  std::unique_ptr<Statement> begin_, commit_, rollback_, update_, insert_, select_, upload_;
  std::string error_;
};

}  // namespace

std::unique_ptr<RecordStore> open_sqlite_store(const std::string& path, std::string& error) {
  auto store = std::make_unique<SqliteStore>();
  if (!store->open(path, error)) return nullptr;
  return store;
}

// Only the two URL prefixes select PostgreSQL; any other text is taken as the path of an SQLite
// file.
std::unique_ptr<RecordStore> open_record_store(const std::string& db, std::string& error) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://")) {
    return open_postgres_store(db, error);
  }
  return open_sqlite_store(db, error);
}

// Uses gmtime_r because gmtime shares one buffer between threads. With a four-digit year the text
// has 20 characters, and such texts sort in order of time.
std::string utc_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace ambiora
