// Input at a screen that draws itself again whole on key 18: a Ctrl-R from either side, and what
// the key reader hands back after a sysop chat has drawn over the screen. The read goes on after
// the redraw, with whatever was typed into a field kept.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "terminal/key_reader.h"

namespace brelk {

// Draws a screen again whole, from a cleared screen up to the prompt it waits at. A field being
// edited is left out: the field editor draws it again itself.
using ScreenRedraw = std::function<void()>;

// GetKey, where each 18 draws the screen again and the key is read once more: 18 is never an
// answer.
int GetKeyRedrawing(KeyReader& keys, KeyCase keyCase, const ScreenRedraw& redraw);
// The prompt drawn, then GetKeyRedrawing, where a redraw draws what is under the prompt (the
// screen without it) and the prompt over it once more.
int GetKeyAtPromptRedrawing(KeyReader& keys, KeyCase keyCase, const std::function<void()>& prompt,
                            const ScreenRedraw& under);

// EditField, where each Ctrl-R exit draws the screen again and opens the field once more on the
// text typed so far: exit is never FieldExit::kCtrlR.
std::string EditFieldRedrawing(KeyReader& keys, std::string_view label, std::string& value, int maxLen, Pos at,
                               PcColour fg, FieldExit& exit, const ScreenRedraw& redraw);

}  // namespace brelk
