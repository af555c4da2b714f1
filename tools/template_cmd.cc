// divvyloom-tool template --document OUT | --preferences OUT: writes the template document image
// that every new document starts from, or the whole preferences template image the program
// carries. The user's preferences are never opened.
#include <iostream>
#include <span>
#include <vector>

#include "document/document.h"
#include "platform/file.h"
#include "document/engine_start.h"
#include "resources/template_store.h"
#include "tools/commands.h"

namespace dl {

namespace {

void WriteImage(const std::string& path, std::span<const uint8_t> bytes) {
  std::unique_ptr<File> out = CreateFile(path);
  out->Write(0, bytes.data(), bytes.size());
  out->Flush();
  out->Close(false);
}

std::vector<uint8_t> DocumentImage() {
  EngineStartPrivate();
  try {
    std::vector<uint8_t> image = TemplateDocumentImage();
    EngineStopPrivate();
    return image;
  } catch (...) {
    EngineStopPrivate();
    throw;
  }
}

}  // namespace

int TemplateCommand(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[0] != "--document" && args[0] != "--preferences")) {
    std::cerr << "usage: divvyloom-tool template --document OUT | --preferences OUT\n";
    return 64;
  }
  try {
    if (args[0] == "--preferences") {
      WriteImage(args[1], TemplateImage());
    } else {
      WriteImage(args[1], DocumentImage());
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "divvyloom-tool: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace dl
