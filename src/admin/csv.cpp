// The CSV reader's small state machine (in a cell, in quotes, just after a closing quote) and the
// writer's quoting and formula guard.
#include "admin/csv.h"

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

}  // namespace

std::string GuardFormula(std::string_view value) {
  return NeedsGuard(value) ? "'" + std::string(value) : std::string(value);
}

std::string UnguardFormula(std::string_view cell) {
  if (!cell.empty() && cell.front() == '\'' && NeedsGuard(cell.substr(1))) return std::string(cell.substr(1));
  return std::string(cell);
}

std::string CsvCell(std::string_view value) {
  const std::string guarded = GuardFormula(value);
  if (guarded.find_first_of(",\"\r\n") == std::string::npos) return guarded;
  std::string out = "\"";
  for (char c : guarded) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<CsvRecord> ReadCsv(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRecord> records;
  enum class State { kCellStart, kUnquoted, kQuoted, kAfterQuote } state = State::kCellStart;
  std::size_t line = 1;
  CsvRecord record{1, {}};
  std::string cell;
  bool recordHasText = false;  // a line holding nothing at all is no record

  auto endCell = [&] {
    record.cells.push_back(std::move(cell));
    cell.clear();
  };
  auto endRecord = [&] {
    endCell();
    if (recordHasText || record.cells.size() > 1) records.push_back(std::move(record));
    record = CsvRecord{line, {}};
    recordHasText = false;
    state = State::kCellStart;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (state == State::kQuoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          state = State::kAfterQuote;
        }
      } else {
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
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
  if (state == State::kQuoted) throw CsvSyntaxError(record.line, "a quoted cell is never closed");
  if (state != State::kCellStart || !record.cells.empty() || recordHasText) endRecord();
  return records;
}

}  // namespace brelk::admin
