/*
 * Maps a numeric string id to its text by binary search over one constant table. A caller passes a
 * StringId to LoadString, which unwraps the number, finds the first entry not below it and returns
 * that entry's text only on an exact match. The search depends on the table's order, so the order
 * is checked while compiling and a misplaced entry stops the build. Texts come back exactly as
 * stored: splitting at newlines, reading alignment letters and filling in placeholders are left to
 * the caller. The table is constant data and the lookup changes nothing, so no set-up call is
 * needed before the first one.
 */
#include "resources/strings.h"

#include <algorithm>
#include <iterator>

namespace dl {

namespace {

// One row of the table. Both members are plain constants, which lets the whole array be constexpr:
// it needs no initialisation at run time, and the sort check below can read it during compilation.
// A member with a run-time constructor would take both away. Rows are written as {id, "text"}, so
// the order of the two members matters to every row. Long texts are several adjacent literals that
// the compiler joins without adding anything, so the space between two words has to stand inside
// one of the pieces.
struct StringEntry {
  // The sort key, held as a bare number so that rows stay short; the StringId wrapper appears only
  // at the LoadString interface. Commands share this number space, because CommandSpec::prompt()
  // turns a command's id directly into a string id: cmd::kFindNext is 32769, and so is the row
  // with its prompt and tooltip. A new command that should show a prompt therefore needs a row
  // here under its own number. Gaps are allowed, as between 32772 and 32774.
  uint32_t id;
  // The text with any inner structure its users expect, which an edit has to preserve. In 32769
  // the newline parts the prompt from the tooltip "Find Next". In 32922 each line is one column,
  // so "LDescription\nRAmount\nLOwned By\nLDate\n" gives four columns, the second aligned right.
  // In 32915, however, newlines merely break paragraphs, so a newline is not a separator
  // everywhere. Markers such as %s, %1 and ^2 are stored unfilled; 32891 holds three %s that
  // differ only by position, so rewording it must keep their number and their order.
  const char* text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    // Undo labels and the Undo menu item (the part after the last newline names the action).
    {128, "Divvyloom\n\n\nDivvyloom (*.DL)\n.DL\nDivvyloom_Document\nDivvyloom Document"},
    // The receipt form's controls: status bar prompt, newline, tool tip.
    {1002, "Press the right arrow key to move from day to month to year.\nDate of the receipt"},
    {1004, "Type the name of a store or choose one from the list.\nStore name"},
    {1006,
     "Type the receipt total here, whether or not you intend to charge some items "
     "individually.\nReceipt total"},
    {1008,
     "Type a housemate's name or choose it from the drop down list.\nWho paid the receipt total"},
    {1010,
     "Click an item in the list to edit it in the fields below.\nItems you've charged "
     "individually"},
    {1012, "Type or choose an entry from the drop down list.\nHow to charge the current amount"},
    {1014,
     "Type a new amount to charge a single item on the receipt individually.\nCost of current "
     "item"},
    {1015,
     "Look on the original store receipt to see if the item was taxed.\nCharges tax on the current "
     "item"},
    {1016, "Change what rate Divvyloom puts here using the Edit > Settings command.\nTax rate"},
    {1018,
     "A description is required if you enter a housemate's name in the Owned By field\nItem "
     "description (optional unless you put it on the Who Owns What list)"},
    {1020,
     "Enter \"nobody\" to not add the item to the Who Owns What list.\nThe person who will be "
     "listed as owner on the Who Owns What list"},
    {1021,
     "Click Next Receipt when you're done expensing this receipt.\nOpens the next receipt (a new "
     "one if there is no next receipt)."},
    {1022,
     "Click Next Item after expensing an item, to expense another item or the remainder.\nSelects "
     "the next item under How to Divvyloom."},
    {1023,
     "Tell Divvyloom who's sharing expenses, and optionally answer a few other quick "
     "questions.\nSets up this empty document for your household"},
    {32768,
     "You can delete a receipt, text, or an item.  Get it back with Undo.\nDelete the selection"},
    {32769, "Finds the text specified in the Find dialog\nFind Next"},
    {32770,
     "Adds or removes housemates or choices in the Charge To field; sets a few "
     "preferences\nSettings"},
    {32771,
     "Get more help by choosing Help Topics from the Help menu.\nOpen a reminder on using "
     "Divvyloom"},
    {32772,
     "Check out the Divvyloom Web site for the latest version and other news\nOpens the Divvyloom "
     "home page"},
    {32774, "Displays bite-sized excerpts from the online Help\nTip of the Day."},
    {32775, "You can also select the last receipt and press Enter.\nOpen a new receipt"},
    {32776,
     "Combines selected receipts into fewer receipts to get them out of your way (without "
     "adjusting the pay up amount)\nCompact Recipts"},
    {32777,
     "Press this button only AFTER people in your household have paid each other what they "
     "owe.\nEnter a receipt reconciling a payup"},
    {32778,
     "The Who Owns What list is a record of who owns significant items you share\nOpen the Who "
     "Owns What list"},
    {32779, "Sorts receipt summaries by date\nSort receipts by date"},
    {32780, "Sorts receipt summaries alphabetically by names under Paid To\nSort by \"Paid To\""},
    {32781,
     "If there are more than two of you, open the list to see all pay up amounts.\nPay up amount"},
    {32842, "An unexpected error occurred."},
    {32848,
     "OOPS! Divvyloom is already open--it's probably hidden under some other window. Bring it "
     "forward instead of opening another copy."},
    // The household dialogs.
    {32849, "That name already exists. Please type another."},
    {32850, "Names must be at least one character long."},
    {32851,
     "That's a really dumb name. Besides, Divvyloom is already using it. Please type another "
     "name."},
    {32852,
     "Sorry, the document can't be opened because it's incompatible with this verison of "
     "Divvyloom."},
    {32861,
     "This category can't be deleted because it's in use (or Divvyloom thinks it is). You can "
     "uncheck it to make it unavailable when you enter new receipts, and Divvyloom will "
     "eventually remove it after it's no longer in use."},
    {32862,
     "This name can't be deleted because it's in use by a receipt or category (or Divvyloom "
     "thinks it is). You can uncheck it to make it unavailable when you enter new receipts, and "
     "Divvyloom will eventually remove it after it's no longer in use."},
    {32863, "Can't undo"},
    {32864,
     "Uncheck a category you no longer need, to remove it from the Charge To list in new "
     "receipts."},
    {32865, "LCategory\n100\n"},
    {32866, "Change Settings"},
    {32867, "Amount charged to this person"},
    {32868, "Percentage charged to this person"},
    {32869, "Check Tax"},
    {32870, "Custom Charge To"},
    {32871, "LName\n100\nLPercentage\n70\nLAmount\n80\n"},
    {32872, "The date Split Equally stops charging this person"},
    {32873, "The date Split Equally begins charging this person"},
    {32876, "LCharge To\nRAmount\nRTax\nLDescription\nLOwned By\n"},
    {32877,
     "At least one receipt charges Split Equally on a date no one was in your household (see the "
     "dates Moved In/Out in the Settings dialog). Divvyloom is charging those amounts to whoever "
     "paid the receipt."},
    {32881, "Divvyloom couldn't start because an unexpected error occurred."},
    {32882,
     "If this person hasn't moved out after all, delete the Date Moved Out. Otherwise Split "
     "Equally will stop charging her on that date. If she moved out and moved back in, create a "
     "new person."},
    {32883, "Next Item"},
    {32884, "Next Receipt"},
    {32885, "Category"},
    {32886, "Name"},
    {32887, "At least one person must be checked."},
    {32889, "Amount contributed by this person"},
    {32890, "Percentage owed by this person"},
    {32891, "%s owes %s %s"},
    {32892,
     "Uncheck when this person moves out to remove her from the Paid By and Charge To lists in "
     "new receipts."},
    {32893, "LName\n130\nLDate Moved In\n100\nLDate Moved Out\n100\n"},
    {32894, "Divvyloom.pref"},
    // The printout: fonts (face, weight, size and least size in tenths of a point), footer texts.
    {32895, "Arial\n0\n120\n80"},
    {32896, "^1"},
    {32897, "Ariall\n0\n110\n80"},
    {32898, "File: ^0"},
    {32899, "Page ^2 of ^3"},
    {32900, "Arial\n700\n120\n80"},
    {32901, "Wizard"},
    {32902, "Setup"},
    {32903, "Set Up..."},
    {32904, "Please enter at least one person's name and click the Add Person button."},
    // Column strings: per column an alignment letter (L, R, C) and the title.
    {32905, "LDate\nLPaid To\nRTotal\nLPaid By\nLCharge To\n"},
    {32906, "Save\nReceipt\nDelete\nSort\nOwners\nHelp\nPay Up\n"},
    {32907, "Typing"},
    // Entry errors: 32908 + code.
    {32909, "Please type a proper date in the correct format."},
    {32910,
     "OOPS! You typed either a bogus character or way too large a number. Please use the correct "
     "number format or buy cheaper items."},
    {32911, "Please type a negative amount in the correct format."},
    {32912, "Please type a positive amount in the correct format."},
    {32913, "The amount you typed can't be more than the amount of the item."},
    {32914, "Sorry, Divvyloom doesn't deal with fractional cents."},
    {32915,
     "Please enter a description, like toaster or lawn mower, for the\"Who Owns What\" list.\n\n"
     "Only significant things your household shares, whose ownership  you want to keep track of, "
     "should go on this list--things like the toaster you paid for or the lawn mower you split "
     "equally, but not utilities or grocery receipts.\n\n"
     "Items are put on the \"Who Owns What\" list when you enter something other than nobody in "
     "the \"Owned by\" field.\n"},
    {32916,
     "OOPS! Please type the name of a person or expense category, or choose one from the drop "
     "down list."},
    {32917,
     "OOPS! Please type the name of someone in your household or choose one from the drop down "
     "list."},
    {32918,
     "Sorry, Divvyloom doesn't handle amounts over 90 trillion (or less than -90 trillion). "
     "Where'd you get all that money anyway? Please type a smaller number and send us what's left "
     "over."},
    {32919, "Percentages must be a reasonable number between 0 and 100."},
    {32920,
     "You just modified an amount that was previously charged to someone in your household with "
     "a fixed amount, using Custom in the Charge To list. Divvyloom has changed the fixed amount "
     "to an equivalent percentage. Choose Custom from the Charge To list to see the new amount, "
     "or choose Undo."},
    {32921,
     "You just charged Split Equally on a date no one was in your household (see the dates Moved "
     "In/Out in the Settings dialog). Divvyloom is charging whoever paid the receipt, instead."},
    {32922, "LDescription\nRAmount\nLOwned By\nLDate\n"},
    {32930,
     "The margins leave too little room on the paper to print. Please make them smaller with "
     "File > Page Setup."},
    {32931, "These margins leave too little room on the paper to print. Please make them smaller."},
    {32960, "Adds the receipts of a CSV file to this document\nImport"},
    {33040,
     "Shows the balances over time, the spending per month and who paid how much as charts\nOpen "
     "the charts"},
    {57345, "For Help, press F1"},
    {57600, "Creates a new Divvyloom document\nNew"},
    {57601, "Opens another Divvyloom document\nOpen"},
    {57603,
     "Saves receipts you've entered on your disk so they'll be there the next time you run "
     "Divvyloom\nSave the document"},
    {57604, "Saves a copy of your document with a new name\nSave As"},
    {57605, "Changes the paper size, orientation and margins for printing\nPage Setup"},
    {57607, "Prints receipts or the Who Owns What list\nPrint"},
    {57609, "Shows how your file will look when it prints\nPrint Preview"},
    {57634,
     "Copies the selection so you can insert it somewhere else with the Paste command\nCopy"},
    {57635,
     "Removes the selection so you can insert it somewhere else with the Paste command\nCut"},
    {57636, "Finds text in a receipt summary or in the Who Owns What list\nFind"},
    {57637, "Inserts whatever you last cut or copied\nPaste"},
    {57643, "Undoes your last action\nUndo"},
    {57644, "Redoes the action you last undid\nRedo"},
    {57664, "Shows the version number of Divvyloom\nAbout Divvyloom"},
    {57665, "Puts Divvyloom away\nExit"},
    {57667, "Opens an index of Divvyloom help topics\nHelp Topics"},
    {57669, "Turns the pointer into a ? for clicking commands you want help on\nClick for Help"},
    {57670, "Displays help for the current task or command\nHelp"},
    {57680, "Switch to the next window pane\nNext Pane"},
    {57681, "Switch back to the previous window pane\nPrevious Pane"},
    {61441, "Save As"},
    {61443, "Untitled"},
    {61446, "Save changes to %1?"},
    {61703, "Failed to launch help."},
    {61705, "Command failed."},
    {61729, "An unexpected error occurred while accessing %1."},
    {61730, "%1 was not found."},
    {61731, "%1 contains an incorrect path."},
    {61732, "%1 could not be opened because there are too many open files."},
    {61733, "Access to %1 was denied."},
    {61734, "An error occurred while reading %1: the file is damaged."},
    {61739, "%1 is in use by another program."},
    {61741, "There is not enough room on the disk to write %1."},
};

// Guards the precondition of the binary search in LoadString: on an unsorted table the search
// could step past an entry that exists and report it missing. Putting 32771 before 32770, for
// example, fails the build here instead of losing a message at run time. A new row must therefore
// go in at its numeric place, not at the end or beside a related text. The check accepts
// neighbours with equal ids, and the lookup would then return the first of them, so keeping ids
// distinct is up to whoever adds a row.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) {
                               // A strict comparison, as std::is_sorted requires of its ordering.
                               // It uses the same key and direction as the search in LoadString,
                               // and the two must stay in step: changing the order in one place
                               // alone would make the check vouch for an order the search doesn't
                               // use.
                               return a.id < b.id;
                             }),
              "the string table must be sorted by id");

}  // namespace

// Finds the text in logarithmic time and hands out the table's own pointer, with no copy made. The
// caller must not free it, may keep it, and has to copy the text before altering it. An id without
// a row is an ordinary result, not an error raised here, so a caller that computes its id should
// be ready for nullptr. With the entry errors, code 1 gives 32908 + 1 = 32909, the text about a
// proper date, while code 0 gives 32908, which has no row and yields nullptr.
const char* LoadString(StringId id) {
  const uint32_t key = id.value();
  // Stops at the first row whose id is not less than the key, which is the matching row if there
  // is one. The comparison takes a row on the left and a bare number on the right, the argument
  // order std::lower_bound uses, so no dummy StringEntry has to be built for the key.
  const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), key,
                                   [](const StringEntry& e, uint32_t k) { return e.id < k; });
  // The search yields a position even for an unknown id, so the id is compared again. Key 32773
  // lands on row 32774 and the default StringId, 0, lands on row 128; both differ and give
  // nullptr. A key above the last id, 61741, ends one past the table, where there is no row to
  // read, so the end test has to come before the access to it->id.
  return it != std::end(kStrings) && it->id == key ? it->text : nullptr;
}

}  // namespace dl
