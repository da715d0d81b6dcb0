// The conversions at the edge of the exports: UTF-8 into CP437 (refusing what is not UTF-8 or has
// no CP437 byte), CP437 out as UTF-8, ISO dates both ways, impossible days refused, and the names
// of check outcomes.
#include "admin/entry_columns.h"

#include <gtest/gtest.h>

namespace brelk::admin {
namespace {

TEST(EntryColumnsTest, Utf8IntoCp437) {
  struct Case {
    std::string utf8;
    bool ok;
    std::string cp437;
  };
  const std::vector<Case> cases{
      {"Night Owl", true, "Night Owl"},
      {"Caf\xC3\xA9 M\xC3\xBCnchen", true, "Caf\x82 M\x81nchen"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", true, "\xC9\xCD\xBB"},  // box corners
      {"\xE5\x90\x8D", false, ""},                                       // no CP437 byte
      {"a\nb", false, ""},                                               // a control character
      {"\xC0\xAF", false, ""},                                           // overlong "/"
      {"\xED\xA0\x80", false, ""},                                       // a surrogate
      {"\xC3", false, ""},                                               // cut short
      {"\xFF", false, ""},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    std::string out = "left over";
    EXPECT_EQ(ImportTextInto(out, c.utf8), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(out, c.cp437);
      EXPECT_EQ(ExportText(out), c.utf8);
    }
  }
  // Stored padding and zero bytes go; a control byte shows as its PC glyph.
  EXPECT_EQ(ExportText(std::string("\0 Owl \x01\0  ", 10)), "Owl \xE2\x98\xBA");
}

TEST(EntryColumnsTest, IsoDates) {
  EXPECT_EQ(IsoDate(35431), "1997-01-01");
  EXPECT_EQ(IsoDate(0), "1899-12-30");
  EXPECT_EQ(DayFromIsoDate("1996-12-31"), 35430);
  EXPECT_EQ(DayFromIsoDate("2024-02-29"), DayFromIsoDate("2024-03-01").value() - 1);
  for (const char* bad : {"2023-02-29", "2023-13-01", "2023-2-01", "2023/02/01", "20230201", "", "abcd-ef-gh"})
    EXPECT_FALSE(DayFromIsoDate(bad).has_value()) << bad;
}

TEST(EntryColumnsTest, CheckOutcomesByName) {
  for (CheckOutcome o : {CheckOutcome::kNone, CheckOutcome::kAnswered, CheckOutcome::kSilent, CheckOutcome::kRefused,
                         CheckOutcome::kTimedOut, CheckOutcome::kNoSuchHost, CheckOutcome::kUnreachable,
                         CheckOutcome::kLookupFailed})
    EXPECT_EQ(OutcomeFromName(OutcomeName(o)), o);
  EXPECT_EQ(OutcomeName(CheckOutcome::kTimedOut), "timed_out");
  EXPECT_EQ(OutcomeName(CheckOutcome::kNone), "");
  EXPECT_EQ(OutcomeFromName("Answered"), std::nullopt);  // as the export writes them only
}

}  // namespace
}  // namespace brelk::admin
