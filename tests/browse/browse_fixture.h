// The browsing screens' fixture: the screens' ScreenContext on the fakes, a list of named entries
// stored with its index files rebuilt, a hook that runs at every wait for a key (another node's
// change between two keys), and counts of what a screen drew and read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../screens/screen_fixture.h"
#include "core/text.h"
#include "database/index_files.h"

namespace brelk::browse_test {

using screen_test::InputExhausted;

class WaitHooks : public screen_test::ScriptedHooks {
 public:
  using ScriptedHooks::ScriptedHooks;
  void IdleWait() override {
    ++waits;
    if (onWait) onWait(waits);
    ScriptedHooks::IdleWait();
  }
  int waits = 0;
  std::function<void(int wait)> onWait;
};

inline BbsEntry Named(std::string name, std::string phone = "555-0100", std::int32_t maxBaud = 14400) {
  BbsEntry e;
  e.bbsName = std::move(name);
  e.location = "Springfield, IL";
  e.sysop = "Pat Sysop";
  e.software = "PCBoard 15.2";
  e.node1Phone = std::move(phone);
  e.maxBaud = maxBaud;
  e.updated = 35000;
  e.enteredBy = "Jane Caller";
  return e;
}

// "BBS 01" .. "BBS nn", stored in reverse so that name order differs from record order: record
// r holds "BBS (n + 1 - r)".
inline std::vector<BbsEntry> Numbered(int n) {
  std::vector<BbsEntry> out;
  for (int i = n; i >= 1; --i) {
    std::string name = "BBS " + std::string(i < 10 ? "0" : "") + std::to_string(i);
    out.push_back(Named(name, "555-" + std::to_string(1000 + i)));
  }
  return out;
}

class BrowseTest : public screen_test::ScreenTest {
 protected:
  BrowseTest() { terminal.SetHooks(&waitHooks); }

  void StoreIndexed(const std::vector<BbsEntry>& entries) {
    Store(entries);
    RebuildIndexes(data);
  }
  // Keys typed on the caller's link, and the screen run until they are used up.
  template <class Screen>
  void Run(Screen screen, std::string_view typed) {
    Type(typed);
    exhausted = false;
    try {
      screen(ctx);
    } catch (const InputExhausted&) {
      exhausted = true;
    }
  }
  // Where a text stands on the local screen (1-based column), 0 when it is not on the row.
  int ColumnOf(int row, std::string_view text) {
    const std::size_t at = Row(row).find(text);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  }
  std::string Trimmed(int row) { return TrimRight(Row(row)); }
  std::uint8_t AttrAt(int col, int row) { return fake.screen.At(col, row).attr; }

  WaitHooks waitHooks{fake};
  bool exhausted = false;
};

}  // namespace brelk::browse_test
