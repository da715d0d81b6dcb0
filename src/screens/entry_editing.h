// The caller's add, edit and kill screens: the lookup by name with its permission rule, and the
// saves into BRELK.DAT, each made under the data lock against the file as it stands then (a new
// entry appended at its end, a change or a deletion aimed at the record holding the entry's id).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/bbs_entry.h"
#include "database/internet_address.h"
#include "screens/screen_context.h"

namespace brelk {

// One call's entry flows and the working entry they share.
class EntryEditing {
 public:
  explicit EntryEditing(ScreenContext& ctx) : ctx_(ctx) {}

  // Main menu choice 1: a blank entry stamped with the caller's name, then AddOrEditEntry(0).
  void AddNewEntry();
  // recordNumber 0 adds the working entry as a new one (and receives the record number it got);
  // from 1 up it saves the working entry, read from that record, back over the same entry.
  void AddOrEditEntry(std::int16_t& recordNumber);
  // The record number of the entry the caller accepted and may change (then in the working
  // entry), or 0 when nothing was typed or the caller was refused (lookupDenied() then true).
  std::int16_t FindEntryByName();
  // Main menu choice 2.
  void EditFoundEntry();
  // Main menu choice 3.
  void KillEntry();

  BbsEntry& working() { return working_; }
  bool lookupDenied() const { return lookupDenied_ != 0; }

 private:
  void ShowFor3Seconds(std::string_view text);
  // The lookup's screen, as a redraw brings it back: the prompt alone; the offer line; and the
  // prompt with the answer typed and an entry offered.
  void DrawLookupPrompt();
  void DrawOffer(const BbsEntry& entry);
  void DrawLookupAnswered(const BbsEntry& offered);

  ScreenContext& ctx_;
  BbsEntry working_;
  std::int16_t lookupDenied_ = 0;
  std::string search_;  // what the caller typed at the lookup prompt
};

// The writes of the three flows, each made whole under the data lock against BRELK.DAT as it
// stands, ending with the index rebuild. Nothing is drawn while the lock is held: a write to the
// caller runs the time check, which may end the call, and then the lock and a half-made change
// would go with it.
enum class SaveOutcome { kSaved, kDuplicate, kDuplicateAddress, kFull, kGone };
// What a look before a save found nothing against: the list as it stood (its image) and the entry
// it was asked about.
struct PassedLook {
  std::shared_ptr<const DataImage> list;
  EntryBytes entry{};
};
// Appends entry behind the last record unless a stored entry shares a phone number or, when entry
// carries an internet address, a host and port with it (kDuplicateAddress), or the list is full;
// entry receives its new entryId and recordNumber the record it went to. Given the look
// CheckNewEntry passed, the refusal check is not made again while the list under the lock is
// still that image (so provably unchanged) and entry the one looked at.
SaveOutcome SaveNewEntry(BbsDataFile& data, BbsEntry& entry, std::int16_t& recordNumber,
                         const PassedLook* look = nullptr);
// Rewrites the record now holding entry.entryId (recordNumber first, where it was read; then a
// search, since another node's kill may have moved it). kGone when no record holds it.
SaveOutcome SaveChangedEntry(BbsDataFile& data, const BbsEntry& entry, std::int16_t& recordNumber);
// Deletes the record holding entryId (foundAt, where the caller found it, when it still does);
// kGone when none does.
SaveOutcome DeleteEntry(BbsDataFile& data, std::int16_t entryId, std::int32_t foundAt);

// What those saves would meet now, looked at under the lock and writing nothing, so a screen
// knows whether to say "Updating Index Files" before it saves. The save looks again under its own
// lock: another node may change the list in between. A look that finds nothing against the entry
// is kept in passed, when given, for the save to hand back.
SaveOutcome CheckNewEntry(BbsDataFile& data, const BbsEntry& entry, PassedLook* passed = nullptr);
// kGone when no record holds entryId any more (for SaveChangedEntry and DeleteEntry).
SaveOutcome CheckStoredEntry(BbsDataFile& data, std::int16_t entryId);

// The duplicate rule of a new entry against one stored record, both as 481-byte records: the
// phone fields compared exactly as stored (all 20 bytes), a blank second phone never matching.
bool IsDuplicatePhone(codec::Bytes stored, codec::Bytes candidate);
// The part of that rule for the candidate's second phone alone.
bool IsDuplicateSecondPhone(codec::Bytes stored, codec::Bytes candidate);

// The duplicate rule of a new entry's address against a stored entry's (its own, or a host typed
// as its phone, as AddressForChecks reads it): the same host with a port in common, whatever
// service either names on it, since one port of one host is one system.
bool SameService(const InternetAddress& candidate, const InternetAddress& stored);

// May this caller change an entry owned by enteredBy?
bool MayChangeEntry(const CallState& state, const ProgramSettings& settings, std::string_view enteredBy);

}  // namespace brelk
