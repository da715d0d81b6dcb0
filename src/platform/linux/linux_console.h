// The sysop's console on a terminal of the program's own (standard input and output when they
// are a terminal that is not the caller's link): the local screen drawn there with ncursesw,
// CP437 glyphs as Unicode and PC attributes as colours, and the terminal's keys read without
// waiting as PC keys. The terminal is put back however the program ends.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "platform/linux/console_key_decoder.h"
#include "platform/linux/saved_line.h"
#include "platform/local_keyboard.h"
#include "platform/screen_presenter.h"

struct screen;  // ncurses' SCREEN

namespace brelk {

class LinuxConsole : public ScreenPresenter, public LocalKeyboard {
 public:
  // The console on the terminal at inFd and outFd; null when they are not a terminal, or one
  // whose type ncurses does not know. A raw-mode set-up that fails is reported once to reports.
  static std::unique_ptr<LinuxConsole> Open(int inFd = 0, int outFd = 1, std::ostream* reports = nullptr);
  ~LinuxConsole() override;
  LinuxConsole(const LinuxConsole&) = delete;
  LinuxConsole& operator=(const LinuxConsole&) = delete;

  // Draws the changed cells; without force at most once every 50 ms.
  void Present(const LocalScreen& screen, bool force) override;
  // The terminal in its normal mode for a shell, and back with the screen drawn again.
  void Suspend() override;
  void Resume() override;
  bool HasConsole() const override { return true; }
  void Beep() override;

  bool KeyWaiting() override;
  std::optional<LocalKey> ReadKey() override;
  bool AltHeld() override;

  // Readable when a key may be waiting; -1 while suspended or after the terminal has gone.
  int InputDescriptor() const override { return suspended_ || inputGone_ ? -1 : inFd_; }

 private:
  LinuxConsole(int inFd, int outFd, bool utf8);
  bool Start(std::ostream* reports);
  void SetUpColours();
  short PairFor(int ansiFg, int ansiBg) const;
  void Draw(const LocalScreen& screen);
  void FollowWindowSize();
  void ReadInput();
  bool Peek();

  int inFd_, outFd_;
  bool utf8_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  ::screen* screen_ = nullptr;
  SavedLine savedOut_, savedIn_;
  bool suspended_ = false;
  bool inputGone_ = false;

  int colours_ = 0;          // 16, 8, or 0 (attributes only)
  bool pairZeroIsGrey_ = false;  // a 64-pair terminal: grey on black is pair 0
  std::array<Cell, LocalScreen::kCols * LocalScreen::kRows> shown_{};
  bool shownValid_ = false;
  std::uint64_t shownGeneration_ = 0;
  long long lastDrawMs_ = -1000;
  const LocalScreen* last_ = nullptr;

  ConsoleKeyDecoder decoder_;
  std::optional<LocalKey> pending_;
  long long lastInputMs_ = 0;
};

// True when both descriptors are terminals: the first thing Open asks of them.
bool BothTerminals(int inFd = 0, int outFd = 1);
// Writes bytes to a terminal as they are (standard output unless told), for text that outlasts
// the console on it; an interrupted write goes on, and the first failure ends it.
void WriteToTerminal(std::string_view bytes, int fd = 1);

}  // namespace brelk
