// The same household ledger in SQLite, written as an embedded-database developer would: one row
// per person, choice, shop, receipt and item, a maintained balance table, prepared statements
// made once per connection, WAL with synchronous=FULL so that a commit is as durable as our save.
//
// Invariant: between transactions the balance table holds, for each person, the sum over all
// items of the item's charge credited to its payer and debited by the item's Charge To choice
// (Split Equally: the persons present on the receipt's date), exactly as RecomputeAll leaves it.
#ifndef DIVVYLOOM_BENCH_SQLITE_LEDGER_H_
#define DIVVYLOOM_BENCH_SQLITE_LEDGER_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ledger_gen.h"

namespace dl::bench {

// A settle-up line of the tally: who pays whom, as the pay-up list shows it.
struct TallyLine {
  std::string name;
  double balance;
  int64_t counterpart;  // person id, 0 = none
};

class SqliteLedger {
 public:
  // Writes a new database at `path` holding g, with its balances computed; person ids are
  // 1 + the index in g.persons, receipt ids 1 + the index in g.receipts, item ids count from 1
  // in receipt order; Charge To choice 0 is Split Equally, choice 1 + t is target t.
  static void Create(const std::string& path, const GenLedger& g);
  // Leaves `fraction` of the file at `path` as free pages (a dropped table), the state VACUUM
  // reclaims.
  static void AddDeadSpace(const std::string& path, double fraction);

  // Opens the database and prepares the statements. Throws std::runtime_error on failure.
  explicit SqliteLedger(const std::string& path);
  ~SqliteLedger();
  SqliteLedger(const SqliteLedger&) = delete;
  SqliteLedger& operator=(const SqliteLedger&) = delete;

  // The balances, settled up: lines first (the largest first), each with its counterpart.
  std::vector<TallyLine> Tally();
  void Begin();
  void Commit();
  // Inside a transaction: gives item `item` the amount and updates the balances by the change
  // of its charge.
  void EditItemAmount(int64_t item, double amount);
  // Inside a transaction: recomputes every balance from the items.
  void RecomputeAll();
  // Every item with an owner: (item id, owner id, amount), counted.
  size_t WhoOwnsWhat();
  // Every receipt and item field compared once with `needle` (text) and `number` (amounts);
  // the number of matching items.
  size_t Find(const std::string& needle, double number);
  void Vacuum();

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  void Check(int rc, const char* what);

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> stmts_;
  sqlite3_stmt* tally_;
  sqlite3_stmt* item_;
  sqlite3_stmt* set_amount_;
  sqlite3_stmt* credit_;
  sqlite3_stmt* present_;
  sqlite3_stmt* shares_;
  sqlite3_stmt* all_items_;
  sqlite3_stmt* persons_;
  sqlite3_stmt* all_shares_;
  sqlite3_stmt* set_balance_;
  sqlite3_stmt* owned_;
  sqlite3_stmt* find_;
};

// SQLite's heap high-water mark since the last reset, in bytes; resets it.
int64_t SqliteMemoryHighWater();

}  // namespace dl::bench

#endif  // DIVVYLOOM_BENCH_SQLITE_LEDGER_H_
