// A ScreenContext on the fake platform for the screens' tests: an ANSI caller on a fake link, a
// header clearer that clears the terminal and counts, and the BBS list in a MemoryFileSystem.
// A screen that waits for a key the test never typed ends the test (InputExhausted) instead of
// hanging. A stand-in for the sysop's chat, and the local screen taken cell by cell, let a test
// hold a screen after a chat against the same screen without one.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/settings_records.h"
#include "core/text.h"
#include "database/bbs_entry.h"
#include "database/data_file.h"
#include "platform/fake/fake_platform.h"
#include "platform/local_keyboard.h"
#include "screens/screen_context.h"
#include "terminal/key_reader.h"
#include "terminal/screen_clearer.h"
#include "terminal/terminal.h"

namespace brelk::screen_test {

struct InputExhausted {};

}  // namespace brelk::screen_test

namespace brelk {
// Failures name the fields that tell entries apart.
inline void PrintTo(const BbsEntry& e, std::ostream* os) {
  *os << "{id " << e.entryId << ", name \"" << VisibleText(e.bbsName) << "\", location \"" << VisibleText(e.location)
      << "\", phones \"" << VisibleText(e.node1Phone) << "\"/\"" << VisibleText(e.node2Phone) << "\", baud " << e.maxBaud
      << ", megs " << e.hdMegs << ", flags " << e.flags << ", by \"" << VisibleText(e.enteredBy) << "\", updated "
      << e.updated << "}";
}
}  // namespace brelk

namespace brelk::screen_test {

inline codec::Bytes AsBytes(const std::string& s) {
  return codec::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The entry as a record stores it: text fields at full width.
inline BbsEntry AsStored(const BbsEntry& e) { return DecodeEntry(EncodeEntry(e)); }

class ScriptedHooks : public SupervisionHooks {
 public:
  explicit ScriptedHooks(FakePlatform& fake) : fake_(fake) {}
  void TimeCheck() override {
    if (onTimeCheck) onTimeCheck();
  }
  void IdleChecks() override {}
  void IdleWait() override {
    if (!fake_.keyboard.KeyWaiting() && !fake_.link.ByteReceived()) throw InputExhausted{};
  }
  int SysopFunctionKey(int code) override { return code; }
  void StartClock(std::int32_t) override {}
  // Stands for the time limit: may throw to end the call at a write.
  std::function<void()> onTimeCheck;

 private:
  FakePlatform& fake_;
};

// A sysop chat over a screen, as the screen meets one: at the first wait for a key where
// chatWhen holds, F6 comes from the sysop's keyboard; the chat draws over the screen and ends by
// clearing it, and the key reader hands the screen 18.
class ChatAtWait : public ScriptedHooks {
 public:
  ChatAtWait(FakePlatform& fake, Terminal& terminal, ScreenClearer& clearer)
      : ScriptedHooks(fake), fake_(fake), terminal_(terminal), clearer_(clearer) {}
  void IdleWait() override {
    if (!pressed_ && chatWhen && chatWhen()) {
      fake_.keyboard.PressExtended(scan::kF6);
      pressed_ = true;
    }
    ScriptedHooks::IdleWait();
  }
  int SysopFunctionKey(int code) override {
    if (code != key::kF6) return code;
    ++chats;
    terminal_.TerminalWrite("\x1b[14;1Hwhat the sysop typed");
    clearer_.ClearScreenWithHeader(true);
    return key::kCtrlR;
  }
  void Reset() {
    chats = 0;
    pressed_ = false;
  }

  std::function<bool()> chatWhen;
  int chats = 0;

 private:
  FakePlatform& fake_;
  Terminal& terminal_;
  ScreenClearer& clearer_;
  bool pressed_ = false;
};

// The window the caller shares (rows 1-23) as it looks, cell by cell, and the cursor: a blank
// shows only its background, so its foreground is left out.
struct Shot {
  std::string cells;
  std::string text;  // the rows, for a failure's message
  bool operator==(const Shot& o) const { return cells == o.cells; }
};

inline Shot Take(const LocalScreen& screen) {
  Shot shot;
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= LocalScreen::kCols; ++col) {
      const Cell cell = screen.At(col, row);
      const bool blank = cell.ch == ' ' || cell.ch == 0;
      shot.cells += static_cast<char>(cell.ch);
      shot.cells += static_cast<char>(blank ? cell.attr & 0x70 : cell.attr);
    }
    shot.text += TrimRight(screen.RowText(row)) + "\n";
  }
  shot.cells += "cursor " + std::to_string(screen.CursorCol()) + "," + std::to_string(screen.CursorRow());
  return shot;
}

// The text at row from column col (1-based); column 0 for anywhere on the row.
inline std::function<bool(const LocalScreen&)> Shows(int row, int col, std::string text) {
  return [=](const LocalScreen& s) {
    const std::string shown = s.RowText(row);
    if (col == 0) return shown.find(text) != std::string::npos;
    return shown.substr(static_cast<std::size_t>(col - 1), text.size()) == text;
  };
}

class CountingClearer : public ScreenClearer {
 public:
  explicit CountingClearer(Terminal& terminal) : terminal_(terminal) {}
  void ClearScreenWithHeader(bool) override {
    ++clears;
    terminal_.TerminalClear();
  }
  int clears = 0;

 private:
  Terminal& terminal_;
};

class AlwaysRetry : public LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    fake.link.Open(LinkOpenSettings{.port = 1});
    terminal.SetGraphics("1");
    terminal.SetEmulation(Emulation::kAnsi);
    terminal.SetHooks(&hooks);
    state.caller.userName = "Jane Caller";
    state.caller.securityLevel = "10";
    settings.sysopSecLevel = 100;
    fake.clock.SetDate(CalendarDate{1996, 12, 25});
  }

  // What the caller types, as bytes on the link (arrows as ESC [ A and so on).
  void Type(std::string_view bytes) { fake.link.CallerTypes(bytes); }
  std::string Row(int row) { return fake.screen.RowText(row); }
  std::string Sent() {
    terminal.Flush();
    return fake.link.TakeSent();
  }

  void Store(const std::vector<BbsEntry>& entries) {
    std::string out;
    for (const BbsEntry& e : entries) {
      const EntryBytes bytes = EncodeEntry(e);
      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fake.files.files[kDataFileName] = out;
  }
  std::vector<BbsEntry> StoredEntries() {
    std::vector<BbsEntry> out;
    const std::string& bytes = fake.files.files[kDataFileName];
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize)
      out.push_back(DecodeEntry(codec::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, kEntrySize)));
    return out;
  }

  FakePlatform fake;
  Platform platform = fake.platform();
  Terminal terminal{platform};
  CallState state;
  KeyReader keys{terminal, state.caller};
  ScriptedHooks hooks{fake};
  CountingClearer clearer{terminal};
  AlwaysRetry gate;
  BbsDataFile data{fake.files, state, gate};
  ProgramSettings settings;
  ScreenContext ctx{terminal, keys, clearer, data, settings, state};
};

}  // namespace brelk::screen_test
