// Every sysop keyboard of the run (the local console, an attached console) read as one, each key
// still known by the keyboard it came from. Keyboards come and go while a call runs; attaching
// one also registers it with the idle wait's poll set.
#pragma once

#include <optional>
#include <vector>

#include "platform/input_key.h"
#include "platform/input_sources.h"
#include "platform/local_keyboard.h"

namespace brelk {

class KeyboardList : public LocalKeyboard {
 public:
  explicit KeyboardList(InputSources& polled) : polled_(polled) {}
  KeyboardList(const KeyboardList&) = delete;
  KeyboardList& operator=(const KeyboardList&) = delete;

  // source names where its keys are typed (a sysop source, never kCaller). A keyboard already
  // attached keeps its place and takes the new source. It must stay alive until detached.
  void Attach(LocalKeyboard& keyboard, KeySource source);
  // Keys still waiting on it are left there. A keyboard never attached is ignored.
  void Detach(LocalKeyboard& keyboard);
  std::size_t Count() const { return entries_.size(); }

  // The next key of the first keyboard (in attach order) that has one, with its source.
  std::optional<InputKey> ReadSourcedKey();
  // The first waiting key typed with Alt, from any keyboard whose next key it is: the
  // supervisor's hot keys, whichever console the sysop uses.
  std::optional<InputKey> ReadAltKey();

  // LocalKeyboard over all of them, for readers that need no source.
  bool KeyWaiting() override;
  std::optional<LocalKey> ReadKey() override;
  // The Alt state of the key ReadKey would hand out next.
  bool AltHeld() override;
  // The keyboards are polled through their own registrations.
  int InputDescriptor() const override { return -1; }

 private:
  struct Entry {
    LocalKeyboard* keyboard;
    KeySource source;
  };
  Entry* FirstWaiting();

  InputSources& polled_;
  std::vector<Entry> entries_;
};

}  // namespace brelk
