/*
 * Sets up a SQLite connection and wraps prepared statements, each released by its destructor.
 * Database::open() hands out a connection only once its journal mode, sync level and tables are in
 * place. A Statement is then bound, stepped, read and reset before its next run. SQLite's own
 * connection mutex is turned off, so a connection and its statements must not be used by two
 * threads at once.
 */
#include "service/database.h"

namespace ambiora {
namespace {

// This runs at every open; tables that already exist are left as they are, so a column added here
// would not reach an older database file.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS run_counts ("
    "  game TEXT PRIMARY KEY,"
    "  runs INTEGER NOT NULL"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS uploads ("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  size INTEGER NOT NULL,"
    "  sha256 TEXT NOT NULL,"
    "  received_at TEXT NOT NULL,"  // UTC, ISO 8601
    "  published INTEGER NOT NULL"  // 1 when it went straight into the packages folder
    ");";

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed, in
    // that order.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Database> database(new Database(db));
  sqlite3_busy_timeout(db, 10000);
  // Errors from step() may therefore carry extra detail in the higher bits; the low 8 bits hold
  // the primary code.
  sqlite3_extended_result_codes(db, 1);

  // journal_mode answers with the mode in force: anything but "wal" means WAL is not possible
  // here (a file system without shared memory, for one).
  {
    Statement wal(*database, "PRAGMA journal_mode=WAL");
    if (!wal.valid() || wal.step() != SQLITE_ROW || wal.column_text(0) != "wal") {
      error = "the database cannot use a write-ahead log: " + database->last_error();
      return nullptr;
    }
  }
  if (!database->exec("PRAGMA synchronous=FULL") || !database->exec(kSchema)) {
    error = database->last_error();
    return nullptr;
  }
  return database;
}

Database::~Database() {
  sqlite3_close_v2(db_);
}

bool Database::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Database::last_error() const {
  return sqlite3_errmsg(db_);
}

Statement::Statement(Database& db, const char* sql) {
  // The persistent flag tells SQLite that the statement will be kept and reused. A failed prepare
  // shows only through valid().
  if (sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

bool Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  return sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

bool Statement::bind(int index, int64_t value) {
  return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

int Statement::step() {
  return sqlite3_step(stmt_);
}

int64_t Statement::column_int64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::column_text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // SQL NULL reads as an empty string.
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values; once cleared, a parameter not bound again counts as
  // NULL.
  sqlite3_clear_bindings(stmt_);
}

}  // namespace ambiora
