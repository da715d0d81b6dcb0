// The one-screen BBS entry form: its fixed layout in three modes, the table of its 21 value
// fields (position, shown width, edit length, help line, how the text is kept), the internet
// address below them when the settings turn addresses on, and drawing an entry's values into it.
// The add and edit screens edit through it; the browsing screens show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/position.h"
#include "database/bbs_entry.h"
#include "database/internet_address.h"
#include "screens/screen_context.h"

namespace brelk {

// The values are the mode numbers the RIP scenes and the browsing screens know.
enum class FormMode { kFull = 0, kAdd = 1, kShow = 2 };

// How a form field's text is kept in the entry.
enum class FormFieldKind {
  kText,     // a stored text field
  kNumber,   // maxBaud, hdMegs or cdRoms, shown as decimal
  kFeature,  // one bit of flags, shown as "Y" or a blank
  kAddress,  // the internet address of the reserved bytes, typed and shown as address_text.h says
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
// Last in the cursor's round as it is last on the screen, so fields 1 to 21 keep their numbers.
inline constexpr int kInternetAddress = 22;
}  // namespace form_field

// Field n of the form is kFormFields[n - 1].
extern const std::array<FormField, kFormFieldCount> kFormFields;
// Field 22, on the row under the help row: the only row the form leaves free across the screen.
extern const FormField kAddressFormField;
inline constexpr Pos kFormAddressLabelAt{1, 22};
// The results of the address's last check, right of the software and the primary phone and under
// the entry's date and owner: "Last Answered:" with its date, and how the last check ended when
// it did not answer. Only the browsing modes show them.
inline constexpr Pos kFormLastAnsweredAt{45, 9};
inline constexpr Pos kFormLastCheckAt{45, 10};
inline constexpr int kFormCheckWidth = 34;  // label, blank and value: columns 45 to 78

// 21, or 22 when the settings turn internet addresses on.
int FormFieldCount(const ProgramSettings& settings);

// Where the entry's date and owner are shown.
inline constexpr Pos kFormUpdatedAt{59, 7};
inline constexpr Pos kFormEnteredByAt{59, 8};
inline constexpr int kFormEnteredByWidth = 20;
// The help and message row under the form.
inline constexpr int kFormHelpRow = 21;

// Label "ShowForm". Sends the RIP scene "ADD", "SHOW" or "FULL" to a RIP caller, clears the
// screen with the header and draws the fixed part of the form for the mode (the address's label
// too when addresses are on).
void ShowForm(ScreenContext& ctx, FormMode mode);
// Label "Fill Form". Writes entry's values at their positions, bright white on black; with
// addresses on, also its address and the results of its last check, or blanks over their places
// (the viewer fills one form after another without drawing it again). The "Form:" slot is left to
// the caller.
void FillForm(ScreenContext& ctx, const BbsEntry& entry);

// The text the primary phone takes from an address when the caller gives none: the host, with
// the port of the first service (telnet, ssh, rlogin) unless that is telnet on 23, as the
// address grammar reads it back; not yet cut to the field.
std::string PhoneTextForAddress(const InternetAddress& address);

// The number a kNumber field shows and edits.
std::int32_t FormNumber(const BbsEntry& entry, int fieldNumber);

// Runs the field-by-field editor over the entry's values, on the form drawn in its add mode.
// True when the caller saved ("Y" to the save question): then working holds the edited values
// (every text blank-padded to its field, changed or not), enteredBy the caller's name as the call
// holds it (cut to 25) and updated today's day number; entryId is never touched. With addresses
// off the reserved bytes are not touched either. With them on, field 22 edits the address they
// hold: a text the grammar refuses is edited again with the grammar's reason on the help row; an
// emptied field removes the address; an address with the same host and ports keeps the results
// of its last check; and an empty primary phone takes the address's host (and port) so the
// phone index, the duplicate rule and older nodes have a primary phone. False after Ctrl-C or
// any other answer, with working exactly as it was.
bool EditEntry(ScreenContext& ctx, BbsEntry& working);

}  // namespace brelk
