// divvyloom-tool check FILE: verifies a document file's structure. One line per finding on
// standard output; exit 0 when sound, 1 with findings, 2 when the file is not a store.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ledger/classes.h"
#include "store/bytes.h"
#include "store/class_sizes.h"
#include "store/field_layout.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/store_reader.h"

namespace dl {

namespace {

// Walks the table versions and the objects of a store file, prints a line per finding and turns
// the count into an exit code. CheckCommand and CheckStoreFile differ in how they open the
// StoreReader; both pass it to CheckOpened, which either explains a failed open or runs a Checker.
// The Checker first follows the links between table versions, then reads the body behind each used
// table entry it visits and tests the references in it. A finding does not stop the run, though a
// broken link ends the walk through versions.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// Borrows the reader, which must be open and outlive it. Findings add up over the object's life,
// so one Checker serves one Run.
class Checker {
 public:
  explicit Checker(const StoreReader& reader) : r_(reader) {}

  void Run() {
    CheckVersions();
    const std::vector<uint8_t>& t = r_.table();
    // A handle is a byte offset into the table, so the loop steps by whole entries, starting one
    // past the root, and ignores a partial entry at the end.
    for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= t.size();
         h += kEntrySize) {
      const uint8_t* e = t.data() + h;
      // Free entries and those without a position have no body to read. Zero is the same in either
      // byte order, so the position needs no swap here.
      if ((e[ent::kState] & kStateFree) || Load32(e + ent::kWhere) == 0) continue;
      std::vector<uint8_t> body;
      std::string why;
      if (!r_.ReadBody(t, h, &body, &why)) {
        // Matches the reader's message word for word: if that text changes, every object kept in
        // the template becomes a finding.
        if (why != "body lies in the template") Find("handle " + Hex(h) + ": " + why);
        continue;
      }
      CheckReferences(h, body);
    }
  }

  int findings() const { return findings_; }

 private:
  void Find(const std::string& line) {
    std::cout << line << "\n";
    ++findings_;
  }

  // Reads a table word in the file's byte order. The caller must keep off + 4 within `t`.
  uint32_t Word(const std::vector<uint8_t>& t, uint32_t off) const {
    const uint32_t v = Load32(t.data() + off);
    return r_.header().other_order ? Swap32(v) : v;
  }

  // Every older table version reachable through the previous-table links, each one earlier in the
  // file than the one that replaced it and naming it as its successor.
  void CheckVersions() {
    const uint32_t base = r_.header().base;
    // Position of the table in hand. Each round must find a smaller one, which is what ends the
    // loop.
    uint32_t newer = r_.header().table_position;
    std::vector<uint8_t> table = r_.table();
    for (;;) {
      const uint32_t pos = Word(table, tbl::kPreviousTable);
      const uint32_t len = Word(table, tbl::kPreviousTable + 8);
      // The chain ends at a zero length or at a position that does not lie past the file header.
      if (len == 0 || pos < base + fh::kSize) return;
      // Equality counts too, since a table that names itself as its predecessor would loop
      // forever.
      if (pos >= newer) {
        Find("table at " + Hex(newer) + ": previous-table link does not go back");
        return;
      }
      std::vector<uint8_t> older;
      std::string why;
      if (!r_.ReadVersion(pos, len, &older, &why)) {
        Find("table at " + Hex(pos) + ": " + why);
        return;
      }
      const uint32_t next = Word(older, tbl::kNextTable);
      // A zero link is accepted. A wrong one is reported, but the walk goes on, because the
      // previous-table link can still be followed.
      if (next != 0 && next != newer)
        Find("table at " + Hex(pos) + ": next-table link names " + Hex(next));
      newer = pos;
      table = std::move(older);
    }
  }

  // Every reference field names a live handle of this store or a handle of store 0.
  void CheckReferences(uint32_t h, const std::vector<uint8_t>& body) {
    const std::vector<uint8_t>& layouts = LedgerClasses().LayoutTableBody();
    const uint32_t cls = Load32(body.data() + hdr::kClass);
    const uint16_t fixed = Load16(body.data() + hdr::kFixed);
    const uint16_t element = Load16(body.data() + hdr::kElement);
    // `base` is 0 for the fixed part and the element's start for an element, so `at` is an offset
    // into the whole body.
    auto check_field = [&](uint32_t base, int type, uint32_t offset) {
      if (type != kFieldOwnRef && type != kFieldRef) return;
      const uint32_t at = base + offset;
      // This field holds the object's own reference and is not a link to check.
      if (at == hdr::kSelf) return;
      const ObjRef ref = LoadRef(body.data() + at);
      if (!ref) return;
      const std::string where = "handle " + Hex(h) + " field +" + std::to_string(at);
      const StoreId store = StoreIdOf(ref);
      const uint32_t handle = HandleOf(ref).value();
      const bool aligned =
          handle >= kRootHandle.value() && (handle - kRootHandle.value()) % kEntrySize == 0;
      // A document refers to store 0 for the template's objects; a preferences file is store 0.
      if (store == kPreferencesStore && r_.header().recorded_id != 0) {
        // Store 0 is not loaded here, so only the handle's alignment and upper limit can be
        // tested, not whether it is in use.
        if (!aligned || handle >= kPreferencesTableMin)
          Find(where + ": no such store-0 handle " + Hex(handle));
        return;
      }
      // In a preferences file the recorded id is 0, so its store-0 references pass here and get
      // the full table check.
      if (store != StoreId{r_.header().recorded_id}) {
        Find(where + ": refers to store " + std::to_string(store.value()));
        return;
      }
      const std::vector<uint8_t>& t = r_.table();
      if (!aligned || handle + kEntrySize > t.size()) {
        Find(where + ": refers to a handle outside the table " + Hex(handle));
      } else if (t[handle + ent::kState] & kStateFree) {
        Find(where + ": refers to free handle " + Hex(handle));
      }
    };
    WalkFields(layouts.data(), static_cast<uint32_t>(layouts.size()), cls, FieldPart::kFixed, fixed,
               [&](int type, uint32_t offset) { check_field(0, type, offset); });
    // An element size of 0 would keep the loop below from advancing.
    if (element == 0) return;
    // With a fixed part of 24 bytes, elements of 8 and a body of 40, elements start at 24 and 32.
    for (uint32_t at = fixed; at + element <= body.size(); at += element) {
      WalkFields(layouts.data(), static_cast<uint32_t>(layouts.size()), cls, FieldPart::kElement,
                 element, [&](int type, uint32_t offset) { check_field(at, type, offset); });
    }
  }

  const StoreReader& r_;
  int findings_ = 0;
};

// The check of a store `reader` tried to open (`opened`, else `why` it did not).
int CheckOpened(const StoreReader& reader, bool opened, const std::string& why,
                const std::string& name) {
  if (!opened) {
    // A valid header means the file is a store whose current table cannot be read: a finding with
    // exit 1, not exit 2.
    if (HeaderValid(reader.header(), false)) {
      std::cout << "current table: " << why << "\n";
      return kExitRefused;
    }
    std::cerr << "divvyloom-tool check: " << name << " is not a store: " << why << "\n";
    return kExitNoDocument;
  }
  Checker checker(reader);
  checker.Run();
  return checker.findings() == 0 ? kExitOk : kExitRefused;
}

}  // namespace

int CheckCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: divvyloom-tool check FILE\n";
    return kExitUsage;
  }
  StoreReader reader;
  std::string why;
  // CheckOpened takes `why` by reference, so it sees the text Open writes whichever argument is
  // evaluated first.
  return CheckOpened(reader, reader.Open(args[0], &why), why, args[0]);
}

int CheckStoreFile(std::unique_ptr<File> file) {
  StoreReader reader;
  std::string why;
  // Taken before the move below, which leaves `file` null.
  const std::string name = file->Path();
  return CheckOpened(reader, reader.Open(std::move(file), &why), why, name);
}

}  // namespace dl
