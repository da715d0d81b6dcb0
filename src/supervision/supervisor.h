// The supervision that runs under every screen: the time check, the idle wait with its
// inactivity warning and hang-up, the carrier watch and noted signals, the status bar drawn by
// ClearScreenWithHeader, and the sysop's function and Alt keys (sysop keyboards only).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "supervision/time_keeper.h"
#include "core/call_state.h"
#include "platform/input_key.h"
#include "terminal/comm.h"
#include "terminal/key_reader.h"
#include "terminal/screen_clearer.h"
#include "terminal/supervision_hooks.h"
#include "terminal/terminal.h"

namespace brelk {

// Supervision constants, fixed for the call.
namespace supervision {
inline constexpr std::int32_t kInactivityLimit = 240;    // clock seconds without input
inline constexpr std::int32_t kInactivityWarning = 210;  // the limit less 30
inline constexpr std::int32_t kLowTimeThreshold = 60;    // seconds remaining
inline constexpr std::int32_t kHangUpPauseTicks = 54;    // after the inactivity message
inline constexpr std::int32_t kCarrierPauseTicks = 18;   // after the carrier-lost message
inline constexpr std::int32_t kTimeLimitPauseTicks = 18;  // after the time-limit message, with a console
}  // namespace supervision

class Supervisor : public SupervisionHooks, public ScreenClearer {
 public:
  Supervisor(Terminal& terminal, KeyReader& keys, Comm& comm, CallState& state);

  // SupervisionHooks.
  void StartClock(std::int32_t minutesGranted) override;
  void TimeCheck() override;
  void IdleChecks() override;
  void IdleWait() override;
  int SysopFunctionKey(int code) override;

  std::int16_t MinutesLeft() { return keeper_.MinutesLeft(); }
  void SetMinutesLeft(int m) { keeper_.SetMinutesLeft(m); }
  TimeKeeper& Keeper() { return keeper_; }

  // Clears both screens, shows the title line when asked (not to RIP callers) and draws the
  // status bar on the local screen.
  void ClearScreenWithHeader(bool withTitle) override;
  // Rows 24 and 25 of the local screen only.
  void DrawStatusBar();

  // From the program settings record (stored bytes; trailing blanks are removed when shown).
  void SetSysopMessages(std::string_view bootUserMessage, std::string_view hangUpMessage) {
    bootUserMessage_ = bootUserMessage;
    hangUpMessage_ = hangUpMessage;
  }
  // The environment name of start-up ("Linux"), shown in the status bar.
  void SetEnvironmentName(std::string_view name) { environmentName_ = name; }
  // The name on the sysop's side of the chat: the alias, or the real name when the alias is
  // blank (stored bytes; zero bytes and trailing blanks are dropped).
  void SetSysopNames(std::string_view alias, std::string_view realName);

  // Replacements for the sysop chat (F6) and the shell (Alt-J), for tests. By default F6 runs
  // SysopChat and Alt-J the platform's command interpreter with the console handed over.
  void SetChat(std::function<void()> chat) { chat_ = std::move(chat); }
  void SetShell(std::function<void()> shell) { shell_ = std::move(shell); }

 private:
  void SignalCheck();
  void CarrierCheck();
  [[noreturn]] void LineLost();
  void AltKeyCheck();
  void AltKey(const InputKey& key);
  void RunChat();
  void RunShell();
  [[noreturn]] void ShowAndLeave(std::string_view message, bool hangUp);
  // Ends the call (with HangUp first when asked) after switching the checks off.
  [[noreturn]] void Leave(bool hangUp);
  void ShowMinutesLeft();

  Terminal& terminal_;
  KeyReader& keys_;
  Comm& comm_;
  CallState& state_;
  TimeKeeper keeper_;
  std::string bootUserMessage_;
  std::string hangUpMessage_;
  std::string environmentName_;
  std::string sysopName_;
  std::function<void()> chat_;
  std::function<void()> shell_;
  bool leaving_ = false;  // the call is ending: no check may start another end
};

}  // namespace brelk
