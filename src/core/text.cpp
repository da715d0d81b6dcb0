// The stored-text helpers: how every reader of a fixed-width text field cleans it, how a screen
// shows it, and the letter case rules: a to z only, and the searches' wider one.
#include "core/text.h"

namespace brelk {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string UpperForSearch(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperForSearch(c);
  return out;
}

std::string CleanField(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0') c = ' ';
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string NameCase(std::string_view name) {
  std::string out = LowerAscii(name);
  if (out.empty()) return out;
  out[0] = UpperAscii(out[0]);
  // Positions counted from 1 as the name's own text does: a separator in the first place
  // capitalises the second too ("'anna" gives "'Anna").
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    const char c = out[i];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') out[i + 1] = UpperAscii(out[i + 1]);
  }
  return out;
}

std::string FieldText(std::string_view stored) {
  std::string text(stored);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return TrimRight(text);
}

std::string ShownText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ShownByte(c);
  return out;
}

std::string TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

}  // namespace brelk
