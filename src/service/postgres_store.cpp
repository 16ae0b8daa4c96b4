// The record store in PostgreSQL, through libpq. Several services may share the database: the
// tables are created under an advisory lock, and a count's row stays locked from its update to
// the commit, so two services never answer the same total. Commits wait for the server's own
// durable commit (synchronous_commit on). A connection that breaks is made again before the
// next transaction.
#include <libpq-fe.h>

#include <string>

#include "service/record_store.h"

namespace ambiora {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS run_counts ("
    "  game TEXT PRIMARY KEY,"
    "  runs BIGINT NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS uploads ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  size BIGINT NOT NULL,"
    "  sha256 TEXT NOT NULL,"
    "  received_at TEXT NOT NULL,"  // UTC, ISO 8601
    "  published INTEGER NOT NULL"  // 1 when it went straight into the packages folder
    ");";

// Prepared once per connection.
const struct {
  const char* name;
  const char* sql;
  int parameters;
} kStatements[] = {
    {"update", "UPDATE run_counts SET runs = runs + $2::bigint WHERE game = $1 RETURNING runs", 2},
    // A new game while there is room for it; a game that another service has just added is
    // counted there instead.
    {"insert",
     "INSERT INTO run_counts(game, runs) SELECT $1, $2::bigint "
     "WHERE $3::bigint = 0 OR (SELECT count(*) FROM run_counts) < $3::bigint "
     "ON CONFLICT (game) DO UPDATE SET runs = run_counts.runs + EXCLUDED.runs RETURNING runs",
     3},
    {"select", "SELECT runs FROM run_counts WHERE game = $1", 1},
    {"upload",
     "INSERT INTO uploads(name, size, sha256, received_at, published) "
     "VALUES($1, $2::bigint, $3, $4, $5::integer)",
     5},
};

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ExecStatusType status() const { return PQresultStatus(result_); }
  int rows() const { return PQntuples(result_); }
  int64_t int64(int row, int column) const { return std::stoll(PQgetvalue(result_, row, column)); }

 private:
  PGresult* result_;
};

class PostgresStore final : public RecordStore {
 public:
  ~PostgresStore() override { PQfinish(conn_); }

  bool open(const std::string& uri, std::string& error) {
    uri_ = uri;
    if (!connect()) {
      error = error_;
      return false;
    }
    return true;
  }

  bool begin() override {
    if (PQstatus(conn_) != CONNECTION_OK && !connect()) return false;
    return command("BEGIN");
  }
  bool commit() override { return command("COMMIT"); }
  void rollback() override {
    const std::string reason = error_;
    if (PQstatus(conn_) == CONNECTION_OK) command("ROLLBACK");
    error_ = reason;
  }

  CountOutcome add_runs(std::string_view game, int64_t runs, int64_t max_games,
                        int64_t& total) override {
    const std::string g(game), r = std::to_string(runs), m = std::to_string(max_games);
    for (const char* statement : {"update", "insert"}) {
      const char* values[] = {g.c_str(), r.c_str(), m.c_str()};
      const int count = statement[0] == 'u' ? 2 : 3;
      Result result(PQexecPrepared(conn_, statement, count, values, nullptr, nullptr, 0));
      if (result.status() != PGRES_TUPLES_OK) {
        error_ = PQerrorMessage(conn_);
        return CountOutcome::Failed;
      }
      if (result.rows() == 1) {
        total = result.int64(0, 0);
        return CountOutcome::Counted;
      }
    }
    return CountOutcome::Refused;
  }

  std::optional<int64_t> total(std::string_view game) override {
    if (PQstatus(conn_) != CONNECTION_OK && !connect()) return std::nullopt;
    const std::string g(game);
    const char* values[] = {g.c_str()};
    Result result(PQexecPrepared(conn_, "select", 1, values, nullptr, nullptr, 0));
    if (result.status() != PGRES_TUPLES_OK) {
      error_ = PQerrorMessage(conn_);
      return std::nullopt;
    }
    return result.rows() == 1 ? result.int64(0, 0) : 0;
  }

  bool add_upload(const UploadRecord& record) override {
    if (PQstatus(conn_) != CONNECTION_OK && !connect()) return false;
    const std::string size = std::to_string(record.size);
    const char* values[] = {record.name.c_str(), size.c_str(), record.sha256.c_str(),
                            record.received_at.c_str(), record.published ? "1" : "0"};
    Result result(PQexecPrepared(conn_, "upload", 5, values, nullptr, nullptr, 0));
    if (result.status() != PGRES_COMMAND_OK) {
      error_ = PQerrorMessage(conn_);
      return false;
    }
    return true;
  }

  std::string last_error() const override { return error_; }

 private:
  bool connect() {
    PQfinish(conn_);
    conn_ = PQconnectdb(uri_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) return fail();
    // The answered count must be on the server's disk; the tables are made by one service at a
    // time (CREATE TABLE IF NOT EXISTS is not safe against a concurrent one).
    if (!command("SET synchronous_commit = on") || !command("BEGIN") ||
        !command("SELECT pg_advisory_xact_lock(7261626)") || !command(kSchema) ||
        !command("COMMIT")) {
      return false;
    }
    for (const auto& s : kStatements) {
      Result result(PQprepare(conn_, s.name, s.sql, s.parameters, nullptr));
      if (result.status() != PGRES_COMMAND_OK) return fail();
    }
    return true;
  }

  bool command(const char* sql) {
    Result result(PQexec(conn_, sql));
    if (result.status() == PGRES_COMMAND_OK || result.status() == PGRES_TUPLES_OK) return true;
    return fail();
  }

  bool fail() {
    error_ = PQerrorMessage(conn_);
    while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' ')) error_.pop_back();
    return false;
  }

  std::string uri_;
  PGconn* conn_ = nullptr;
  std::string error_;
};

}  // namespace

std::unique_ptr<RecordStore> open_postgres_store(const std::string& uri, std::string& error) {
  auto store = std::make_unique<PostgresStore>();
  if (!store->open(uri, error)) return nullptr;
  return store;
}

}  // namespace ambiora
