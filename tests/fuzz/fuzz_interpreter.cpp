// Fuzzes the local ANSI interpreter: any bytes stay inside the 80 x 23 window, leave the status
// rows alone, and draw the same screen whether they come in one write or two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/local_screen.h"
#include "terminal/ansi_interpreter.h"

namespace {

constexpr std::uint8_t kStatusAttr = 0x70;

void MarkStatusRows(brelk::LocalScreen& screen) {
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) screen.Put(col, row, 'S', kStatusAttr);
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks where the second write starts.
  const std::size_t split = data[0] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t at = split < bytes.size() ? split : bytes.size();

  brelk::LocalScreen whole, parts;
  MarkStatusRows(whole);
  MarkStatusRows(parts);
  brelk::AnsiInterpreter a(whole), b(parts);
  a.Reset();
  b.Reset();
  a.Feed(bytes);
  b.Feed(bytes.substr(0, at));
  b.Feed(bytes.substr(at));

  using brelk::AnsiInterpreter;
  Check(a.Column() >= AnsiInterpreter::kLeft && a.Column() <= AnsiInterpreter::kRight);
  Check(a.Row() >= AnsiInterpreter::kTop && a.Row() <= AnsiInterpreter::kBottom);
  Check(whole.CursorCol() == a.Column() && whole.CursorRow() == a.Row());
  Check(a.Column() == b.Column() && a.Row() == b.Row() && a.Attribute() == b.Attribute());
  Check(a.Attribute() <= 0xFF);
  for (int row = 1; row <= brelk::LocalScreen::kRows; ++row)
    for (int col = 1; col <= brelk::LocalScreen::kCols; ++col) {
      Check(whole.At(col, row) == parts.At(col, row));
      if (row >= 24) Check(whole.At(col, row) == (brelk::Cell{'S', kStatusAttr}));
    }
  return 0;
}
