// divvyloom-tool new FILE: makes a new document as the program does (the template document in a
// temporary file) and saves it under FILE, replacing a file there. The user's preferences are
// never opened, so this runs beside the program.
#include <iostream>

#include "document/document.h"
#include "document/engine_start.h"
#include "tools/commands.h"

namespace dl {

int NewCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: divvyloom-tool new FILE\n";
    return 64;
  }
  int code = 0;
  try {
    EngineStartPrivate();
    {
      Document document;
      document.New();
      document.SaveAs(args[0]);
      document.Close();
    }
  } catch (const std::exception& e) {
    std::cerr << "divvyloom-tool: " << e.what() << "\n";
    code = 2;
  }
  EngineStopPrivate();
  return code;
}

}  // namespace dl
