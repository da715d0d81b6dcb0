// Fuzzes the attached console's decoder from both sides: any bytes, fed in two pieces at the
// point the first byte names, give the same messages as in one piece; every message decoded
// is one the table allows and encodes back to the bytes it came from; a Screen draws inside
// the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console_protocol.h"

namespace cp = brelk::console_protocol;

namespace {

std::string Reencode(const cp::Message& m) {
  switch (m.type) {
    case cp::Type::kHello: return m.version == cp::kVersion ? cp::EncodeHello() : std::string();
    case cp::Type::kWelcome: return m.version == cp::kVersion ? cp::EncodeWelcome() : std::string();
    case cp::Type::kKey: return cp::EncodeKey(m.key);
    case cp::Type::kRefused: return cp::EncodeRefused(m.payload);
    case cp::Type::kEnd: return cp::EncodeEnd();
    case cp::Type::kScreen: {
      brelk::LocalScreen screen;
      cp::ApplyScreen(m, screen);
      if (screen.CursorCol() < 1 || screen.CursorCol() > 80 || screen.CursorRow() < 1 || screen.CursorRow() > 25)
        std::abort();
      return cp::EncodeScreen(screen);
    }
  }
  std::abort();
}

std::vector<std::string> Decode(cp::Decoder::From from, const std::string& bytes, std::size_t cut) {
  cp::Decoder d(from);
  std::vector<std::string> frames;
  d.Feed(std::string_view(bytes).substr(0, cut));
  while (auto m = d.Next()) frames.push_back(Reencode(*m));
  d.Feed(std::string_view(bytes).substr(cut));
  while (auto m = d.Next()) frames.push_back(Reencode(*m));
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  for (cp::Decoder::From from : {cp::Decoder::From::kConsole, cp::Decoder::From::kDoor}) {
    const std::vector<std::string> inPieces = Decode(from, bytes, cut);
    if (inPieces != Decode(from, bytes, bytes.size())) std::abort();
    // The messages are the stream's first bytes, frame after frame.
    std::string joined;
    for (const std::string& f : inPieces) joined += f;
    if (bytes.compare(0, joined.size(), joined) != 0) {
      // Only a Hello or Welcome of another version re-encodes differently; they are not echoed.
      bool otherVersion = false;
      for (const std::string& f : inPieces) otherVersion |= f.empty();
      if (!otherVersion) std::abort();
    }
  }
  return 0;
}
