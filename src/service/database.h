#pragma once
// A SQLite connection set up the way the service needs it: WAL journal, full sync on commit (a
// count that was answered survives a crash of the process or of the machine), a busy time-out
// for the other connection of the same process, and the schema. Requests reach SQL only as
// bound parameters of prepared statements.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ambiora {

class Database {
 public:
  // nullptr, with error set, when the file cannot be opened or set up.
  static std::unique_ptr<Database> open(const std::string& path, std::string& error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  // Runs fixed SQL text (never text from a request); false on failure.
  bool exec(const char* sql);
  std::string last_error() const;

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return stmt_ != nullptr; }
  // Parameters are numbered from 1.
  bool bind(int index, std::string_view text);
  bool bind(int index, int64_t value);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  int64_t column_int64(int column) const;
  std::string column_text(int column) const;
  // Clears the bindings and makes the statement ready to run again.
  void reset();

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace ambiora
