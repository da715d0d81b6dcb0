// A sysop chat over the lookup, its offers and answers, the kill question and the entry form:
// when it ends the screen is drawn again whole and the flow goes on as though there had been no
// chat, with what was typed kept. Each case types the same keys twice, the second time with the
// chat at its prompt, and compares the screens the two end on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen_fixture.h"
#include "screens/entry_editing.h"

namespace brelk::screen_test {
namespace {

BbsEntry Owned(std::int16_t id, std::string name, std::string phone, std::string owner) {
  BbsEntry e;
  ClearEntry(e, owner);
  e.entryId = id;
  e.bbsName = std::move(name);
  e.location = "Here";
  e.sysop = "Sys";
  e.software = "Soft";
  e.node1Phone = std::move(phone);
  e.maxBaud = 2400;
  return e;
}

class EditingRedrawAfterChatTest : public ScreenTest {
 protected:
  EditingRedrawAfterChatTest() { terminal.SetHooks(&chat); }

  // The screen a flow ends on (where it waits with no key left, or where it returned), from a
  // blank screen with nothing typed ahead; exhausted tells which.
  Shot EndOf(void (EntryEditing::*flow)(), const std::string& typed, bool& exhausted) {
    fake.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
    fake.link.fromCaller.clear();
    Type(typed);
    EntryEditing flows{ctx};
    exhausted = false;
    try {
      (flows.*flow)();
    } catch (const InputExhausted&) {
      exhausted = true;
    }
    return Take(fake.screen);
  }

  ChatAtWait chat{fake, terminal, clearer};
};

TEST_F(EditingRedrawAfterChatTest, EachScreenComesBackWholeAndTheFlowGoesOn) {
  struct Case {
    const char* what;
    void (EntryEditing::*flow)();
    std::string keys;
    std::function<bool(const LocalScreen&)> chatWhen;
  };
  const Case cases[] = {
      {"lookup prompt, part typed", &EntryEditing::EditFoundEntry, "Alpha Two\r", Shows(5, 31, "Alp ")},
      {"the first offer", &EntryEditing::EditFoundEntry, "Alpha\ry", Shows(7, 0, "Alpha One")},
      {"refusal at its pause", &EntryEditing::EditFoundEntry, "Other\ry", Shows(23, 0, "Press [ENTER]")},
      {"kill question", &EntryEditing::KillEntry, "Alpha One\ryn", Shows(15, 0, "Are You SURE")},
      {"entry form, name part typed", &EntryEditing::AddNewEntry, "New", Shows(6, 15, "Ne ")},
      {"save question", &EntryEditing::AddNewEntry, "New\rThere\rSysop\rSoft\r555\r\r\r9600\x1a",
       Shows(21, 0, "Save This Entry (Y/N)?")},
  };
  Store({Owned(1, "Alpha One", "1", "Jane Caller"), Owned(2, "Alpha Two", "2", "Jane Caller"),
         Owned(3, "Other Board", "3", "Some Body")});
  const std::string stored = fake.files.files[kDataFileName];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chat.chatWhen = nullptr;
    chat.Reset();
    bool plainExhausted = false, chattedExhausted = false;
    const Shot plain = EndOf(c.flow, c.keys, plainExhausted);
    chat.Reset();
    chat.chatWhen = [&] { return c.chatWhen(fake.screen); };
    const Shot chatted = EndOf(c.flow, c.keys, chattedExhausted);
    ASSERT_EQ(chat.chats, 1) << "the chat never opened:\n" << plain.text;
    EXPECT_EQ(chattedExhausted, plainExhausted);
    EXPECT_TRUE(fake.link.fromCaller.empty()) << "keys were left unread";
    EXPECT_TRUE(chatted == plain) << "without the chat:\n" << plain.text << "after the chat:\n" << chatted.text;
    EXPECT_EQ(fake.files.files[kDataFileName], stored) << "nothing was saved or deleted";
  }
}

}  // namespace
}  // namespace brelk::screen_test
