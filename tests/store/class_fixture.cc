/*
 * Builds a class store image in memory, writes it to a file and opens that file as store 0. Class
 * handles are grouped by slot vector first, so that equal vectors end up in one shared body. The
 * body positions are kept from that step, because the class flag is set in the finished bytes,
 * after the image is built.
 */
#include "tests/store/class_fixture.h"
#include "ledger/classes.h"

#include "store/class_sizes.h"
#include "store/methods.h"
#include "store/store.h"

namespace dl::test {

std::vector<uint8_t> ClassStoreBytes(const ClassStoreOptions& options) {
  StoreImage image(0);
  std::map<std::vector<uint32_t>, std::vector<uint32_t>> groups;  // slots -> classes
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    auto it = options.slots.find(cls);
    groups[it != options.slots.end() ? it->second : LedgerClasses().Slots(cls)].push_back(cls);
  }
  std::vector<uint32_t> class_bodies;
  for (const auto& [slots, classes] : groups) {
    const uint32_t pos =
        image.AddBody(RefBytes(std::vector<Word>(slots.begin(), slots.end())), kClassClass, 4);
    image.Share(classes, pos);
    class_bodies.push_back(pos);
  }
  image.Set(kEmptyTextHandle.value(), image.AddBody({}, kClassText, 2));
  std::vector<uint8_t> live;
  for (const auto& [ref, address] : options.live) {
    const std::vector<uint8_t> pair = RefBytes({ref, address});
    live.insert(live.end(), pair.begin(), pair.end());
  }
  image.Set(kLiveMapHandle.value(), image.AddBody(live, 0x1E0, 8));

  std::vector<uint8_t> bytes = image.Build(kPreferencesTableMin);
  // One write per body is enough even for shared classes, since their entries name the same body.
  for (uint32_t pos : class_bodies) bytes[pos + hdr::kFlags] |= kFlagClass;
  return bytes;
}

ObjRef OpenClassStore(const TempDir& dir, const ClassStoreOptions& options) {
  const std::string path = dir.File("prefs");
  WriteBytes(path, ClassStoreBytes(options));
  std::unique_ptr<File> file = OpenFile(path, OpenMode::kReadWrite);
  std::unique_ptr<File> none;
  return StoreOpen(file, none, 0, MakeRef(kPreferencesStore, kRootHandle));
}

}  // namespace dl::test
