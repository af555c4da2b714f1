/*
 * Reads a store file's header and handle table, then single object bodies by their position. Open
 * must succeed first: it decodes the header and sets up ctx_, which borrows the files this object
 * owns and through which ReadVersion and ReadBody then read. File errors are caught and come back
 * as false with a reason in `why`.
 */
#include "tools/store_reader.h"

#include <span>

#include "ledger/classes.h"
#include "platform/memory_file.h"
#include "resources/template_store.h"
#include "store/bytes.h"
#include "store/convert.h"
#include "store/field_layout.h"

namespace dl {

bool StoreReader::Open(const std::string& path, std::string* why) {
  std::unique_ptr<File> file;
  try {
    file = OpenFile(path, OpenMode::kReadOnly);
  } catch (const FileError& e) {
    *why = e.what();
    return false;
  }
  return Open(std::move(file), why);
}

bool StoreReader::Open(std::unique_ptr<File> file, std::string* why) {
  try {
    file_ = std::move(file);
    const std::string& path = file_->Path();
    if (file_->Length() < fh::kSize) {
      *why = "shorter than a store header";
      return false;
    }
    uint8_t raw[fh::kSize];
    file_->Read(0, raw, sizeof raw);
    header_ = DecodeHeader(raw);
    if (!HeaderValid(header_, false)) {
      *why = "unknown format or revision";
      return false;
    }
    ctx_.store_file = file_.get();
    ctx_.base = header_.base;
    image_ = header_.base == file_->Length() && header_.table_position < header_.base;
    if (image_) {
      // The image counts as the template part, so positions below base resolve in this file, and
      // the part above it is empty.
      nothing_ = std::make_unique<MemoryFile>(std::span<const uint8_t>(), path);
      ctx_.template_file = file_.get();
      ctx_.store_file = nothing_.get();
    } else if (header_.recorded_id == 0 && header_.base > 0) {
      // A preferences file lies on the template this program carries.
      template_ = OpenTemplateFile();
      ctx_.template_file = template_.get();
    }
    return ReadTableImage(ctx_, header_, &table_, why);
  } catch (const FileError& e) {
    *why = e.cause() == FileCause::kEndOfFile ? "truncated" : e.what();
    return false;
  }
}

bool StoreReader::ReadVersion(uint32_t position, uint32_t length, std::vector<uint8_t>* table,
                              std::string* why) const {
  // A copy, so header_ keeps describing the current table.
  StoreHeader h = header_;
  h.table_position = position;
  h.table_length = length;
  try {
    return ReadTableImage(ctx_, h, table, why);
  } catch (const FileError&) {
    *why = "table version unreadable";
    return false;
  }
}

bool StoreReader::ReadBody(const std::vector<uint8_t>& table, uint32_t handle,
                           std::vector<uint8_t>* body, std::string* why) const {
  // The handle is a byte offset into the table, so it must be one in use in that same table.
  const uint8_t* e = table.data() + handle;
  const uint32_t where = Load32(e + ent::kWhere);
  const uint32_t length = Load32(e + ent::kLength);
  // An odd value marks a body in the file, at the value less one: 0x1001 means position 0x1000.
  if ((where & 1) == 0 || length < hdr::kBytes) {
    *why = "no body in the file";
    return false;
  }
  if (where - 1 < header_.base && !image_) {
    *why = "body lies in the template";
    return false;
  }
  body->assign(length, 0);
  try {
    ctx_.Read(body->data(), length, where - 1);
  } catch (const FileError&) {
    *why = "body outside the file";
    return false;
  }
  // Converted in a copy, so a mismatch leaves *body with the bytes as read rather than half
  // converted.
  std::vector<uint8_t> probe = *body;
  ConvertContext c;
  c.record = probe.data();
  c.length = length;
  c.SetLayouts(LedgerClasses().LayoutTableBody());
  c.swap_before = header_.other_order;
  if (!ConvertObject(c)) {
    *why = "does not match its class";
    return false;
  }
  *body = std::move(probe);
  return true;
}

}  // namespace dl
