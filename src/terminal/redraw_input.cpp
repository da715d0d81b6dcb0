// The redraw loops around the key reader and the field editor.
#include "terminal/redraw_input.h"

namespace brelk {

int GetKeyRedrawing(KeyReader& keys, KeyCase keyCase, const ScreenRedraw& redraw) {
  for (;;) {
    const int k = keys.GetKey(keyCase);
    if (k != key::kCtrlR) return k;
    redraw();
  }
}

int GetKeyAtPromptRedrawing(KeyReader& keys, KeyCase keyCase, const std::function<void()>& prompt,
                            const ScreenRedraw& under) {
  prompt();
  return GetKeyRedrawing(keys, keyCase, [&] {
    under();
    prompt();
  });
}

std::string EditFieldRedrawing(KeyReader& keys, std::string_view label, std::string& value, int maxLen, Pos at,
                               PcColour fg, FieldExit& exit, const ScreenRedraw& redraw) {
  for (;;) {
    keys.EditField(label, value, maxLen, at, fg, exit);
    if (exit != FieldExit::kCtrlR) return value;
    redraw();
  }
}

}  // namespace brelk
