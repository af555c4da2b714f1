#include "store/field_layout.h"

#include <algorithm>
#include <map>

#include "store/bytes.h"
#include "store/class_sizes.h"
#include "store/class_table.h"
#include "store/format.h"

namespace dl {

namespace {

constexpr uint8_t kFieldByteBase = 0x80;
constexpr uint8_t kCloseByte = 0x80 + kFieldClose;
constexpr uint8_t kCountByte = 0xC0;
constexpr int kMaxCountBytes = 5;  // 30 bits
constexpr int kMaxNesting = 8;

bool IsFieldByte(uint8_t b) {
  return b >= kFieldByteBase && b < kCountByte && b != kCloseByte;
}

// One walk over one record. `cursor_` is the offset below which the next field is laid out. Every
// byte decoded or scanned costs a step (each repetition of a group decodes at least its first
// field byte), so the work is bounded by the budget whatever the table holds.
class Walker {
 public:
  Walker(const uint8_t* prog, uint32_t len, uint32_t record_len, const FieldVisitor& visit)
      : prog_(prog),
        len_(len),
        cursor_(record_len),
        steps_left_(4 * (static_cast<uint64_t>(len) + record_len) + 64),
        visit_(visit) {}

  WalkResult Program(uint32_t pc) {
    for (;;) {
      if (!Step() || pc >= len_) return WalkResult::kBadProgram;
      uint8_t b = prog_[pc];
      if (b < kFieldByteBase) {
        if (pc + 1 >= len_) return WalkResult::kBadProgram;
        uint32_t target = b + 128u * prog_[pc + 1];
        if (target == 0) return cursor_ == 0 ? WalkResult::kOk : WalkResult::kUnderrun;
        pc = target;
      } else if (b < kCountByte) {
        if (b == kCloseByte) return WalkResult::kBadProgram;
        WalkResult r = Field(b);
        if (r != WalkResult::kOk) return r;
        ++pc;
      } else {
        WalkResult r = Repetition(&pc, 0);
        if (r != WalkResult::kOk) return r;
      }
    }
  }

 private:
  bool Step() {
    if (steps_left_ == 0) return false;
    --steps_left_;
    return true;
  }

  WalkResult Field(uint8_t b) {
    int type = b - kFieldByteBase;
    if (type >= kFieldTypeCount) return WalkResult::kBadProgram;
    uint32_t width = FieldTypeWidth(type);
    if (width > cursor_) return WalkResult::kOverrun;
    cursor_ -= width;
    if (width != 0) visit_(type, cursor_);
    return WalkResult::kOk;
  }

  // Runs the count and group starting at *pc and leaves *pc after the group's closing byte.
  WalkResult Repetition(uint32_t* pc, int depth) {
    if (depth >= kMaxNesting) return WalkResult::kBadProgram;
    uint32_t count = 0;
    int shift = 0;
    uint32_t p = *pc;
    for (; p < len_ && prog_[p] >= kCountByte; ++p) {
      if (shift >= 6 * kMaxCountBytes) return WalkResult::kBadProgram;
      count |= static_cast<uint32_t>(prog_[p] - kCountByte) << shift;
      shift += 6;
    }
    uint32_t close;
    if (!FindClose(p, &close)) return WalkResult::kBadProgram;
    for (uint32_t i = 0; i < count; ++i) {
      WalkResult r = Group(p, close, depth);
      if (r != WalkResult::kOk) return r;
    }
    *pc = close + 1;
    return WalkResult::kOk;
  }

  // Lays out the group [begin, close) once; nested repetitions recurse.
  WalkResult Group(uint32_t begin, uint32_t close, int depth) {
    uint32_t pc = begin;
    while (pc < close) {
      if (!Step()) return WalkResult::kBadProgram;
      WalkResult r;
      if (prog_[pc] >= kCountByte) {
        r = Repetition(&pc, depth + 1);
      } else {
        r = Field(prog_[pc]);
        ++pc;
      }
      if (r != WalkResult::kOk) return r;
    }
    return WalkResult::kOk;
  }

  // A group starts with a field byte and holds field bytes and nested repetitions (no targets) up
  // to its matching 0x81. Scanning costs a step per byte.
  bool FindClose(uint32_t begin, uint32_t* close) {
    if (begin >= len_ || !IsFieldByte(prog_[begin])) return false;
    int open = 0;
    for (uint32_t p = begin; p < len_; ++p) {
      if (!Step()) return false;
      uint8_t b = prog_[p];
      if (b < kFieldByteBase) return false;
      if (b == kCloseByte) {
        if (open == 0) {
          *close = p;
          return true;
        }
        --open;
      } else if (b >= kCountByte) {
        while (p + 1 < len_ && prog_[p + 1] >= kCountByte) ++p;
        ++open;
      }
    }
    return false;
  }

  const uint8_t* prog_;
  uint32_t len_;
  uint32_t cursor_;
  uint64_t steps_left_;
  const FieldVisitor& visit_;
};

// Orders run lists (by type, then count, run by run) so that they can key the programs written.
struct RunsLess {
  bool operator()(const std::vector<FieldRun>& a, const std::vector<FieldRun>& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](const FieldRun& x, const FieldRun& y) {
          return x.type != y.type ? x.type < y.type : x.count < y.count;
        });
  }
};

// The ObjHeader in record order: size, pad, flags, stamp, self, link, class, fixed, element.
const std::vector<FieldRun> kHeaderRuns = {kRunU32, kRunByte,   kRunByte, kRunU16, kRunRef,
                                           kRunU32, kRunOwnRef, kRunU16,  kRunU16};

// Appends programs to a table, sharing tails: the program of a record-order run list R continues
// into the program already written for the longest prefix of R, so classes whose fields begin
// alike (a parent's fixed part, identical elements) share the code for those fields.
class ProgramWriter {
 public:
  explicit ProgramWriter(std::vector<uint8_t>* out) : out_(out) {}

  uint32_t Write(const std::vector<FieldRun>& runs) {
    uint32_t start = Here();
    for (size_t k = runs.size(); k > 0; --k) {
      std::vector<FieldRun> prefix(runs.begin(), runs.begin() + k);
      auto [it, added] = programs_.try_emplace(std::move(prefix), Here());
      if (!added) {
        if (k == runs.size()) return it->second;
        Jump(it->second);
        return start;
      }
      Emit(runs[k - 1]);
    }
    Jump(0);
    return start;
  }

 private:
  uint32_t Here() const { return static_cast<uint32_t>(out_->size()); }

  void Emit(FieldRun r) {
    if (r.count > 1) {
      uint32_t n = r.count;
      do {
        out_->push_back(static_cast<uint8_t>(kCountByte | (n & 63)));
        n >>= 6;
      } while (n != 0);
    }
    out_->push_back(static_cast<uint8_t>(kFieldByteBase + r.type));
    if (r.count > 1) out_->push_back(kCloseByte);
  }

  void Jump(uint32_t target) {
    out_->push_back(static_cast<uint8_t>(target % 128));
    out_->push_back(static_cast<uint8_t>(target / 128));
  }

  std::vector<uint8_t>* out_;
  std::map<std::vector<FieldRun>, uint32_t, RunsLess> programs_;
};

}  // namespace

WalkResult WalkFields(const uint8_t* layouts, uint32_t layouts_len, uint32_t cls, FieldPart part,
                      uint32_t record_len, const FieldVisitor& visit) {
  int index = ClassIndex(cls);
  if (index < 0 || layouts == nullptr) return WalkResult::kNoProgram;
  uint32_t at =
      flt::kPrograms + 4 * static_cast<uint32_t>(index) + (part == FieldPart::kElement ? 2 : 0);
  if (at + 2 > layouts_len) return WalkResult::kNoProgram;
  uint16_t start = Load16(layouts + at);
  if (start == 0) return WalkResult::kNoProgram;
  return Walker(layouts, layouts_len, record_len, visit).Program(start);
}

std::vector<uint8_t> BuildFieldLayoutTableBody(const ClassTable& classes) {
  std::vector<uint8_t> body(flt::kFixedSize, 0);
  for (int t = 0; t < kFieldTypeCount; ++t)
    body[flt::kWidths + t] = static_cast<uint8_t>(FieldTypeWidth(t));
  ProgramWriter writer(&body);
  writer.Write(kHeaderRuns);  // lands at flt::kHeaderProgram
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    const ClassDef& c = *classes.Find(cls);
    std::vector<FieldRun> fixed = kHeaderRuns;
    fixed.insert(fixed.end(), c.fixed.begin(), c.fixed.end());
    uint32_t at = flt::kPrograms + 4 * static_cast<uint32_t>(ClassIndex(cls));
    // Write may grow the body: take the program's offset before addressing the body.
    const uint32_t fixed_program = writer.Write(fixed);
    Store16(body.data() + at, static_cast<uint16_t>(fixed_program));
    if (!c.element.empty()) {
      const uint32_t element_program =
          writer.Write(std::vector<FieldRun>(c.element.begin(), c.element.end()));
      Store16(body.data() + at + 2, static_cast<uint16_t>(element_program));
    }
  }
  uint8_t* p = body.data();
  uint32_t length = static_cast<uint32_t>(body.size());
  Store32(p + hdr::kSize, RoundUp4(length));
  Store8(p + hdr::kPad, static_cast<uint8_t>(RoundUp4(length) - length));
  Store8(p + hdr::kFlags, kFlagInUse);
  Store32(p + hdr::kClass, kFieldLayoutTableClass);
  Store16(p + hdr::kFixed, flt::kFixedSize);
  Store16(p + hdr::kElement, 1);
  return body;
}

}  // namespace dl
