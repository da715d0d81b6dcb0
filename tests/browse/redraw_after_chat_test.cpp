// A sysop chat over each browsing screen: when it ends the screen is drawn again whole and the
// flow goes on as though there had been no chat, with what was typed into a prompt kept. Each
// case types the same keys twice, the second time with the chat at its prompt, and compares the
// screens the two end on.
#include <functional>
#include <string>

#include "browse/condensed_listing.h"
#include "browse/entry_viewer.h"
#include "browse/text_search.h"
#include "browse_fixture.h"

namespace brelk::browse_test {
namespace {

using screen_test::Shows;
using screen_test::Shot;
using screen_test::Take;

class RedrawAfterChatTest : public BrowseTest {
 protected:
  RedrawAfterChatTest() { terminal.SetHooks(&chat); }

  // The screen a flow ends on (where it waits with no key left, or where it returned), from a
  // blank screen with nothing typed ahead.
  Shot EndOf(void (*screen)(ScreenContext&), const std::string& typed) {
    fake.screen.ClearWindow(1, 1, LocalScreen::kCols, LocalScreen::kRows, 7);
    fake.link.fromCaller.clear();
    Run(screen, typed);
    return Take(fake.screen);
  }

  screen_test::ChatAtWait chat{fake, terminal, clearer};
};

TEST_F(RedrawAfterChatTest, EachScreenComesBackWholeAndTheFlowGoesOn) {
  struct Case {
    const char* what;
    void (*screen)(ScreenContext&);
    std::string keys;
    std::function<bool(const LocalScreen&)> chatWhen;
  };
  // Record r holds "BBS (21 - r)"; name order shows BBS 01 first.
  const Case cases[] = {
      {"viewer, second entry", ViewEntries, "\rn", Shows(6, 59, "2/20")},
      {"viewer's jump prompt, one digit typed", ViewEntries, "\rj12\r", Shows(21, 0, "(1-20) :1 ")},
      {"listing, second page", CondensedListing, "\rn", Shows(3, 6, "BBS 05")},
      {"listing's zoom prompt, one digit typed", CondensedListing, "\rz12\r", Shows(22, 34, "1 ")},
      {"listing's zoomed entry at its pause", CondensedListing, "\rz3\r", Shows(23, 0, "Press [ENTER]")},
      {"search prompt, part typed", TextSearch, "BBS 01\r", Shows(2, 39, "BBS ")},
      {"search's page-full prompt", TextSearch, "BBS\re", Shows(23, 0, "(V)iew Entry, (N)ext Page")},
      {"search's end-of-list prompt", TextSearch, "BBS 01\r", Shows(23, 0, "(V)iew Entry in Detail")},
      {"search's view prompt, one digit typed", TextSearch, "BBS 01\rv12\r", Shows(23, 34, "1 ")},
  };
  StoreIndexed(Numbered(20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chat.chatWhen = nullptr;
    chat.Reset();
    const Shot plain = EndOf(c.screen, c.keys);
    const bool plainExhausted = exhausted;
    chat.Reset();
    chat.chatWhen = [&] { return c.chatWhen(fake.screen); };
    const Shot chatted = EndOf(c.screen, c.keys);
    ASSERT_EQ(chat.chats, 1) << "the chat never opened:\n" << plain.text;
    EXPECT_EQ(exhausted, plainExhausted);
    EXPECT_TRUE(fake.link.fromCaller.empty()) << "keys were left unread";
    EXPECT_TRUE(chatted == plain) << "without the chat:\n" << plain.text << "after the chat:\n" << chatted.text;
  }
}

}  // namespace
}  // namespace brelk::browse_test
