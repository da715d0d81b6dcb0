// Reading several sysop keyboards in attach order: the local console first, so one keyboard's
// keys never overtake each other and a second keyboard is read once the first has none.
#include "platform/keyboard_list.h"

#include <algorithm>

namespace brelk {

namespace {
InputKey Sourced(const LocalKey& k, KeySource source) { return InputKey{source, k.ascii, k.scan, k.alt}; }
}  // namespace

void KeyboardList::Attach(LocalKeyboard& keyboard, KeySource source) {
  for (Entry& e : entries_) {
    if (e.keyboard == &keyboard) {
      e.source = source;
      return;
    }
  }
  entries_.push_back(Entry{&keyboard, source});
  polled_.Add(keyboard);
}

void KeyboardList::Detach(LocalKeyboard& keyboard) {
  const auto removed = std::erase_if(entries_, [&](const Entry& e) { return e.keyboard == &keyboard; });
  if (removed != 0) polled_.Remove(keyboard);
}

// By index, and each entry copied before its keyboard is asked: a keyboard that finds its
// console gone may detach itself from inside KeyWaiting or ReadKey.
KeyboardList::Entry* KeyboardList::FirstWaiting() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    LocalKeyboard* keyboard = entries_[i].keyboard;
    if (keyboard->KeyWaiting()) {
      for (Entry& e : entries_)
        if (e.keyboard == keyboard) return &e;
    }
  }
  return nullptr;
}

std::optional<InputKey> KeyboardList::ReadSourcedKey() {
  Entry* e = FirstWaiting();
  if (e == nullptr) return std::nullopt;
  const Entry entry = *e;
  const std::optional<LocalKey> k = entry.keyboard->ReadKey();
  if (!k) return std::nullopt;
  return Sourced(*k, entry.source);
}

std::optional<InputKey> KeyboardList::ReadAltKey() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry e = entries_[i];
    if (!e.keyboard->KeyWaiting() || !e.keyboard->AltHeld()) continue;
    if (const std::optional<LocalKey> k = e.keyboard->ReadKey()) return Sourced(*k, e.source);
  }
  return std::nullopt;
}

bool KeyboardList::KeyWaiting() { return FirstWaiting() != nullptr; }

std::optional<LocalKey> KeyboardList::ReadKey() {
  Entry* e = FirstWaiting();
  if (e == nullptr) return std::nullopt;
  LocalKeyboard* keyboard = e->keyboard;
  return keyboard->ReadKey();
}

bool KeyboardList::AltHeld() {
  Entry* e = FirstWaiting();
  return e != nullptr && e->keyboard->AltHeld();
}

}  // namespace brelk
