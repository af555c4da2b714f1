#include "tools/ledger_tool.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "document/engine_start.h"
#include "ledger/records.h"
#include "platform/file.h"
#include "platform/regional_settings.h"
#include "resources/strings.h"
#include "store/text_ops.h"

namespace dl {

bool ParseToolArgs(const std::vector<std::string>& args, size_t files,
                   std::initializer_list<const char*> flags,
                   std::initializer_list<const char*> valued, const char* usage, ToolArgs* out) {
  auto listed = [](std::initializer_list<const char*> names, const std::string& a) {
    for (const char* n : names)
      if (a == n) return true;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--locale" || listed(valued, a)) {
      if (i + 1 == args.size()) {
        std::cerr << "divvyloom-tool: " << a << " needs a value\n" << usage;
        return false;
      }
      out->values[a] = args[++i];
    } else if (listed(flags, a)) {
      out->flags.insert(a);
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "divvyloom-tool: unknown option '" << a << "'\n" << usage;
      return false;
    } else {
      out->files.push_back(a);
    }
  }
  if (out->files.size() != files) {
    std::cerr << usage;
    return false;
  }
  return true;
}

ToolSession::ToolSession(const ToolArgs& args) {
  const auto locale = args.values.find("--locale");
  if (locale != args.values.end()) {
    if (!SetRegionalLocale(locale->second))
      throw InputError("--locale", "unknown locale '" + locale->second + "'");
    SetCollationLocale(locale->second);
  }
  EngineStartPrivate();
}

ToolSession::~ToolSession() {
  try {
    document_.Close();
  } catch (const std::exception&) {
  }
  if (!copy_.empty()) std::remove(copy_.c_str());
  EngineStopPrivate();
}

void ToolSession::OpenForChange(const std::string& path) {
  if (document_.Open(path) != Document::OpenResult::kOpened)
    throw InputError(path, "not a Divvyloom document");
}

void ToolSession::OpenForReading(const std::string& path) {
  // Read without a lock: the program may hold the file open while a script looks at it.
  std::ifstream source(path, std::ios::binary);
  if (!source) throw FileError(FileCause::kNotFound, ENOENT, path, "cannot open '" + path + "'");
  std::unique_ptr<File> copy = CreateTempFile(TempFolder(), kNewDocumentPrefix);
  copy_ = copy->Path();
  std::vector<char> buffer(64 * 1024);
  uint64_t at = 0;
  while (source) {
    source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const size_t n = static_cast<size_t>(source.gcount());
    if (n == 0) break;
    copy->Write(at, buffer.data(), n);
    at += n;
  }
  if (source.bad()) throw FileError(FileCause::kGeneric, EIO, path, "cannot read '" + path + "'");
  copy->Close(true);
  if (document_.Open(copy_) != Document::OpenResult::kOpened)
    throw InputError(path, "not a Divvyloom document");
}

int RunToolCommand(const char* command, const std::function<int()>& body) {
  try {
    return body();
  } catch (const InputError& e) {
    std::cerr << "divvyloom-tool " << command << ": " << e.what() << "\n";
    return kExitRefused;
  } catch (const FileError& e) {
    std::cerr << "divvyloom-tool " << command << ": " << e.what() << "\n";
    return kExitNoStore;
  } catch (const std::exception& e) {
    std::cerr << "divvyloom-tool " << command << ": " << e.what() << "\n";
    return kExitNoStore;
  }
}

std::string Utf8Of(std::u16string_view text) {
  return Utf16ToUtf8(text);
}

std::u16string Utf16Of(std::string_view text) {
  return Utf8ToUtf16(text, text.size());
}

std::string IsoDate(uint32_t packed) {
  if (packed == 0) return std::string();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", DateYear(packed), DateMonth(packed),
                DateDay(packed));
  return buf;
}

bool ParseIsoDate(std::string_view text, uint32_t* packed) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](size_t at, size_t n, uint32_t* v) {
    *v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *v = *v * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return true;
  };
  uint32_t y, m, d;
  if (!number(0, 4, &y) || !number(5, 2, &m) || !number(8, 2, &d)) return false;
  if (!IsCalendarDate(y, m, d)) return false;
  *packed = PackDate(y, m, d);
  return true;
}

void WarnNobodyPresent() {
  constexpr uint32_t kNobodyPresent = 32877;
  std::cerr << LoadString(kNobodyPresent) << "\n";
}

}  // namespace dl
