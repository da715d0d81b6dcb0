// Code page 437 glyph table (IBM PC character set), its UTF-8 encoding, and the typewriter forms
// of the Unicode punctuation it lacks (General Punctuation block, U+2000-U+206F, and its kin).
#include "core/cp437.h"

#include <array>

namespace brelk::cp437 {
namespace {

// Glyphs of the control bytes 0-31 (the PC font draws them; 0 is blank).
constexpr std::array<char16_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t kGlyph127 = 0x2302;  // house

// Bytes 128-255.
constexpr std::array<char16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct NearForm {
  char32_t cp;
  std::string_view text;
};
constexpr NearForm kNearForms[] = {
    {0x00A0, " "},  // no-break space
    {0x2000, " "}, {0x2001, " "}, {0x2002, " "}, {0x2003, " "}, {0x2004, " "}, {0x2005, " "},
    {0x2006, " "}, {0x2007, " "}, {0x2008, " "}, {0x2009, " "}, {0x200A, " "},  // en quad .. hair space
    {0x202F, " "},  // narrow no-break space
    {0x205F, " "},  // medium mathematical space
    {0x3000, " "},  // ideographic space
    {0x2010, "-"}, {0x2011, "-"},  // hyphen, non-breaking hyphen
    {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"},  // figure, en, em dash, horizontal bar
    {0x2212, "-"},  // minus sign
    {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"},  // curly, low and reversed single quotes
    {0x2032, "'"},  // prime
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""},  // their double forms
    {0x2033, "\""},  // double prime
    {0x2039, "<"}, {0x203A, ">"},  // single angle quotes (CP437 has the double ones, 174 and 175)
    {0x2026, "..."},  // horizontal ellipsis
};

}  // namespace

char32_t ToUnicode(std::uint8_t b) {
  if (b < 32) return kControlGlyphs[b];
  if (b == 127) return kGlyph127;
  if (b > 127) return kHighGlyphs[b - 128];
  return b;
}

std::optional<std::uint8_t> FromUnicode(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<std::uint8_t>(cp);
  for (std::size_t i = 0; i < kHighGlyphs.size(); ++i)
    if (kHighGlyphs[i] == cp) return static_cast<std::uint8_t>(128 + i);
  return std::nullopt;
}

Spelling SpellingOf(char32_t cp) {
  Spelling s;
  for (const NearForm& f : kNearForms) {
    if (f.cp != cp) continue;
    for (const char c : f.text) s.bytes[s.length++] = c;
    return s;
  }
  if (const std::optional<std::uint8_t> b = FromUnicode(cp)) {
    s.bytes[0] = static_cast<char>(*b);
    s.length = 1;
  }
  return s;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string ToUtf8(std::string_view bytes, bool keepControls) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (keepControls && (b < 32 || b == 127))
      out += c;
    else
      AppendUtf8(out, ToUnicode(b));
  }
  return out;
}

}  // namespace brelk::cp437
