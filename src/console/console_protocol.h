// The wire format between a running door and the sysop console attached to it (`brelk <N>/W`)
// over the node's Unix socket: numbered message types in frames of type, length and payload.
// The door sends ready-drawn screens; the console sends keys. Both sides parse strictly, since
// the door must treat what arrives on its socket as it treats the caller's input.
//
// A frame is 1 byte of type, 2 bytes of payload length (little-endian), then the payload:
//
// | type | name    | from    | payload                                                        |
// |------|---------|---------|----------------------------------------------------------------|
// | 1    | Hello   | console | 1 byte: protocol version                                       |
// | 2    | Key     | console | ascii, scan, alt (0 or 1): one PC key as the keyboard reads it |
// | 3    | Welcome | door    | 1 byte: protocol version; the console is attached              |
// | 4    | Screen  | door    | cursor column (1-80), row (1-25), visible (0/1), then 2000     |
// |      |         |         | cells of character and attribute, row by row                   |
// | 5    | Refused | door    | 1-200 bytes of printable ASCII: why the console was refused    |
// | 6    | End     | door    | empty: the call has ended                                      |
//
// Anything else, a wrong length, a value out of range, or a message from the wrong side, is a
// protocol error: the decoder stops for good, and the connection is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/local_screen.h"
#include "platform/local_keyboard.h"

namespace brelk::console_protocol {

inline constexpr std::uint8_t kVersion = 1;

enum class Type : std::uint8_t { kHello = 1, kKey = 2, kWelcome = 3, kScreen = 4, kRefused = 5, kEnd = 6 };

inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::size_t kScreenCells = LocalScreen::kCols * LocalScreen::kRows;
inline constexpr std::size_t kScreenPayload = 3 + 2 * kScreenCells;
inline constexpr std::size_t kMaxReason = 200;

struct Message {
  Type type = Type::kEnd;
  std::uint8_t version = 0;  // Hello, Welcome
  LocalKey key;              // Key (attached is never sent)
  std::string payload;       // Screen: the raw payload, for ApplyScreen; Refused: the reason
};

std::string EncodeHello();
std::string EncodeWelcome();
// Keys the format cannot carry (an Alt key with no PC scan code, a key with neither byte) give "".
std::string EncodeKey(const LocalKey& key);
std::string EncodeScreen(const LocalScreen& screen);
// The reason is cut to 200 bytes; bytes outside printable ASCII become "?".
std::string EncodeRefused(std::string_view reason);
std::string EncodeEnd();

// True when the key can be sent (EncodeKey gives a frame).
bool Sendable(const LocalKey& key);

// Draws a decoded Screen message into screen: every cell and the cursor.
void ApplyScreen(const Message& message, LocalScreen& screen);

// Frames in, messages out, for one direction. Bytes may come in any pieces.
class Decoder {
 public:
  enum class From { kConsole, kDoor };
  explicit Decoder(From from) : from_(from) {}

  void Feed(std::string_view bytes);
  // The next whole message; nothing when more bytes are needed or after an error.
  std::optional<Message> Next();
  bool Failed() const { return failed_; }

 private:
  bool Valid(Type type, std::string_view payload) const;

  From from_;
  std::string buffer_;
  std::size_t head_ = 0;
  bool failed_ = false;
};

}  // namespace brelk::console_protocol
