// A live window for tests: it writes down every registration end it hears.
#ifndef DIVVYLOOM_TESTS_LEDGER_LIVE_RECORDER_H_
#define DIVVYLOOM_TESTS_LEDGER_LIVE_RECORDER_H_

#include <utility>
#include <vector>

#include "ledger/live_windows.h"

namespace dl::test {

struct LiveRecorder : LiveWindow {
  virtual ~LiveRecorder() = default;
  std::vector<std::pair<ObjRef, uint32_t>> heard;
  void LiveObjectChanged(ObjRef object, uint32_t context) override {
    heard.push_back({object, context});
  }
};

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_LEDGER_LIVE_RECORDER_H_
