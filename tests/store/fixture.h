// A small writer of store files for tests: a header, bodies and one handle table, laid out as the
// format says, so tests can build exactly the file a case needs (shared bodies, short tables,
// hostile values) and open it through the engine.
#ifndef DIVVYLOOM_TESTS_STORE_FIXTURE_H_
#define DIVVYLOOM_TESTS_STORE_FIXTURE_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "store/bytes.h"
#include "store/format.h"

namespace dl::test {

struct FixtureEntry {
  uint32_t position = 0;  // logical position of the body; 0 = empty handle
  uint32_t length = 0;
  uint32_t next = 0;  // handle offset of the next ring member; 0 = itself
  uint8_t state = 0;
};

class StoreImage {
 public:
  explicit StoreImage(uint8_t recorded_id = 2) : recorded_id_(recorded_id) {
    bytes_.resize(fh::kSize, 0);
  }

  // Appends a body of class `cls` (fixed part 24 + fixed.size(), 1-byte elements) and returns its
  // position.
  uint32_t AddBody(const std::vector<uint8_t>& elements, uint32_t cls = kClassByteArray,
                   uint16_t element = 1) {
    const uint32_t pos = static_cast<uint32_t>(bytes_.size());
    const uint32_t length = hdr::kBytes + static_cast<uint32_t>(elements.size());
    const uint32_t size = RoundUp4(length);
    std::vector<uint8_t> body(size, 0);
    Store32(body.data() + hdr::kSize, size);
    body[hdr::kPad] = static_cast<uint8_t>(size - length);
    body[hdr::kFlags] = kFlagInUse;
    Store32(body.data() + hdr::kClass, cls);
    Store16(body.data() + hdr::kFixed, hdr::kBytes);
    Store16(body.data() + hdr::kElement, element);
    if (!elements.empty()) std::memcpy(body.data() + hdr::kBytes, elements.data(), elements.size());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    lengths_[pos] = length;
    return pos;
  }

  // Points handle h at the body at pos.
  void Set(uint32_t h, uint32_t pos, uint32_t next = 0) {
    FixtureEntry& e = entries_[h];
    e.position = pos;
    e.length = pos ? lengths_.at(pos) : 0;
    e.next = next;
  }
  void SetState(uint32_t h, uint8_t state) { entries_[h].state = state; }
  // Links handles into one ring sharing the body at pos.
  void Share(const std::vector<uint32_t>& handles, uint32_t pos) {
    for (size_t i = 0; i < handles.size(); ++i)
      Set(handles[i], pos, handles[(i + 1) % handles.size()]);
  }

  // Lays out the table (at least table_bytes long) and the header; free handles above the last
  // used one are chained in ascending order.
  // The same file as written by a machine of the other byte order.
  std::vector<uint8_t> BuildOtherOrder(uint32_t table_bytes = kDocumentTableMin);

  std::vector<uint8_t> Build(uint32_t table_bytes = kDocumentTableMin) {
    std::vector<uint8_t> out = bytes_;
    uint32_t length = table_bytes;
    for (const auto& [h, e] : entries_) length = std::max(length, h + kEntrySize);
    const uint32_t table_pos = static_cast<uint32_t>(out.size());
    const uint32_t size = RoundUp4(length);
    std::vector<uint8_t> t(size, 0);
    Store32(t.data() + hdr::kSize, size);
    t[hdr::kFlags] = kFlagInUse;
    Store32(t.data() + hdr::kClass, kClassHandleTable);
    Store16(t.data() + hdr::kFixed, kRootHandle.value());
    Store16(t.data() + hdr::kElement, kEntrySize);
    Store16(t.data() + tbl::kGranule, 0x800);
    Store16(t.data() + tbl::kSlack, 0x1000);
    t[tbl::kGenerations] = 1;
    ObjRef free_head = ObjRef{};
    for (uint32_t h = length - kEntrySize; h > kRootHandle.value(); h -= kEntrySize) {
      uint8_t* e = t.data() + h;
      auto it = entries_.find(h);
      if (it == entries_.end()) {
        e[ent::kState] = kStateFree;
        StoreRef(e + ent::kNext, free_head);
        free_head = MakeRef(StoreId{recorded_id_}, Handle{h});
        continue;
      }
      const FixtureEntry& fe = it->second;
      Store32(e + ent::kWhere, fe.position ? fe.position + 1 : 0);
      Store32(e + ent::kLength, fe.length);
      StoreRef(e + ent::kNext, MakeRef(StoreId{recorded_id_}, Handle{fe.next ? fe.next : h}));
      e[ent::kHome] = recorded_id_;
      e[ent::kState] = fe.state;
    }
    StoreRef(t.data() + tbl::kFreeHead, free_head);
    uint8_t* root = t.data() + kRootHandle.value();
    Store32(root + ent::kWhere, table_pos + 1);
    Store32(root + ent::kLength, length);
    StoreRef(root + ent::kNext, MakeRef(StoreId{recorded_id_}, kRootHandle));
    root[ent::kHome] = recorded_id_;
    out.insert(out.end(), t.begin(), t.end());

    std::memcpy(out.data(), "Divvyloom Document 2", 20);
    Store32(out.data() + fh::kFormat, kFormatValue);
    Store32(out.data() + fh::kTablePosition, table_pos);
    Store32(out.data() + fh::kTableLength, length);
    Store32(out.data() + fh::kSavedId, recorded_id_);
    Store32(out.data() + fh::kRevision, kRevisionCurrent);
    Store32(out.data() + fh::kIdMark, uint32_t{recorded_id_} << 24);
    out[fh::kLayout] = kLayoutValue;
    return out;
  }

 private:
  uint8_t recorded_id_;
  friend class StoreImageAccess;
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, uint32_t> lengths_;
  std::map<uint32_t, FixtureEntry> entries_;
};

// Sets an environment variable (unsets it for nullptr) for the life of the object.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// Opens `bytes` (written to a file in dir) as a document store; returns its root or 0.
ObjRef OpenDocumentBytes(const TempDir& dir, const std::vector<uint8_t>& bytes,
                         const std::string& name = "doc.DL");

// Little-endian bytes of a list of references (elements of a reference list).
// A raw 32-bit element word: a reference or a plain number, as fixtures write them.
struct Word {
  constexpr Word(uint32_t v) : value(v) {}
  constexpr Word(ObjRef r) : value(r.value()) {}
  uint32_t value;
};
std::vector<uint8_t> RefBytes(const std::vector<Word>& words);

// The element bytes of a byte-array object.
std::vector<uint8_t> Elements(ObjRef r);

// The real OS, except that temporary files come from `make` (a file that fails or spools its
// bytes), and permissions are set only on files that exist yet.
class TempFileEnv : public PosixEnv {
 public:
  using Maker =
      std::function<std::unique_ptr<File>(const std::string& folder, const std::string& prefix)>;
  explicit TempFileEnv(Maker make) : make_(std::move(make)), scoped_(this) {}
  std::unique_ptr<File> CreateTempFile(const std::string& folder,
                                       const std::string& prefix) override {
    return make_(folder, prefix);
  }
  void SetPermissions(const std::string& path, uint32_t mode,
                      std::optional<uint32_t> gid) override {
    if (Stat(path)) PosixEnv::SetPermissions(path, mode, gid);
  }

 private:
  Maker make_;
  ScopedEnv scoped_;
};

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_STORE_FIXTURE_H_
