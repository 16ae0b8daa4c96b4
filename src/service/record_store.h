#pragma once
// What the service keeps: run counts and the record of uploads, in one of two databases behind
// one interface: an embedded SQLite file (the default) or PostgreSQL (for several services
// sharing one database). The schema is the same in both:
//   run_counts(game TEXT PRIMARY KEY, runs INTEGER NOT NULL)
//   uploads(id INTEGER PRIMARY KEY, name, size, sha256, received_at, published)
// A store is one connection, for one thread at a time. Request text reaches SQL only as bound
// parameters.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ambiora {

struct UploadRecord {
  std::string name;
  uint64_t size = 0;
  std::string sha256;       // 64 lower-case hexadecimal characters
  std::string received_at;  // UTC, ISO 8601
  bool published = false;
};

enum class CountOutcome {
  Counted,
  Refused,  // a new program, and the table already holds as many as it may
  Failed,   // the database failed; last_error() says why
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  virtual bool begin() = 0;
  // Adds runs to game's count inside the open transaction; total receives the new count. A
  // game not yet in the table is added only while the table holds fewer than max_games games
  // (0: no bound).
  virtual CountOutcome add_runs(std::string_view game, int64_t runs, int64_t max_games,
                                int64_t& total) = 0;
  // Makes the transaction durable; false when it may not have been (nothing is then answered).
  virtual bool commit() = 0;
  virtual void rollback() = 0;

  // game's count outside a transaction; 0 for a game never counted, nullopt on failure.
  virtual std::optional<int64_t> total(std::string_view game) = 0;
  // Commits one upload record on its own.
  virtual bool add_upload(const UploadRecord& record) = 0;

  // The database's own words for the last failure.
  virtual std::string last_error() const = 0;
};

// Opens db: a PostgreSQL connection URI ("postgresql://..." or "postgres://...") or the path
// of a SQLite file, which is created when missing. The tables are created when missing.
// nullptr, with error set, when that fails.
std::unique_ptr<RecordStore> open_record_store(const std::string& db, std::string& error);
std::unique_ptr<RecordStore> open_sqlite_store(const std::string& path, std::string& error);
std::unique_ptr<RecordStore> open_postgres_store(const std::string& uri, std::string& error);

// Now, as UTC in ISO 8601 ("2024-05-01T12:00:00Z").
std::string utc_timestamp();

}  // namespace ambiora
