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

// A stored text and the cell the export writes for it. Apostrophes before a formula character
// get one more; an apostrophe before anything else is left as it is, so the cells earlier
// exports wrote still read back as the texts they were written from.
struct GuardCase {
  std::string value;
  std::string cell;
};
const std::vector<GuardCase> kGuardCases{
    {"=SUM(A1)", "'=SUM(A1)"},
    {"=1", "'=1"},
    {"@cmd", "'@cmd"},
    {"+HYPERLINK(1)", "'+HYPERLINK(1)"},
    {"+", "'+"},
    {"-2+cmd|x", "'-2+cmd|x"},
    {"\tx", "'\tx"},
    {"'=1+1", "''=1+1"},  // a value already starting with the guard keeps it
    {"''=x", "'''=x"},
    {"'@a", "''@a"},
    {"+1-212-555-0187", "+1-212-555-0187"},  // phone numbers and signed numbers stay
    {"-5", "-5"},
    {"'-5", "'-5"},
    {"(212) 555/0187", "(212) 555/0187"},
    {"'plain", "'plain"},
    {"'", "'"},
    {"''", "''"},
    {"Night Owl", "Night Owl"},
    {"", ""},
};

TEST(CsvTest, FormulaGuardComesOffAgain) {
  for (const GuardCase& c : kGuardCases) {
    EXPECT_EQ(GuardFormula(c.value), c.cell) << c.value;
    EXPECT_EQ(UnguardFormula(c.cell), c.value) << c.value;
  }
  EXPECT_EQ(CsvCell("=A1,\"q\""), "\"'=A1,\"\"q\"\"\"");
  EXPECT_EQ(CsvCell("plain"), "plain");
}

// Through the writer and the reader: each text alone, and again with a comma and a quote after
// it so the cell is quoted and the guard sits inside the quotes.
TEST(CsvTest, EveryTextSurvivesWritingAndReading) {
  std::string file;
  std::vector<std::string> texts;
  for (const GuardCase& c : kGuardCases) {
    for (const std::string& text : {c.value, c.value + ", \"q\""}) {
      AppendCsvCell(file, text);
      file += ",end\r\n";
      texts.push_back(text);
    }
  }
  const std::vector<CsvRecord> records = ReadCsv(file);
  ASSERT_EQ(records.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(records[i].cells.size(), 2u) << texts[i];
    EXPECT_EQ(UnguardFormula(records[i].cells[0]), texts[i]);
  }
}

}  // namespace
}  // namespace brelk::admin
