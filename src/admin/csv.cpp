// The CSV reader's small state machine (in a cell, in quotes, just after a closing quote) and the
// writer's quoting and formula guard.
#include "admin/csv.h"

#include <algorithm>

namespace brelk::admin {

namespace {

bool PlainNumberLike(std::string_view value) {
  bool digit = false;
  for (char c : value) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '+' && c != '-' && c != ' ' && c != '(' && c != ')' && c != '.' && c != '/') {
      return false;
    }
  }
  return digit;
}

bool StartsFormula(std::string_view value) {
  if (value.empty()) return false;
  switch (value.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
      return true;
    case '+':
    case '-':
      return !PlainNumberLike(value);
    default:
      return false;
  }
}

bool NeedsGuard(std::string_view value) {
  const std::size_t first = value.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  return StartsFormula(value.substr(first));
}

// The bytes an unquoted cell ends at (or is refused at).
bool IsSpecial(char c) { return c == ',' || c == '\n' || c == '\r' || c == '"'; }

}  // namespace

std::string GuardFormula(std::string_view value) {
  return NeedsGuard(value) ? "'" + std::string(value) : std::string(value);
}

std::string UnguardFormula(std::string_view cell) {
  if (!cell.empty() && cell.front() == '\'' && NeedsGuard(cell.substr(1))) return std::string(cell.substr(1));
  return std::string(cell);
}

void AppendCsvCell(std::string& out, std::string_view value) {
  const bool guard = NeedsGuard(value);
  const bool quote = std::any_of(value.begin(), value.end(), [](char c) { return IsSpecial(c); });
  if (quote) out += '"';
  if (guard) out += '\'';
  if (!quote) {
    out += value;
    return;
  }
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvCell(std::string_view value) {
  std::string out;
  AppendCsvCell(out, value);
  return out;
}

void ForEachCsvRecord(std::string_view text, const CsvRecordFn& fn) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  enum class State { kCellStart, kUnquoted, kQuoted, kAfterQuote } state = State::kCellStart;
  std::size_t line = 1;
  std::size_t recordLine = 1;
  // The cells of the record being read; their strings keep their storage from row to row.
  std::vector<std::string> cells(1);
  std::size_t used = 0;  // cells[used] is the cell being read
  bool recordHasText = false;  // a line holding nothing at all is no record

  auto endCell = [&] {
    ++used;
    if (cells.size() <= used) cells.emplace_back();
    cells[used].clear();
  };
  auto endRecord = [&] {
    endCell();
    if (recordHasText || used > 1) fn(recordLine, std::span<std::string>(cells.data(), used));
    used = 0;
    cells[0].clear();
    recordLine = line;
    recordHasText = false;
    state = State::kCellStart;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string& cell = cells[used];
    // Runs of ordinary bytes are taken whole; only quotes, commas and line ends are looked at.
    if (state == State::kQuoted) {
      const std::size_t quote = std::min(text.find('"', i), text.size());
      const std::string_view run = text.substr(i, quote - i);
      line += static_cast<std::size_t>(std::count(run.begin(), run.end(), '\n'));
      cell += run;
      i = quote;
      if (i == text.size()) break;
      if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        state = State::kAfterQuote;
      }
      continue;
    }
    if (state == State::kUnquoted) {
      std::size_t stop = i;
      while (stop < text.size() && !IsSpecial(text[stop])) ++stop;
      cell += text.substr(i, stop - i);
      i = stop;
      if (i == text.size()) break;
    }
    const char c = text[i];
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (lineEnd) {
      if (c == '\r') ++i;
      ++line;
      endRecord();
      continue;
    }
    if (c == ',') {
      endCell();
      state = State::kCellStart;
      continue;
    }
    switch (state) {
      case State::kCellStart:
        recordHasText = true;
        if (c == '"') {
          state = State::kQuoted;
        } else {
          cell += c;
          state = State::kUnquoted;
        }
        break;
      case State::kUnquoted:
        if (c == '"') throw CsvSyntaxError(line, "a quote inside a cell that does not start with one");
        cell += c;
        break;
      case State::kAfterQuote:
        throw CsvSyntaxError(line, "text after the closing quote of a cell");
      case State::kQuoted:
        break;
    }
  }
  if (state == State::kQuoted) throw CsvSyntaxError(recordLine, "a quoted cell is never closed");
  if (state != State::kCellStart || used > 0 || recordHasText) endRecord();
}

std::vector<CsvRecord> ReadCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  ForEachCsvRecord(text, [&](std::size_t line, std::span<std::string> cells) {
    records.push_back(CsvRecord{line, std::vector<std::string>(cells.begin(), cells.end())});
  });
  return records;
}

}  // namespace brelk::admin
