// The configuration menu: its screen, its keys, and refusing to run without a console.
#include "config/configuration_menu.h"

#include <sstream>

#include "config/settings_files.h"
#include "config_fixture.h"

namespace brelk {
namespace {

using testing_config::ConfigFixture;

struct Menu : ConfigFixture {
  std::ostringstream errors;
};

TEST_F(Menu, NeedsAConsole) {
  fake.presenter.console = false;
  fake.keyboard.Type("Q");
  EXPECT_NE(RunConfigurationMode(platform, errors), 0);
  EXPECT_NE(errors.str().find("needs a terminal"), std::string::npos);
  EXPECT_EQ(errors.str().back(), '\n');
  EXPECT_EQ(fake.keyboard.Pending(), 1u);
}

TEST_F(Menu, DrawsTheMenuAndEndsOnQ) {
  testing_config::PeekingMultitasker peek;
  std::vector<std::string> rows;
  bool cursorVisible = true;
  peek.peek = [&] {
    for (int r = 1; r <= 9; ++r) rows.push_back(Row(r));
    cursorVisible = fake.screen.CursorVisible();
    fake.keyboard.Type("xQ");
  };
  Platform p = With(peek);
  EXPECT_EQ(RunConfigurationMode(p, errors), 0);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].substr(0, 14), "Vantrell v1.30");
  EXPECT_EQ(rows[1], std::string(79, '\xcd') + " ");
  EXPECT_EQ(rows[4].substr(0, 26), "--- Configuration Menu ---");
  EXPECT_EQ(rows[6].substr(0, 29), "(E)dit BBS and Program Config");
  EXPECT_EQ(rows[7].substr(0, 17), "(C)onfigure Nodes");
  EXPECT_EQ(rows[8].substr(0, 6), "(Q)uit");
  EXPECT_FALSE(cursorVisible);
  EXPECT_EQ(Row(1), std::string(80, ' '));  // cleared on the way out
  EXPECT_EQ(fake.presenter.forced > 0, true);
  EXPECT_TRUE(errors.str().empty());
}

TEST_F(Menu, RunsBothEditorsAndComesBack) {
  // E: set the node count and save; C: set node 1's path and save; Q.
  fake.keyboard.Type("EE\b2\rQY" "CA\b/bbs/node1\r+QY" "Q");
  EXPECT_EQ(RunConfigurationMode(platform, errors), 0);
  EXPECT_EQ(fake.keyboard.Pending(), 0u);
  EXPECT_EQ(CountNodeRecords(fake.files), 2);
  EXPECT_EQ(fake.files.files[kNodeSettingsFile].substr(0, 13), "/bbs/node1/  ");
  EXPECT_EQ(fake.files.files[kNodeSettingsFile].substr(158, 13), "/bbs/node2/  ");
}

TEST_F(Menu, HangUpOrTerminateEndsWithoutSaving) {
  for (bool hangup : {true, false}) {
    fake.files.files.clear();
    testing_config::PeekingMultitasker peek;
    peek.peek = [&] { (hangup ? fake.signals.hangup : fake.signals.terminate) = true; };
    fake.signals = FakeSignals();
    fake.keyboard.Type("EAName");  // in the middle of an edit
    Platform p = With(peek);
    EXPECT_NE(RunConfigurationMode(p, errors), 0);
    EXPECT_FALSE(fake.files.files.count(kProgramSettingsFile));
  }
}

}  // namespace
}  // namespace brelk
