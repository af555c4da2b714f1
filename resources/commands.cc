/*
 * Holds the program's commands in one constant table and answers lookups in it. A row ties a
 * command id to its menu, label, up to two shortcuts, toolbar place and rule. Commands gives the
 * whole table, FindCommand one row by id, and MenuTitle the label of the menu a row names. Nothing
 * here changes at run time, so pointers and spans into the table stay valid for the whole run, and
 * the functions can be called in any order.
 */
#include "resources/commands.h"

#include <algorithm>
#include <iterator>

namespace dl {

namespace {

using enum Menu;
using enum Rule;

// Menu order. The toolbar column is the button's place (its label is that line of string 32906).
constexpr CommandSpec kCommands[] = {
    {cmd::kNew, kFile, "&New", {"Ctrl+N", nullptr}, -1, false, kSavedOnce},
    {cmd::kOpen, kFile, "&Open...", {"Ctrl+O", nullptr}, -1, false, kAlways},
    {cmd::kSave, kFile, "&Save", {"Ctrl+S", nullptr}, 0, false, kSave},
    {cmd::kSaveAs, kFile, "Save &As...", {nullptr, nullptr}, -1, false, kAlways},
    {cmd::kImport, kFile, "&Import...", {nullptr, nullptr}, -1, true, kReceiptOpen},
    {cmd::kPrint, kFile, "&Print...", {"Ctrl+P", nullptr}, -1, false, kAlways},
    {cmd::kPrintPreview, kFile, "Print Pre&view", {nullptr, nullptr}, -1, false, kAlways},
    {cmd::kPageSetup, kFile, "Page Set&up...", {nullptr, nullptr}, -1, true, kAlways},
    {cmd::kExit, kFile, "E&xit", {nullptr, nullptr}, -1, false, kAlways},
    {cmd::kUndo, kEdit, "&Undo", {"Ctrl+Z", "Alt+Backspace"}, -1, true, kUndo},
    {cmd::kCut, kEdit, "Cu&t", {"Ctrl+X", "Shift+Del"}, -1, false, kEditSelection},
    {cmd::kCopy, kEdit, "&Copy", {"Ctrl+C", "Ctrl+Ins"}, -1, false, kEditSelection},
    {cmd::kPaste, kEdit, "&Paste", {"Ctrl+V", "Shift+Ins"}, -1, false, kEditPaste},
    {cmd::kDelete, kEdit, "&Delete", {"Del", nullptr}, 2, true, kFocusedViewDelete},
    {cmd::kFind, kEdit, "&Find...", {"Ctrl+F", nullptr}, -1, true, kMainWindowActive},
    {cmd::kSettings, kEdit, "Settings...", {nullptr, nullptr}, -1, false, kReceiptOpen},
    {cmd::kNewReceipt, kReceipts, "New Receipt", {nullptr, nullptr}, 1, false, kReceiptOpen},
    {cmd::kCompact, kReceipts, "Compact Recipts", {nullptr, nullptr}, -1, true, kCompact},
    {cmd::kWhoOwnsWhat, kReceipts, "Who Owns What...", {nullptr, nullptr}, 4, false, kReceiptOpen},
    {cmd::kPayUp, kReceipts, "Pay Up", {nullptr, nullptr}, 6, false, kPayUpLine},
    {cmd::kSortByDate, kView, "Sort by Date", {nullptr, nullptr}, 3, false, kSortable},
    {cmd::kSortByPaidTo, kView, "Sort by \"Paid To\"", {nullptr, nullptr}, -1, true, kSortable},
    {cmd::kCharts, kView, "&Charts", {nullptr, nullptr}, -1, false, kDocumentOpen},
    {cmd::kAtAGlance, kHelp, "&Divvyloom at a Glance", {nullptr, nullptr}, 5, false, kAlways},
    {cmd::kHelpTopics, kHelp, "&Help Topics", {nullptr, nullptr}, -1, false, kAlways},
    {cmd::kContextHelp, kHelp, "&Click for Help", {"Shift+F1", nullptr}, -1, false, kAlways},
    {cmd::kTipOfTheDay, kHelp, "Ti&p of the Day...", {nullptr, nullptr}, -1, true, kAlways},
    {cmd::kWebSite, kHelp, "Divvyloom &Web site", {nullptr, nullptr}, -1, false, kAlways},
    {cmd::kAbout, kHelp, "&About Divvyloom...", {nullptr, nullptr}, -1, false, kAlways},
    // Without a menu item.
    {cmd::kFindNext, kNone, nullptr, {"F3", nullptr}, -1, false, kMainWindowActive},
    {cmd::kHelp, kNone, nullptr, {"F1", nullptr}, -1, false, kAlways},
    {cmd::kNextPane, kNone, nullptr, {"F6", nullptr}, -1, false, kAlways},
    {cmd::kPreviousPane, kNone, nullptr, {"Shift+F6", nullptr}, -1, false, kAlways},
};

}  // namespace

// Code that builds menus from the span must pass over the rows at its end, which have menu kNone
// and a null label. An unused shortcut is null too. A toolbar place of -1 means no button; places
// 0 to 6 are each used once.
std::span<const CommandSpec> Commands() {
  return kCommands;
}

// A linear search that returns the first match, so a row that repeated an id would stay hidden
// behind the earlier one. An unknown id gives nullptr, which callers must check for.
const CommandSpec* FindCommand(uint32_t id) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [id](const CommandSpec& c) { return c.id == id; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

const char* MenuTitle(Menu menu) {
  switch (menu) {
    case kFile:
      return "&File";
    case kEdit:
      return "&Edit";
    case kReceipts:
      return "&Receipts";
    case kView:
      return "&View";
    case kHelp:
      return "&Help";
    // Listed rather than left to a default, so that a compiler can warn when a new Menu value is
    // not handled. It shares the empty title below, which spares callers a null check.
    case kNone:
      break;
  }
  return "";
}

}  // namespace dl
