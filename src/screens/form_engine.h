// The one-screen BBS entry form: its fixed layout in three modes, the table of its 21 value
// fields (position, shown width, edit length, help line, how the text is kept), and drawing an
// entry's values into it. The add and edit screens edit through it; the browsing screens show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/position.h"
#include "database/bbs_entry.h"
#include "screens/screen_context.h"

namespace brelk {

// The values are the mode numbers the RIP scenes and the browsing screens know.
enum class FormMode { kFull = 0, kAdd = 1, kShow = 2 };

// How a form field's text is kept in the entry.
enum class FormFieldKind {
  kText,     // a stored text field
  kNumber,   // maxBaud, hdMegs or cdRoms, shown as decimal
  kFeature,  // one bit of flags, shown as "Y" or a blank
};

struct FormField {
  Pos at;
  int shownWidth;  // FillForm pads or cuts the value to this many columns
  int editLength;  // EditField's maximum length
  FormFieldKind kind;
  std::string BbsEntry::*text = nullptr;  // kText
  std::size_t storedWidth = 0;            // kText: the record field's width
  std::int16_t featureBit = 0;            // kFeature
  const char* help = "";                  // centred on row 21 while the field is edited
};

inline constexpr int kFormFieldCount = 21;
// Field numbers (1-based, as the form counts them) of the fields with their own rules.
namespace form_field {
inline constexpr int kBbsName = 1, kLocation = 2, kSysop = 3, kSoftware = 4, kNode1Phone = 5;
inline constexpr int kMaxBaud = 8, kHdMegs = 9, kCdRoms = 10;
inline constexpr int kFirstFeature = 14, kLastFeature = 21;
}  // namespace form_field

// Field n of the form is kFormFields[n - 1].
extern const std::array<FormField, kFormFieldCount> kFormFields;

// Where the entry's date and owner are shown.
inline constexpr Pos kFormUpdatedAt{59, 7};
inline constexpr Pos kFormEnteredByAt{59, 8};
inline constexpr int kFormEnteredByWidth = 20;
// The help and message row under the form.
inline constexpr int kFormHelpRow = 21;

// Label "ShowForm". Sends the RIP scene "ADD", "SHOW" or "FULL" to a RIP caller, clears the
// screen with the header and draws the fixed part of the form for the mode.
void ShowForm(ScreenContext& ctx, FormMode mode);
// Label "Fill Form". Writes entry's values at their positions, bright white on black. The
// "Form:" slot is left to the caller.
void FillForm(ScreenContext& ctx, const BbsEntry& entry);

// The number a kNumber field shows and edits.
std::int32_t FormNumber(const BbsEntry& entry, int fieldNumber);

// Runs the field-by-field editor over the entry's values, on the form drawn in its add mode.
// True when the caller saved ("Y" to the save question): then working holds the edited values
// (every text blank-padded to its field, changed or not), enteredBy the caller's name as the call
// holds it (cut to 25) and updated today's day number;
// entryId and the reserved bytes are never touched. False after Ctrl-C or any other answer,
// with working exactly as it was.
bool EditEntry(ScreenContext& ctx, BbsEntry& working);

}  // namespace brelk
