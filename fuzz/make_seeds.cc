// dl_fuzz_seeds OUT_FOLDER: writes the seed documents of the store fuzz targets, made the way the
// program makes them: a new document, and small households with persons, a category and
// receipts, saved in one or more steps (so that older table versions are in the file too).
// OUT_FOLDER/documents gets the files; OUT_FOLDER/rewrite the same files behind the byte that
// picks the rewrite's generations.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/household.h"
#include "ledger/records.h"
#include "store/bytes.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "store/undo.h"

namespace dl {
namespace {

void Append(ObjRef list, const void* bytes, uint32_t count) {
  ObjInsertBytes(list, ObjLength(list), bytes, count);
}

// A receipt paid by `by`, one item per amount, each charged to `to`, at the end of the list.
void AddReceipt(StoreId s, ObjRef by, ObjRef to, const std::vector<double>& amounts,
                const std::u16string& description) {
  const ObjRef root = MakeRef(s, kRootHandle);
  const ObjRef r = ObjClone(MakeRef(s, doc_ref::kNewReceipt), root);
  double total = 0;
  for (size_t i = 0; i < amounts.size(); ++i) {
    if (i > 0) {
      const std::vector<uint8_t> item(ReceiptItem::kSize, 0);
      Append(r, item.data(), ReceiptItem::kSize);
    }
    const ObjRef text = ObjClone(MakeRef(s, doc_ref::kEmptyText), root);
    WriteText(text, description);
    ReceiptItem::Amount::Set(r, static_cast<uint32_t>(i), amounts[i]);
    ReceiptItem::Description::Set(r, static_cast<uint32_t>(i), text);
    ReceiptItem::ChargeTo::Set(r, static_cast<uint32_t>(i), to);
    total += amounts[i];
  }
  Receipt::Total::Set(r, total);
  Receipt::Date::Set(r, PackDate(2024, 1 + static_cast<uint32_t>(total) % 12, 1));
  Receipt::PaidBy::Set(r, by);
  uint8_t ref[4];
  StoreRef(ref, r);
  Append(MakeRef(s, doc_ref::kReceipts), ref, sizeof ref);
  const uint8_t unselected = 0;
  Append(MakeRef(s, doc_ref::kEditContext), &unselected, 1);
}

void Household(const std::string& path, int persons, int receipts, int steps) {
  Document d;
  d.New();
  const StoreId s = StoreIdOf(d.main());
  const std::u16string names[] = {u"Ann", u"Bob", u"Cleo", u"Dev"};
  std::vector<NewPerson> people;
  for (int i = 0; i < persons; ++i) people.push_back(AddPerson(s, names[i % 4]));
  if (persons >= 2) {
    const Share shares[] = {{people[0].person, 0.25}, {people[1].person, 0.75}};
    AddCategory(s, u"Rent", shares);
  }
  for (int step = 0; step < steps; ++step) {
    for (int i = 0; i < receipts; ++i) {
      const NewPerson& p = people[(i + step) % people.size()];
      AddReceipt(s, p.person, i % 2 ? p.choice : MakeRef(s, doc_ref::kSplitEqually),
                 std::vector<double>(1 + i % 3, 100.0 * (i + 1)), u"groceries");
    }
    if (step == 0) {
      d.SaveAs(path);
    } else {
      d.Save();
    }
    StoreCheckpoint(MakeRef(s, kRootHandle), UndoLabel{1});
  }
  d.Close();
}

}  // namespace
}  // namespace dl

int main(int argc, char** argv) {
  using namespace dl;
  if (argc != 2) {
    std::fprintf(stderr, "usage: dl_fuzz_seeds OUT_FOLDER\n");
    return 64;
  }
  const std::string out = std::string(argv[1]) + "/documents";
  try {
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(std::string(argv[1]) + "/rewrite");
    EngineStartPrivate();
    SetCollationLocale("en_US");
    {
      Document d;
      d.New();
      d.SaveAs(out + "/new.DL");
      d.Close();
    }
    Household(out + "/pair.DL", 2, 1, 1);
    Household(out + "/four.DL", 4, 3, 2);
    Household(out + "/one.DL", 1, 2, 3);
    uint8_t generations = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ofstream seed(std::string(argv[1]) + "/rewrite/" + entry.path().filename().string(),
                         std::ios::binary);
      seed.put(static_cast<char>(generations++ % 4));
      seed << in.rdbuf();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dl_fuzz_seeds: %s\n", e.what());
    EngineStopPrivate();
    return 1;
  }
  EngineStopPrivate();
  return 0;
}
