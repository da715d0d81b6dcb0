// The CSV reader against RFC 4180's cases (quotes, doubled quotes, line ends inside quotes, CR LF
// and LF) with the line each record starts on, its syntax errors, and the formula guard.
#include "admin/csv.h"

#include <gtest/gtest.h>

namespace brelk::admin {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows CellsOf(const std::vector<CsvRecord>& records) {
  Rows out;
  for (const CsvRecord& r : records) out.push_back(r.cells);
  return out;
}

TEST(CsvTest, ReadsRecordsAndTheirLines) {
  struct Case {
    std::string text;
    Rows rows;
    std::vector<std::size_t> lines;
  };
  const std::vector<Case> cases{
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"\xEF\xBB\xBFname\n", {{"name"}}, {1}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}, {1}},
      {"\"two\nlines\",z\nnext,row\n", {{"two\nlines", "z"}, {"next", "row"}}, {1, 3}},
      {"a,\n,\n\n\"\"\n", {{"a", ""}, {"", ""}, {""}}, {1, 2, 4}},  // the empty line is no record
      {"a,b,\n", {{"a", "b", ""}}, {1}},
      {"lone\rcr\n", {{"lone\rcr"}}, {1}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<CsvRecord> records = ReadCsv(c.text);
    EXPECT_EQ(CellsOf(records), c.rows) << c.text;
    std::vector<std::size_t> lines;
    for (const CsvRecord& r : records) lines.push_back(r.line);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(CsvTest, SyntaxErrorsNameTheirLine) {
  struct Case {
    std::string text;
    std::size_t line;
  };
  for (const Case& c : {Case{"a\nb\"c\n", 2}, Case{"a\n\"b\"c\n", 2}, Case{"a\nb\n\"open\nstill open", 3}}) {
    try {
      ReadCsv(c.text);
      ADD_FAILURE() << c.text;
    } catch (const CsvSyntaxError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
    }
  }
}

TEST(CsvTest, FormulaGuardComesOffAgain) {
  struct Case {
    std::string value;
    std::string cell;
  };
  const std::vector<Case> cases{
      {"=SUM(A1)", "'=SUM(A1)"},
      {"@cmd", "'@cmd"},
      {"+HYPERLINK(1)", "'+HYPERLINK(1)"},
      {"-2+cmd|x", "'-2+cmd|x"},
      {"\tx", "'\tx"},
      {"'=x", "''=x"},            // a value already starting with the guard keeps it
      {"+1-212-555-0187", "+1-212-555-0187"},  // phone numbers and signed numbers stay
      {"-5", "-5"},
      {"(212) 555/0187", "(212) 555/0187"},
      {"'plain", "'plain"},
      {"Night Owl", "Night Owl"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuardFormula(c.value), c.cell) << c.value;
    EXPECT_EQ(UnguardFormula(GuardFormula(c.value)), c.value) << c.value;
  }
  EXPECT_EQ(CsvCell("=A1,\"q\""), "\"'=A1,\"\"q\"\"\"");
  EXPECT_EQ(CsvCell("plain"), "plain");
}

}  // namespace
}  // namespace brelk::admin
