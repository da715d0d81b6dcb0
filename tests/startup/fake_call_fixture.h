// A door on the fake platform with an ANSI caller on COM1 at 38400 with 60 minutes, on "The Demo
// Board", for the tests that drive the call flow; and what the caller has received so far.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/fake/fake_platform.h"
#include "startup/door.h"

namespace brelk {

// text padded with spaces to a settings field's width, as the settings file holds it.
inline std::string Stored(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

class FakeCallTest : public ::testing::Test {
 protected:
  explicit FakeCallTest(const std::string& userName) {
    CallerRecord& c = door.state.caller;
    c.userName = userName;
    c.securityLevel = "20";
    c.minutesLeft = "60";
    c.connectRate = "38400";
    c.comPort = "1";
    c.graphics = "1";
    door.settings.boardName = Stored("The Demo Board", 40);
  }

  // Everything the caller has received so far.
  std::string Sent() {
    door.terminal.Flush();
    sent += fake.link.TakeSent();
    return sent;
  }

  FakePlatform fake;
  Platform platform = fake.platform();
  Door door{platform};
  std::string sent;
};

}  // namespace brelk
