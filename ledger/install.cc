// Gives the ledger's methods their places in the program's method table.
#include "ledger/methods.h"

#include "ledger/balances.h"
#include "ledger/live_windows.h"
#include "ledger/summary.h"
#include "ledger/window_record.h"

namespace dl {

// Pairs each method slot with the function that a message to that slot runs. Senders spell out the
// return type and arguments in ObjSend, so a signature changed here has to be changed at its
// senders too.
void InstallLedgerMethods() {
  // Sets a hook instead of a table slot: it lets the store report ended registrations to the live
  // windows.
  InstallLiveWindows();
  InstallMethod(AppMethod::kNameListChanged, MakeMethod(namelist::Changed, "name list changed"));
  // Compares the names behind the first 4 bytes of key and element, so elements may carry more
  // data after the name; elements under 4 bytes throw.
  InstallMethod(AppMethod::kNameListCompare, MakeMethod(namelist::Compare, "name list compare"));
  // Closes the gaps left by elements whose leading reference is 0 and shortens the list once at
  // the end; with no such element it writes nothing.
  InstallMethod(AppMethod::kListPurge, MakeMethod(namelist::Purge, "list purge"));
  // Deletes the named objects before the list, but only those in the list's own store.
  InstallMethod(AppMethod::kListDispose, MakeMethod(namelist::Dispose, "list dispose"));
  // Replaces the target's elements instead of adding to them; the target must hold plain 4-byte
  // references.
  InstallMethod(AppMethod::kCopyNames, MakeMethod(namelist::CopyNames, "copy names"));
  InstallMethod(AppMethod::kFirstSelected, MakeMethod(selection::FirstSelected, "first selected"));
  InstallMethod(AppMethod::kLastIndex, MakeMethod(selection::LastIndex, "last index"));
  InstallMethod(AppMethod::kSelectOnly, MakeMethod(selection::SelectOnly, "select only"));
  InstallMethod(AppMethod::kEditContextSelectOnly,
                MakeMethod(selection::OpenReceipt, "EditContext open receipt"));
  InstallMethod(AppMethod::kReceiptListCompare,
                MakeMethod(CompareReceiptsMethod, "receipt list compare"));
  InstallMethod(AppMethod::kRefPairListCompare, MakeMethod(ComparePairs, "reference pair compare"));
  InstallMethod(AppMethod::kDocumentMainOwn, MakeMethod(BeginActionMethod, "begin action"));
  InstallMethod(AppMethod::kWindowRecordOwn,
                MakeMethod(window_methods::FitOnScreen, "window fit on screen"));
  InstallMethod(AppMethod::kMainWindowRecordOwn,
                MakeMethod(window_methods::FitMainWindow, "main window fit on screen"));
  InstallMethod(AppMethod::kBalanceSheetPurge, MakeMethod(balance_methods::Purge, "balance purge"));
  InstallMethod(AppMethod::kBalanceSheetCompare,
                MakeMethod(balance_methods::Compare, "balance entry compare"));
  InstallMethod(AppMethod::kBalancePairOwn,
                MakeMethod(balance_methods::RemoveReceipt, "remove receipt"));
  InstallMethod(AppMethod::kBalancePairSetOpen,
                MakeMethod(balance_methods::SetOpenReceipt, "set open receipt"));
  InstallMethod(AppMethod::kBalancePairRefresh,
                MakeMethod(balance_methods::RefreshDisplay, "refresh display"));
}

}  // namespace dl
