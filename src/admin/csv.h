// CSV as RFC 4180 writes it, for the sysop's spreadsheets: a reader that takes quoted cells
// across lines and CR LF or LF line ends and names the line of every record, and the writer's
// quoting, with the guard that keeps a cell from being taken as a spreadsheet formula.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::admin {

struct CsvRecord {
  std::size_t line = 0;  // the line the record starts on, counted from 1
  std::vector<std::string> cells;
};

class CsvSyntaxError : public std::runtime_error {
 public:
  CsvSyntaxError(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// Every record of text, a UTF-8 byte-order mark at the start skipped and wholly empty lines left
// out. A quote inside an unquoted cell, text after a closing quote or a quote left open is a
// CsvSyntaxError naming its line.
std::vector<CsvRecord> ReadCsv(std::string_view text);
// The same, one record at a time: fn(line, cells) with cells valid only during the call, so a
// big file is read without a string per cell held to the end.
using CsvRecordFn = std::function<void(std::size_t line, std::span<std::string> cells)>;
void ForEachCsvRecord(std::string_view text, const CsvRecordFn& fn);

// A cell as RFC 4180 writes it: quoted, inner quotes doubled, when it holds a comma, a quote or
// a line end. Formula guard first: see GuardFormula.
std::string CsvCell(std::string_view value);
void AppendCsvCell(std::string& out, std::string_view value);

// Spreadsheets run a cell that starts with "=", "+", "-", "@", a tab or a CR as a formula. Such a
// cell gets one leading apostrophe, which spreadsheets show as "text" and UnguardFormula takes
// away again; a cell already starting with apostrophes before such a character gets one more, so
// every value comes back as it was. A number such as +1-212-555-0187 or -5 is left alone: signs,
// digits, blanks and ( ) . / are not a formula that can call anything.
std::string GuardFormula(std::string_view value);
std::string UnguardFormula(std::string_view cell);

}  // namespace brelk::admin
