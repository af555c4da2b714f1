/*
 * Keeps the generated ledger in a SQLite database and runs the benchmark workloads on it. Create
 * fills a new file and has RecomputeAll set the balances; a ledger object opens such a file,
 * prepares its statements once and reuses them until the destructor finalizes them. EditItemAmount
 * updates the balance table by differences, while RecomputeAll derives it afresh from the items,
 * so both must share out a charge by the same rules. Neither opens a transaction, which is why
 * Create puts Begin and Commit around its call.
 */
#include "bench/sqlite_ledger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

namespace dl::bench {

namespace {

// Encodes each UTF-16 unit by itself, so the text must hold no surrogate pairs. U+00E9 takes the
// two-byte branch and becomes C3 A9.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Ids are the generator's indexes plus one. Choice 0 is Split Equally, then come the persons and
// after them the categories, so item.charge_to names a choice directly. The journal mode is set
// before Create opens its transaction, because SQLite can't switch to WAL inside one. The partial
// index on owned_by holds just the items with an owner.
constexpr const char* kSchema = R"(
  PRAGMA journal_mode=WAL;
  CREATE TABLE person(id INTEGER PRIMARY KEY, name TEXT NOT NULL, moved_in INTEGER NOT NULL,
                      moved_out INTEGER NOT NULL);
  CREATE TABLE choice(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
  CREATE TABLE share(choice_id INTEGER NOT NULL, person_id INTEGER NOT NULL, fraction REAL NOT NULL,
                     PRIMARY KEY(choice_id, person_id)) WITHOUT ROWID;
  CREATE TABLE shop(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
  CREATE TABLE receipt(id INTEGER PRIMARY KEY, date INTEGER NOT NULL, total REAL NOT NULL,
                       paid_by INTEGER NOT NULL, paid_to INTEGER NOT NULL);
  CREATE TABLE item(id INTEGER PRIMARY KEY, receipt_id INTEGER NOT NULL, amount REAL NOT NULL,
                    tax_rate REAL NOT NULL, taxed INTEGER NOT NULL, description TEXT,
                    charge_to INTEGER NOT NULL, owned_by INTEGER);
  CREATE INDEX item_receipt ON item(receipt_id);
  CREATE INDEX item_owner ON item(owned_by) WHERE owned_by IS NOT NULL;
  CREATE TABLE balance(person_id INTEGER PRIMARY KEY, amount REAL NOT NULL);
)";

// The move-in day counts as present and the move-out day does not; 0 leaves that side open. The
// present_ statement puts the same rule in SQL, and the two must stay alike.
bool Present(uint32_t date, int64_t in, int64_t out) {
  return (in == 0 || date >= in) && (out == 0 || date < out);
}

}  // namespace

// The argument 1 resets the mark to the memory now in use, so each call reports the peak since the
// call before.
int64_t SqliteMemoryHighWater() {
  return sqlite3_memory_highwater(1);
}

// Step results can be passed straight in, since SQLITE_ROW and SQLITE_DONE count as success. The
// message is the connection's latest error, so call this before using the connection again.
void SqliteLedger::Check(int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void SqliteLedger::Exec(const char* sql) {
  Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), sql);
}

sqlite3_stmt* SqliteLedger::Prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  Check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), sql);
  stmts_.push_back(s);
  return s;
}

void SqliteLedger::Create(const std::string& path, const GenLedger& g) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  };
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    return s;
  };
  auto step = [&](sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(s);
  };
  exec(kSchema);
  // One transaction holds all the inserts; otherwise each would commit by itself.
  exec("BEGIN");
  sqlite3_stmt* person = prepare("INSERT INTO person VALUES(?,?,?,?)");
  for (size_t i = 0; i < g.persons.size(); ++i) {
    sqlite3_bind_int64(person, 1, static_cast<int64_t>(i + 1));
    const std::string name = Utf8(g.persons[i].name);
    sqlite3_bind_text(person, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(person, 3, g.persons[i].moved_in.value());
    sqlite3_bind_int64(person, 4, g.persons[i].moved_out.value());
    step(person);
  }
  sqlite3_stmt* choice = prepare("INSERT INTO choice VALUES(?,?)");
  sqlite3_stmt* share = prepare("INSERT INTO share VALUES(?,?,?)");
  auto add_choice = [&](int64_t id, const std::u16string& name) {
    sqlite3_bind_int64(choice, 1, id);
    const std::string text = Utf8(name);
    sqlite3_bind_text(choice, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    step(choice);
  };
  auto add_share = [&](int64_t id, int person_index, double fraction) {
    sqlite3_bind_int64(share, 1, id);
    sqlite3_bind_int64(share, 2, person_index + 1);
    sqlite3_bind_double(share, 3, fraction);
    step(share);
  };
  // Split Equally gets no share rows, because who takes part depends on the receipt's date.
  add_choice(0, u"Split Equally");
  for (size_t i = 0; i < g.persons.size(); ++i) {
    add_choice(static_cast<int64_t>(i + 1), g.persons[i].name);
    add_share(static_cast<int64_t>(i + 1), static_cast<int>(i), 1.0);
  }
  for (size_t k = 0; k < g.categories.size(); ++k) {
    const int64_t id = static_cast<int64_t>(g.persons.size() + k + 1);
    add_choice(id, g.categories[k].name);
    for (const GenShare& s : g.categories[k].shares) add_share(id, s.person, s.fraction);
  }
  sqlite3_stmt* shop = prepare("INSERT INTO shop VALUES(?,?)");
  for (size_t i = 0; i < g.shops.size(); ++i) {
    sqlite3_bind_int64(shop, 1, static_cast<int64_t>(i + 1));
    const std::string name = Utf8(g.shops[i]);
    sqlite3_bind_text(shop, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    step(shop);
  }
  sqlite3_stmt* receipt = prepare("INSERT INTO receipt VALUES(?,?,?,?,?)");
  sqlite3_stmt* item = prepare("INSERT INTO item VALUES(?,?,?,?,?,?,?,?)");
  int64_t item_id = 0;
  for (size_t i = 0; i < g.receipts.size(); ++i) {
    const GenReceipt& r = g.receipts[i];
    sqlite3_bind_int64(receipt, 1, static_cast<int64_t>(i + 1));
    sqlite3_bind_int64(receipt, 2, r.date.value());
    sqlite3_bind_double(receipt, 3, r.total);
    sqlite3_bind_int64(receipt, 4, r.paid_by + 1);
    sqlite3_bind_int64(receipt, 5, r.paid_to + 1);
    step(receipt);
    for (const GenItem& it : r.items) {
      sqlite3_bind_int64(item, 1, ++item_id);
      sqlite3_bind_int64(item, 2, static_cast<int64_t>(i + 1));
      sqlite3_bind_double(item, 3, it.amount);
      sqlite3_bind_double(item, 4, it.tax_rate);
      sqlite3_bind_int(item, 5, it.taxed);
      if (it.description.empty()) {
        sqlite3_bind_null(item, 6);
      } else {
        const std::string text = Utf8(it.description);
        sqlite3_bind_text(item, 6, text.c_str(), -1, SQLITE_TRANSIENT);
      }
      // kSplitEqually is -1, so adding one turns it into choice 0; with six persons the first
      // category, number 6, becomes choice 7.
      sqlite3_bind_int64(item, 7, it.charge_to + 1);
      if (it.owned_by == kNoOwner)
        sqlite3_bind_null(item, 8);
      else
        sqlite3_bind_int64(item, 8, it.owned_by + 1);
      step(item);
    }
  }
  // Balances are later changed by UPDATE alone, so a person without a row here would never get
  // one.
  exec("INSERT INTO balance SELECT id, 0 FROM person");
  for (sqlite3_stmt* s : {person, choice, share, shop, receipt, item}) sqlite3_finalize(s);
  exec("COMMIT");
  exec("ANALYZE");
  sqlite3_close(db);
  SqliteLedger ledger(path);
  ledger.Begin();
  ledger.RecomputeAll();
  ledger.Commit();
}

// Solves dead / (live + dead) = fraction for the filler's payload, so fraction must be below 1.
// With 6,000,000 live bytes and 0.25 it asks for 2,000,000 bytes, which takes 667 blobs.
void SqliteLedger::AddDeadSpace(const std::string& path, double fraction) {
  const int64_t live = static_cast<int64_t>(std::filesystem::file_size(path));
  const int64_t dead = static_cast<int64_t>(static_cast<double>(live) * fraction / (1 - fraction));
  SqliteLedger ledger(path);
  ledger.Exec("BEGIN; CREATE TABLE filler(b BLOB NOT NULL);");
  sqlite3_stmt* insert = ledger.Prepare("INSERT INTO filler VALUES(zeroblob(?))");
  constexpr int kBlob = 3000;  // below a page, so no overflow chains
  for (int64_t done = 0; done < dead; done += kBlob) {
    sqlite3_bind_int(insert, 1, kBlob);
    ledger.Check(sqlite3_step(insert), "filler");
    sqlite3_reset(insert);
  }
  // The first checkpoint moves the filler from the log into the main file. Dropping the table then
  // puts its pages on the free list without shrinking the file, and the second checkpoint brings
  // that change over. A checkpoint can't run inside a transaction, hence the COMMIT before it.
  ledger.Exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE); DROP TABLE filler;");
  ledger.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

// Without the create flag a missing path is an error. SQLite can hand back a connection even when
// opening fails, so it is closed before throwing.
SqliteLedger::SqliteLedger(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + path);
  }
  // The synchronous setting belongs to the connection, not the file, so it is made on each open;
  // FULL syncs the log at every commit.
  Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  tally_ = Prepare(
      "SELECT b.person_id, p.name, b.amount FROM balance b JOIN person p ON p.id = b.person_id "
      "ORDER BY b.person_id");
  item_ = Prepare(
      "SELECT i.amount, i.tax_rate, i.taxed, i.charge_to, r.paid_by, r.date FROM item i "
      "JOIN receipt r ON r.id = i.receipt_id WHERE i.id = ?");
  set_amount_ = Prepare("UPDATE item SET amount = ? WHERE id = ?");
  credit_ = Prepare("UPDATE balance SET amount = amount + ? WHERE person_id = ?");
  present_ = Prepare(
      "SELECT id FROM person WHERE (moved_in = 0 OR ?1 >= moved_in) AND "
      "(moved_out = 0 OR ?1 < moved_out)");
  shares_ = Prepare("SELECT person_id, fraction FROM share WHERE choice_id = ?");
  all_items_ = Prepare(
      "SELECT r.date, r.paid_by, i.amount, i.tax_rate, i.taxed, i.charge_to FROM receipt r "
      "JOIN item i ON i.receipt_id = r.id");
  persons_ = Prepare("SELECT id, moved_in, moved_out FROM person ORDER BY id");
  all_shares_ = Prepare("SELECT choice_id, person_id, fraction FROM share");
  set_balance_ = Prepare("UPDATE balance SET amount = ? WHERE person_id = ?");
  owned_ = Prepare("SELECT id, owned_by, amount FROM item WHERE owned_by IS NOT NULL");
  // Counts items, not fields: a receipt matched by its date counts once for each of its items. The
  // LEFT JOIN keeps items without an owner. For these, and for items without a description, instr
  // gives NULL, which doesn't hide a match in another term of the OR.
  find_ = Prepare(
      "SELECT count(*) FROM item i JOIN receipt r ON r.id = i.receipt_id "
      "JOIN shop s ON s.id = r.paid_to JOIN person b ON b.id = r.paid_by "
      "JOIN choice c ON c.id = i.charge_to LEFT JOIN person o ON o.id = i.owned_by "
      "WHERE instr(s.name, ?1) OR instr(b.name, ?1) OR instr(i.description, ?1) "
      "OR instr(c.name, ?1) OR instr(o.name, ?1) OR i.amount = ?2 OR r.total = ?2 "
      "OR r.date = ?3");
}

SqliteLedger::~SqliteLedger() {
  for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void SqliteLedger::Begin() {
  Exec("BEGIN");
}

void SqliteLedger::Commit() {
  Exec("COMMIT");
}

// Pairs debtors with creditors in id order, then sorts the lines by size of balance. For persons
// 1, 2 and 3 at -30, +50 and -20, person 1 settles 30 with person 2, and person 3 the other 20.
// Both get counterpart 2, while person 2 keeps 0. The lines come out as 50, -30, -20.
std::vector<TallyLine> SqliteLedger::Tally() {
  struct Row {
    int64_t id;
    std::string name;
    double balance;
    int64_t counterpart;
  };
  std::vector<Row> rows;
  while (sqlite3_step(tally_) == SQLITE_ROW)
    rows.push_back({sqlite3_column_int64(tally_, 0),
                    reinterpret_cast<const char*>(sqlite3_column_text(tally_, 1)),
                    sqlite3_column_double(tally_, 2), 0});
  // The loop also ends on an error, which the reset reports again.
  Check(sqlite3_reset(tally_), "tally");
  // The pairing walk: each debtor in turn against each creditor in turn.
  size_t d = 0, r = 0;
  double rest_d = 0, rest_r = 0;
  for (;;) {
    if (rest_d == 0) {
      while (d < rows.size() && !(rows[d].balance < 0)) ++d;
      if (d == rows.size()) break;
      rest_d = -rows[d].balance;
    }
    if (rest_r == 0) {
      while (r < rows.size() && !(rows[r].balance > 0)) ++r;
      if (r == rows.size()) break;
      rest_r = rows[r].balance;
    }
    // The side with the smaller absolute balance gets the other as counterpart, and on a tie the
    // creditor does. A later pairing may overwrite it.
    if (std::fabs(rows[r].balance) > std::fabs(rows[d].balance))
      rows[d].counterpart = rows[r].id;
    else
      rows[r].counterpart = rows[d].id;
    // One of the rests equals the minimum and drops to exactly 0, so each round moves at least one
    // side on.
    const double moved = std::min(rest_d, rest_r);
    rest_d -= moved;
    rest_r -= moved;
    if (rest_d <= 0) ++d, rest_d = 0;
    if (rest_r <= 0) ++r, rest_r = 0;
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::fabs(a.balance) > std::fabs(b.balance); });
  std::vector<TallyLine> lines;
  for (Row& row : rows) lines.push_back({std::move(row.name), row.balance, row.counterpart});
  return lines;
}

// Applies only the change in the item's charge to the balances. Raising an untaxed item from 1000
// to 1500 gives a delta of 500: the payer is credited 500, and with four persons present each is
// debited 125. The writes are separate statements, so they take effect together only inside the
// caller's transaction.
void SqliteLedger::EditItemAmount(int64_t item, double amount) {
  sqlite3_bind_int64(item_, 1, item);
  if (sqlite3_step(item_) != SQLITE_ROW) throw std::runtime_error("no such item");
  const double old_amount = sqlite3_column_double(item_, 0);
  const double tax_rate = sqlite3_column_double(item_, 1);
  const bool taxed = sqlite3_column_int(item_, 2) != 0;
  const int64_t charge_to = sqlite3_column_int64(item_, 3);
  const int64_t payer = sqlite3_column_int64(item_, 4);
  const int64_t date = sqlite3_column_int64(item_, 5);
  Check(sqlite3_reset(item_), "item");
  const double delta =
      ItemCharge(amount, tax_rate, taxed) - ItemCharge(old_amount, tax_rate, taxed);

  sqlite3_bind_double(set_amount_, 1, amount);
  sqlite3_bind_int64(set_amount_, 2, item);
  Check(sqlite3_step(set_amount_), "set amount");
  sqlite3_reset(set_amount_);
  auto credit = [&](int64_t person, double value) {
    sqlite3_bind_double(credit_, 1, value);
    sqlite3_bind_int64(credit_, 2, person);
    Check(sqlite3_step(credit_), "credit");
    sqlite3_reset(credit_);
  };
  credit(payer, delta);
  std::vector<std::pair<int64_t, double>> debits;
  if (charge_to == 0) {
    sqlite3_bind_int64(present_, 1, date);
    while (sqlite3_step(present_) == SQLITE_ROW)
      debits.push_back({sqlite3_column_int64(present_, 0), 1.0});
    sqlite3_reset(present_);
    // With nobody present the payer bears the charge, which cancels the credit above.
    if (debits.empty()) debits.push_back({payer, 1.0});
    for (auto& d : debits) d.second = 1.0 / static_cast<double>(debits.size());
  } else {
    sqlite3_bind_int64(shares_, 1, charge_to);
    while (sqlite3_step(shares_) == SQLITE_ROW)
      debits.push_back({sqlite3_column_int64(shares_, 0), sqlite3_column_double(shares_, 1)});
    sqlite3_reset(shares_);
  }
  for (const auto& [person, fraction] : debits) credit(person, -(delta * fraction));
}

// Loads persons and shares into memory, so one pass over the items is enough, and writes the
// balances at the end.
void SqliteLedger::RecomputeAll() {
  struct P {
    int64_t id, in, out;
  };
  std::vector<P> persons;
  while (sqlite3_step(persons_) == SQLITE_ROW)
    persons.push_back({sqlite3_column_int64(persons_, 0), sqlite3_column_int64(persons_, 1),
                       sqlite3_column_int64(persons_, 2)});
  sqlite3_reset(persons_);
  std::unordered_map<int64_t, std::vector<std::pair<int64_t, double>>> shares;
  while (sqlite3_step(all_shares_) == SQLITE_ROW)
    shares[sqlite3_column_int64(all_shares_, 0)].push_back(
        {sqlite3_column_int64(all_shares_, 1), sqlite3_column_double(all_shares_, 2)});
  sqlite3_reset(all_shares_);
  std::unordered_map<int64_t, double> balance;
  // Starting everyone at 0 makes sure that persons without items also get their old balance
  // overwritten.
  for (const P& p : persons) balance[p.id] = 0;
  std::vector<int64_t> present;
  while (sqlite3_step(all_items_) == SQLITE_ROW) {
    const uint32_t date = static_cast<uint32_t>(sqlite3_column_int64(all_items_, 0));
    const int64_t payer = sqlite3_column_int64(all_items_, 1);
    const double charge =
        ItemCharge(sqlite3_column_double(all_items_, 2), sqlite3_column_double(all_items_, 3),
                   sqlite3_column_int(all_items_, 4) != 0);
    const int64_t charge_to = sqlite3_column_int64(all_items_, 5);
    balance[payer] += charge;
    if (charge_to == 0) {
      present.clear();
      for (const P& p : persons)
        if (Present(date, p.in, p.out)) present.push_back(p.id);
      if (present.empty()) present.push_back(payer);
      const double share = charge / static_cast<double>(present.size());
      for (int64_t p : present) balance[p] -= share;
    } else {
      // A choice without shares gives an empty list here, and then nobody is debited.
      for (const auto& [p, fraction] : shares[charge_to]) balance[p] -= charge * fraction;
    }
  }
  // A scan cut short by an error throws here, before any partial sums are written.
  Check(sqlite3_reset(all_items_), "recompute");
  for (const auto& [person, amount] : balance) {
    sqlite3_bind_double(set_balance_, 1, amount);
    sqlite3_bind_int64(set_balance_, 2, person);
    Check(sqlite3_step(set_balance_), "set balance");
    sqlite3_reset(set_balance_);
  }
}

size_t SqliteLedger::WhoOwnsWhat() {
  struct Owned {
    int64_t item, owner;
    double amount;
  };
  std::vector<Owned> owned;
  while (sqlite3_step(owned_) == SQLITE_ROW)
    owned.push_back({sqlite3_column_int64(owned_, 0), sqlite3_column_int64(owned_, 1),
                     sqlite3_column_double(owned_, 2)});
  Check(sqlite3_reset(owned_), "who owns what");
  return owned.size();
}

// The number serves twice: as it is against amounts and totals, and with its fraction cut off
// against the packed date. Text matching through instr is case-sensitive.
size_t SqliteLedger::Find(const std::string& needle, double number) {
  sqlite3_bind_text(find_, 1, needle.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(find_, 2, number);
  sqlite3_bind_int64(find_, 3, static_cast<int64_t>(number));
  size_t n = 0;
  if (sqlite3_step(find_) == SQLITE_ROW) n = static_cast<size_t>(sqlite3_column_int64(find_, 0));
  Check(sqlite3_reset(find_), "find");
  return n;
}

// Rewrites the file without its free pages, such as AddDeadSpace leaves. SQLite refuses this
// inside a transaction.
void SqliteLedger::Vacuum() {
  Exec("VACUUM");
}

}  // namespace dl::bench
