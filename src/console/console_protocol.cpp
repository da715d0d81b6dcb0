// Encoding and strict decoding of the attached console's frames. The decoder never holds more
// than one frame's worth of bytes beyond what it has handed out: the longest frame is a Screen.
#include "console/console_protocol.h"

namespace brelk::console_protocol {

namespace {

std::string Frame(Type type, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  out += static_cast<char>(type);
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out.append(payload);
  return out;
}

std::uint8_t Byte(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

bool Printable(std::uint8_t b) { return b >= 32 && b < 127; }

}  // namespace

std::string EncodeHello() { return Frame(Type::kHello, std::string(1, static_cast<char>(kVersion))); }
std::string EncodeWelcome() { return Frame(Type::kWelcome, std::string(1, static_cast<char>(kVersion))); }
std::string EncodeEnd() { return Frame(Type::kEnd, {}); }

bool Sendable(const LocalKey& key) {
  if (key.alt) return key.ascii == 0 && key.scan != 0;
  return key.ascii != 0 || key.scan != 0;
}

std::string EncodeKey(const LocalKey& key) {
  if (!Sendable(key)) return {};
  const char payload[3] = {static_cast<char>(key.ascii), static_cast<char>(key.scan), static_cast<char>(key.alt ? 1 : 0)};
  return Frame(Type::kKey, std::string_view(payload, 3));
}

std::string EncodeScreen(const LocalScreen& screen) {
  std::string payload;
  payload.reserve(kScreenPayload);
  payload += static_cast<char>(screen.CursorCol());
  payload += static_cast<char>(screen.CursorRow());
  payload += static_cast<char>(screen.CursorVisible() ? 1 : 0);
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    for (int col = 1; col <= LocalScreen::kCols; ++col) {
      const Cell cell = screen.At(col, row);
      payload += static_cast<char>(cell.ch);
      payload += static_cast<char>(cell.attr);
    }
  }
  return Frame(Type::kScreen, payload);
}

std::string EncodeRefused(std::string_view reason) {
  std::string text(reason.substr(0, kMaxReason));
  if (text.empty()) text = "refused";
  for (char& c : text)
    if (!Printable(static_cast<std::uint8_t>(c))) c = '?';
  return Frame(Type::kRefused, text);
}

void ApplyScreen(const Message& message, LocalScreen& screen) {
  const std::string_view p = message.payload;
  if (message.type != Type::kScreen || p.size() != kScreenPayload) return;
  std::size_t i = 3;
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    for (int col = 1; col <= LocalScreen::kCols; ++col, i += 2) screen.Put(col, row, Byte(p, i), Byte(p, i + 1));
  }
  screen.SetCursor(Byte(p, 0), Byte(p, 1));
  screen.SetCursorVisible(Byte(p, 2) == 1);
}

void Decoder::Feed(std::string_view bytes) {
  if (failed_) return;
  // Drop what has been handed out before growing the buffer.
  if (head_ > 0) {
    buffer_.erase(0, head_);
    head_ = 0;
  }
  buffer_.append(bytes);
}

bool Decoder::Valid(Type type, std::string_view p) const {
  const bool fromConsole = from_ == From::kConsole;
  switch (type) {
    case Type::kHello:
      return fromConsole && p.size() == 1;
    case Type::kKey: {
      if (!fromConsole || p.size() != 3 || Byte(p, 2) > 1) return false;
      return Sendable(LocalKey{Byte(p, 0), Byte(p, 1), Byte(p, 2) == 1});
    }
    case Type::kWelcome:
      return !fromConsole && p.size() == 1;
    case Type::kScreen:
      return !fromConsole && p.size() == kScreenPayload && Byte(p, 0) >= 1 && Byte(p, 0) <= LocalScreen::kCols &&
             Byte(p, 1) >= 1 && Byte(p, 1) <= LocalScreen::kRows && Byte(p, 2) <= 1;
    case Type::kRefused:
      if (fromConsole || p.empty() || p.size() > kMaxReason) return false;
      for (char c : p)
        if (!Printable(static_cast<std::uint8_t>(c))) return false;
      return true;
    case Type::kEnd:
      return !fromConsole && p.empty();
  }
  return false;
}

std::optional<Message> Decoder::Next() {
  if (failed_) return std::nullopt;
  const std::string_view rest = std::string_view(buffer_).substr(head_);
  if (rest.empty()) return std::nullopt;
  const std::uint8_t typeByte = Byte(rest, 0);
  if (typeByte < static_cast<std::uint8_t>(Type::kHello) || typeByte > static_cast<std::uint8_t>(Type::kEnd)) {
    failed_ = true;  // known at the first byte: no need to wait for a length
    return std::nullopt;
  }
  if (rest.size() < kHeaderSize) return std::nullopt;
  const std::size_t length = Byte(rest, 1) | static_cast<std::size_t>(Byte(rest, 2)) << 8;
  const Type type = static_cast<Type>(typeByte);
  // A length no message of this type has fails now, before its bytes are waited for or held.
  const std::size_t longest = type == Type::kScreen ? kScreenPayload : type == Type::kRefused ? kMaxReason : 3;
  if (length > longest) {
    failed_ = true;
    return std::nullopt;
  }
  if (rest.size() < kHeaderSize + length) return std::nullopt;
  const std::string_view payload = rest.substr(kHeaderSize, length);
  if (!Valid(type, payload)) {
    failed_ = true;
    return std::nullopt;
  }
  head_ += kHeaderSize + length;
  Message m;
  m.type = type;
  switch (type) {
    case Type::kHello:
    case Type::kWelcome:
      m.version = Byte(payload, 0);
      break;
    case Type::kKey:
      m.key = LocalKey{Byte(payload, 0), Byte(payload, 1), Byte(payload, 2) == 1};
      break;
    case Type::kScreen:
    case Type::kRefused:
      m.payload.assign(payload);
      break;
    case Type::kEnd:
      break;
  }
  return m;
}

}  // namespace brelk::console_protocol
