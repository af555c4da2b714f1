// The program's command table: every command id with its menu place and text, accelerators,
// toolbar button and enabling rule, in the order the menus show them. The status-bar prompt and
// the tooltip are string `id` of the string table (prompt, a newline, tooltip). Accelerators are
// written in the portable key-sequence form ("Ctrl+Z", "Shift+Del"). Data only: the windows build
// one action per entry, and document/command_rules.h evaluates the rules.
#ifndef DIVVYLOOM_RESOURCES_COMMANDS_H_
#define DIVVYLOOM_RESOURCES_COMMANDS_H_

#include <cstdint>
#include <span>

#include "resources/strings.h"

namespace dl {

namespace cmd {
inline constexpr uint32_t kDelete = 32768;
inline constexpr uint32_t kFindNext = 32769;
inline constexpr uint32_t kSettings = 32770;
inline constexpr uint32_t kAtAGlance = 32771;
inline constexpr uint32_t kWebSite = 32772;
inline constexpr uint32_t kTipOfTheDay = 32774;
inline constexpr uint32_t kNewReceipt = 32775;
inline constexpr uint32_t kCompact = 32776;
inline constexpr uint32_t kPayUp = 32777;
inline constexpr uint32_t kWhoOwnsWhat = 32778;
inline constexpr uint32_t kSortByDate = 32779;
inline constexpr uint32_t kSortByPaidTo = 32780;
// The program's own commands.
inline constexpr uint32_t kImport = 32960;
inline constexpr uint32_t kCharts = 33040;
inline constexpr uint32_t kNew = 57600;
inline constexpr uint32_t kOpen = 57601;
inline constexpr uint32_t kSave = 57603;
inline constexpr uint32_t kSaveAs = 57604;
inline constexpr uint32_t kPageSetup = 57605;
inline constexpr uint32_t kPrint = 57607;
inline constexpr uint32_t kPrintPreview = 57609;
inline constexpr uint32_t kCopy = 57634;
inline constexpr uint32_t kCut = 57635;
inline constexpr uint32_t kFind = 57636;
inline constexpr uint32_t kPaste = 57637;
inline constexpr uint32_t kUndo = 57643;
inline constexpr uint32_t kAbout = 57664;
inline constexpr uint32_t kExit = 57665;
inline constexpr uint32_t kHelpTopics = 57667;
inline constexpr uint32_t kContextHelp = 57669;
inline constexpr uint32_t kHelp = 57670;
inline constexpr uint32_t kNextPane = 57680;
inline constexpr uint32_t kPreviousPane = 57681;
}  // namespace cmd

enum class Menu : uint8_t { kNone, kFile, kEdit, kReceipts, kView, kHelp };

// When a command is enabled (document/command_rules.h says how each is decided).
enum class Rule : uint8_t {
  kAlways,
  kSavedOnce,          // New: the document has been saved at least once
  kSave,               // disabled only when saved once and the table is clean
  kUndo,               // an undo label exists
  kEditSelection,      // Cut, Copy: a field with a selection has the focus
  kEditPaste,          // Paste: a field has the focus and the clipboard holds text
  kFocusedViewDelete,  // Delete: the focused view has something to delete
  kMainWindowActive,   // Find, Find Next
  kReceiptOpen,        // a receipt is open in the form
  kCompact,            // two selected rows or more, the second not the last row
  kPayUpLine,          // the pay-up list holds a line
  kSortable,           // the summary has more than one row
  kDocumentOpen,       // a document is open
};

struct CommandSpec {
  uint32_t id;
  Menu menu;
  const char* text;      // menu text with its mnemonic; nullptr for a command without a menu item
  const char* keys[2];   // accelerators, nullptr when none
  int8_t toolbar;        // position on the toolbar (0-5 before the separator, 6 after), -1
  bool separator_after;  // a menu separator follows the item
  Rule rule;

  // Its status-bar prompt and tooltip: the string of the same number.
  constexpr StringId prompt() const { return StringId{id}; }
};

// The commands in menu order.
std::span<const CommandSpec> Commands();
// The entry of `id`, or nullptr.
const CommandSpec* FindCommand(uint32_t id);

// The menu bar's titles.
const char* MenuTitle(Menu menu);

// String 32906: the toolbar labels, one per button, in toolbar order.
inline constexpr StringId kStringToolbarLabels{32906};

}  // namespace dl

#endif  // DIVVYLOOM_RESOURCES_COMMANDS_H_
