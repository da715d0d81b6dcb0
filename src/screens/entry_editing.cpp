// Add, lookup with edit, and kill. The form, the questions and every message run without the
// data lock; every check that decides what is written (duplicates, the list's size, where the
// entry now stands) runs under it, against BRELK.DAT as it is at that moment, so nodes working at
// once never overwrite, duplicate or lose each other's entries.
#include "screens/entry_editing.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/clock_time.h"
#include "core/text.h"
#include "database/address_text.h"
#include "database/index_files.h"
#include "screens/form_engine.h"
#include "terminal/display_helpers.h"
#include "terminal/redraw_input.h"
#include "terminal/rip_graphics.h"

namespace brelk {

namespace {

constexpr PcColour kBg = PcColour::kBlack;
// The lookup prompt and its field.
constexpr Pos kLookupPromptAt{1, 5};
constexpr Pos kLookupFieldAt{31, 5};
constexpr int kLookupLength = 40;

bool SamePhone(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, entry::kNode1PhoneWidth) == 0;
}

bool FieldHasText(codec::Bytes rec, std::size_t offset, std::size_t width) {
  return HasText(std::string_view(reinterpret_cast<const char*>(rec.data() + offset), width));
}

// Why a new entry cannot be appended to the list as it stands, kSaved when it can; run under the
// lock. Both duplicate rules in one scan; an entry that has the same address is refused as that,
// since a primary phone the door filled from the address would also match its phone.
SaveOutcome NewEntryRefusal(BbsDataFile& data, const BbsEntry& entry) {
  if (data.RecordCount() >= kMaxEntries) return SaveOutcome::kFull;
  const EntryBytes candidate = EncodeEntry(entry);
  const std::optional<InternetAddress> address = ReadInternetAddress(entry);
  // A primary phone filled from a host too long for it is a cut host, and another long host can
  // cut to the same 20 bytes: it stands for the address, which is compared whole.
  const std::string phoneText = address ? PhoneTextForAddress(*address) : std::string();
  const bool phoneIsCutHost = phoneText.size() > entry::kNode1PhoneWidth &&
                              VisibleText(entry.node1Phone) == phoneText.substr(0, entry::kNode1PhoneWidth);
  bool duplicatePhone = false, duplicateAddress = false;
  BbsEntry stored;
  data.ForEachRecord([&](std::int32_t, codec::Bytes rec) {
    if (!duplicatePhone)
      duplicatePhone = phoneIsCutHost ? IsDuplicateSecondPhone(rec, candidate) : IsDuplicatePhone(rec, candidate);
    if (address && !duplicateAddress && MayHoldAddress(rec)) {
      DecodeEntryInto(rec, stored);
      const std::optional<InternetAddress> other = AddressForChecks(stored);
      duplicateAddress = other && SameService(*address, *other);
    }
  });
  if (duplicateAddress) return SaveOutcome::kDuplicateAddress;
  return duplicatePhone ? SaveOutcome::kDuplicate : SaveOutcome::kSaved;
}

// "Updating Index Files" is drawn before the save takes the lock, never under it. The caller has
// confirmed the save by then, so a call that ends while the message is drawn (every write runs
// the time check) still gets it: saved, then ended, and the other nodes find the indexes in step.
SaveOutcome ShowThenSave(const std::function<void()>& show, const std::function<SaveOutcome()>& save) {
  try {
    show();
  } catch (...) {
    save();
    throw;
  }
  return save();
}

void ClearRow(Terminal& t, int row) {
  t.TerminalGotoXY(Pos{1, row});
  t.TerminalWrite(t.Ansi().ansiClearEol);
}

}  // namespace

bool IsDuplicatePhone(codec::Bytes stored, codec::Bytes candidate) {
  using namespace entry;
  constexpr std::size_t w = kNode1PhoneWidth;
  static_assert(kNode2PhoneWidth == w);
  const std::uint8_t* const stored1 = stored.data() + kNode1PhoneOffset;
  const std::uint8_t* const stored2 = stored.data() + kNode2PhoneOffset;
  const std::uint8_t* const candidate1 = candidate.data() + kNode1PhoneOffset;
  // The add compares the new entry with every stored one, so each rule looks first at the two
  // fields being equal, which they almost never are, and only then at whether one is blank.
  // The candidate's primary phone against the stored primary, and against a stored second one.
  if (SamePhone(stored1, candidate1)) return true;
  if (SamePhone(stored2, candidate1) && FieldHasText(stored, kNode2PhoneOffset, w)) return true;
  return IsDuplicateSecondPhone(stored, candidate);
}

bool IsDuplicateSecondPhone(codec::Bytes stored, codec::Bytes candidate) {
  using namespace entry;
  const std::uint8_t* const candidate2 = candidate.data() + kNode2PhoneOffset;
  // The candidate's second phone, when it has one, against both stored phones.
  return (SamePhone(stored.data() + kNode1PhoneOffset, candidate2) ||
          SamePhone(stored.data() + kNode2PhoneOffset, candidate2)) &&
         FieldHasText(candidate, kNode2PhoneOffset, kNode2PhoneWidth);
}

bool SameService(const InternetAddress& a, const InternetAddress& b) {
  if (a.host != b.host) return false;
  for (std::uint16_t p : {a.telnetPort, a.sshPort, a.rloginPort})
    if (p != 0 && (p == b.telnetPort || p == b.sshPort || p == b.rloginPort)) return true;
  return false;
}

bool MayChangeEntry(const CallState& state, const ProgramSettings& settings, std::string_view enteredBy) {
  // The entry holds the caller's name cut to its 25 bytes, so that is what the owner is held
  // against: a longer name would otherwise never own anything it added.
  const std::string self = CleanField(std::string_view(state.caller.userName).substr(0, entry::kEnteredByWidth));
  if (CleanField(enteredBy) == self) return true;
  return state.caller.SecurityLevelNumber() >= settings.sysopSecLevel;
}

// Each save hands its change the rebuild's starter, so the four indexes are built on their own
// threads while the change is written and synced, and the list is read (or taken from the look
// before "Updating Index Files", when nothing has changed it since) once for all of it.
SaveOutcome SaveNewEntry(BbsDataFile& data, BbsEntry& entry, std::int16_t& recordNumber, const PassedLook* look) {
  return data.WithDataLock([&](const DataFileLock& lock) {
    const bool unchanged = look != nullptr && look->list == data.Contents(lock) && look->entry == EncodeEntry(entry);
    const SaveOutcome refusal = unchanged ? SaveOutcome::kSaved : NewEntryRefusal(data, entry);
    if (refusal != SaveOutcome::kSaved) return refusal;
    IndexRebuild rebuild(data, lock);
    recordNumber = data.AppendEntry(lock, entry, rebuild.Starter());
    rebuild.Finish();
    return SaveOutcome::kSaved;
  });
}

SaveOutcome SaveChangedEntry(BbsDataFile& data, const BbsEntry& entry, std::int16_t& recordNumber) {
  return data.WithDataLock([&](const DataFileLock& lock) {
    const std::int16_t id = entry.entryId;
    IndexRebuild rebuild(data, lock);
    if (!data.RewriteEntryIfSame(lock, recordNumber, id, entry, rebuild.Starter())) {
      const std::int32_t now = data.FindEntryId(lock, id);
      if (now == 0 || !data.RewriteEntryIfSame(lock, now, id, entry, rebuild.Starter())) return SaveOutcome::kGone;
      recordNumber = static_cast<std::int16_t>(now);
    }
    rebuild.Finish();
    return SaveOutcome::kSaved;
  });
}

SaveOutcome DeleteEntry(BbsDataFile& data, std::int16_t entryId, std::int32_t foundAt) {
  return data.WithDataLock([&](const DataFileLock& lock) {
    IndexRebuild rebuild(data, lock);
    if (!data.DeleteEntryById(lock, entryId, foundAt, rebuild.Starter())) return SaveOutcome::kGone;
    rebuild.Finish();
    return SaveOutcome::kSaved;
  });
}

SaveOutcome CheckNewEntry(BbsDataFile& data, const BbsEntry& entry, PassedLook* passed) {
  return data.WithDataLock([&](const DataFileLock& lock) {
    const SaveOutcome outcome = NewEntryRefusal(data, entry);
    if (passed != nullptr && outcome == SaveOutcome::kSaved) *passed = PassedLook{data.Contents(lock), EncodeEntry(entry)};
    return outcome;
  });
}

SaveOutcome CheckStoredEntry(BbsDataFile& data, std::int16_t entryId) {
  return data.WithDataLock([&](const DataFileLock& lock) {
    return data.FindEntryId(lock, entryId) != 0 ? SaveOutcome::kSaved : SaveOutcome::kGone;
  });
}

void EntryEditing::ShowFor3Seconds(std::string_view text) {
  ColourPrintAt(ctx_.terminal, text, Pos{0, 13}, PcColour::kLightRed, kBg);
  ctx_.terminal.Pause(TicksForSeconds(3));
}

void EntryEditing::AddNewEntry() {
  ClearEntry(working_, ctx_.state.caller.userName);
  std::int16_t recordNumber = 0;
  AddOrEditEntry(recordNumber);
}

void EntryEditing::AddOrEditEntry(std::int16_t& recordNumber) {
  Terminal& t = ctx_.terminal;
  BbsDataFile& data = ctx_.data;
  const bool adding = recordNumber == 0;
  if (adding) {
    const std::int64_t count = data.RecordCount();
    if (count >= kMaxEntries) {
      ctx_.clearer.ClearScreenWithHeader(true);
      ShowFor3Seconds("The BBS List Is Full!");
      return;
    }
    // Only where the entry would go if nothing changed meanwhile; the save appends it at the end
    // of the file as it stands then, with an id taken then.
    recordNumber = static_cast<std::int16_t>(count + 1);
  }

  if (!EditEntry(ctx_, working_)) return;

  ctx_.clearer.ClearScreenWithHeader(true);
  ColourPrintAt(t, "Adding Entry to Database", Pos{0, 12}, PcColour::kLightBlue, kBg);

  // Looked at first, so "Updating Index Files" is shown only for a save that will go through; the
  // save then runs whole under its lock, checking again unless the list is provably unchanged.
  PassedLook look;
  SaveOutcome outcome = adding ? CheckNewEntry(data, working_, &look) : CheckStoredEntry(data, working_.entryId);
  if (outcome == SaveOutcome::kSaved) {
    outcome = ShowThenSave([&] { ColourPrintAt(t, "Updating Index Files", Pos{0, 13}, PcColour::kYellow, kBg); },
                           [&] {
                             return adding ? SaveNewEntry(data, working_, recordNumber, &look)
                                           : SaveChangedEntry(data, working_, recordNumber);
                           });
  }

  switch (outcome) {
    case SaveOutcome::kSaved: break;
    case SaveOutcome::kDuplicate:
    case SaveOutcome::kDuplicateAddress:
      ctx_.clearer.ClearScreenWithHeader(true);
      ColourPrintAt(t,
                    outcome == SaveOutcome::kDuplicate ? "Found Entry With Duplicate Phone Number!"
                                                       : "Found Entry With Duplicate Internet Address!",
                    Pos{0, 13}, PcColour::kLightRed, kBg);
      ColourPrintAt(t, "This Entry Was Not Added!", Pos{0, 14}, PcColour::kLightRed, kBg);
      t.Pause(TicksForSeconds(4));
      break;
    case SaveOutcome::kFull: ShowFor3Seconds("The BBS List Is Full!"); break;
    case SaveOutcome::kGone: ShowFor3Seconds("That Entry Was Just Deleted On Another Node!"); break;
  }
}

void EntryEditing::DrawLookupPrompt() {
  if (ctx_.state.caller.rip) SendRipScene(ctx_.keys, "PRE", ctx_.clearer);
  ctx_.clearer.ClearScreenWithHeader(true);
  ColourPrintAt(ctx_.terminal, "Enter BBS Name or Search Text:", kLookupPromptAt, PcColour::kYellow, kBg);
}

void EntryEditing::DrawOffer(const BbsEntry& entry) {
  Terminal& t = ctx_.terminal;
  ColourPrintAt(t,
                t.Ansi().ansiClearEol + "Do you mean |" + ShownText(CleanField(entry.bbsName)) +
                    "|? (^Y^es, ^N^o, ^A^bort)",
                Pos{1, 7}, PcColour::kBrightWhite, kBg);
}

void EntryEditing::DrawLookupAnswered(const BbsEntry& offered) {
  DrawLookupPrompt();
  // The answer as the field editor leaves a field: in its own colour, padded to its width.
  Terminal& t = ctx_.terminal;
  t.TerminalGotoXY(kLookupFieldAt);
  t.TerminalWrite(t.ColourSequence(PcColour::kBrightWhite, kBg) + PadField(ShownText(search_), kLookupLength));
  DrawOffer(offered);
}

std::int16_t EntryEditing::FindEntryByName() {
  Terminal& t = ctx_.terminal;
  lookupDenied_ = 0;
  for (;;) {
    DrawLookupPrompt();
    search_.clear();
    FieldExit exit = FieldExit::kEnter;
    EditFieldRedrawing(ctx_.keys, "", search_, kLookupLength, kLookupFieldAt, PcColour::kBrightWhite, exit,
                       [this] { DrawLookupPrompt(); });
    if (CleanField(search_).empty()) return 0;

    // The matches in file order, read in one pass; the offers are made from these copies.
    ctx_.state.procedureLabel = "Get BBS";
    const std::string wanted = UpperForSearch(search_);
    std::vector<std::pair<std::int32_t, BbsEntry>> matches;
    ctx_.data.ForEachRecord([&](std::int32_t r, codec::Bytes rec) {
      const std::string_view name(reinterpret_cast<const char*>(rec.data() + entry::kBbsNameOffset), entry::kBbsNameWidth);
      if (UpperForSearch(name).find(wanted) != std::string::npos) matches.emplace_back(r, DecodeEntry(rec));
    });

    bool again = false;
    for (auto& match : matches) {
      // Not a structured binding: clang 14 cannot capture one in the lambda below.
      BbsEntry& entry = match.second;
      const std::int32_t r = match.first;
      DrawOffer(entry);
      // A redraw request is no answer: it must not pass over the entry offered.
      const int k = GetKeyRedrawing(ctx_.keys, KeyCase::kUpper, [&] { DrawLookupAnswered(entry); });
      if (k == 'A') {
        again = true;
        break;
      }
      if (k != 'Y') continue;
      working_ = std::move(entry);
      if (!MayChangeEntry(ctx_.state, ctx_.settings, working_.enteredBy)) {
        const auto sorry = [&t] {
          ColourPrintAt(t, "Sorry, you did not enter this BBS.", Pos{1, 9}, PcColour::kLightRed, kBg);
        };
        sorry();
        lookupDenied_ = -1;
        PausePrompt(ctx_.keys, [&] {
          DrawLookupAnswered(working_);
          sorry();
        });
        return 0;
      }
      return static_cast<std::int16_t>(r);
    }
    if (again) continue;

    ColourPrintAt(t, "No Match Found!", Pos{0, 12}, PcColour::kLightRed, kBg);
    t.Pause(TicksForSeconds(2));
    ClearRow(t, 12);
  }
}

void EntryEditing::EditFoundEntry() {
  std::int16_t r = FindEntryByName();
  if (lookupDenied_ != 0 || r == 0) return;
  AddOrEditEntry(r);
}

void EntryEditing::KillEntry() {
  Terminal& t = ctx_.terminal;
  const std::int16_t r = FindEntryByName();
  if (r == 0) return;
  const auto ask = [&t] {
    ColourPrintAt(t, "Are You SURE You Want To Delete This?", Pos{0, 15}, PcColour::kLightRed, kBg);
  };
  // A redraw request is no answer: read as "not Y", it would call the deletion off unasked.
  const int answer =
      GetKeyAtPromptRedrawing(ctx_.keys, KeyCase::kUpper, ask, [&] { DrawLookupAnswered(working_); });
  if (answer != 'Y') return;

  SaveOutcome outcome = CheckStoredEntry(ctx_.data, working_.entryId);
  if (outcome == SaveOutcome::kSaved) {
    outcome = ShowThenSave([&] { ColourPrintAt(t, "Updating Index Files", Pos{0, 17}, PcColour::kYellow, kBg); },
                           [&] { return DeleteEntry(ctx_.data, working_.entryId, r); });
  }
  if (outcome == SaveOutcome::kGone) ShowFor3Seconds("That Entry Was Just Deleted On Another Node!");
}

}  // namespace brelk
