// Fuzzes the caller's input as a UTF-8 call reads it (cursor reports expected, UTF-8 read back
// to CP437): the same bytes in any pieces give the same input and reports, no character gives
// more bytes than it took (the ellipsis's three dots as many as its UTF-8 form), and a byte above
// 127 comes only from its glyph's own UTF-8 form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp437.h"
#include "platform/fake/fake_platform.h"
#include "terminal/caller_charset.h"

namespace {

struct Read {
  std::string input;
  std::vector<brelk::Pos> reports;
};

Read ReadInPieces(std::string_view bytes, std::size_t step) {
  brelk::FakeLink link;
  link.Open(brelk::LinkOpenSettings{.port = 1});
  brelk::FakeClock clock;  // never advances: a start held at the end stays held
  brelk::CharsetLink charset(link, clock);
  charset.SetUtf8Input(true);
  charset.ExpectCursorReports(2);
  Read out;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    link.CallerTypes(bytes.substr(at, step));
    while (charset.ByteReceived()) out.input += static_cast<char>(charset.ReadByte());
  }
  out.reports = charset.CursorReports();
  return out;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 7 + 1;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  const Read whole = ReadInPieces(in, in.size() + 1);
  const Read pieces = ReadInPieces(in, step);
  Check(whole.input == pieces.input && whole.reports == pieces.reports);
  Check(whole.input.size() <= in.size() && whole.reports.size() <= 2);
  for (const char c : whole.input) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) continue;
    std::string form;
    brelk::cp437::AppendUtf8(form, brelk::cp437::ToUnicode(b));
    Check(in.find(form) != std::string_view::npos);
  }
  return 0;
}
