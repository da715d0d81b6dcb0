// The two start-up checks on a door built on the fake platform: "Check Version" refusing a data
// file of another format (shown to the caller too, then the call ends), and "Check Index"
// rebuilding through the error trap's retry rule when another node holds the writer lock.
#include "startup/data_file_checks.h"

#include <gtest/gtest.h>

#include "database/index_files.h"
#include "database_fixture.h"
#include "platform/fake/fake_platform.h"
#include "startup/door.h"

namespace brelk {
namespace {

struct StartupChecks : ::testing::Test {
  FakePlatform fake;
  Platform platform = fake.platform();
  Door door{platform};

  void StartRemoteCall() {
    CommSettings settings;
    settings.port = 1;
    settings.emulation = Emulation::kAnsi;
    settings.minutes = 60;
    door.terminal.SetGraphics("1");
    door.comm.CommStartup(settings);
    fake.link.TakeSent();
  }
  std::string LocalRow(int row) const {
    std::string r = fake.screen.RowText(row);
    return r.erase(r.find_last_not_of(' ') + 1);
  }
};

TEST_F(StartupChecks, DataFileOfAnotherVersionEndsTheCall) {
  StartRemoteCall();
  fake.files.files[kDataFileName] = std::string(963, ' ');
  fake.link.CallerTypes("\r");  // for the pause prompt
  try {
    CheckVersion(door);
    ADD_FAILURE() << "the call went on";
  } catch (const EndOfCall& end) {
    EXPECT_NE(end.exitCode, 0) << "a call refused at start is no success for the BBS";
  }
  EXPECT_EQ(door.state.procedureLabel, "Check Version");
  const std::string message = "ERROR: Version Mismatch.  Please run UPGRADE.EXE";
  const std::string row = LocalRow(13);
  const std::size_t at = row.find(message);
  ASSERT_NE(at, std::string::npos) << row;
  EXPECT_EQ(static_cast<int>(at) + 1, 40 - static_cast<int>(message.size()) / 2);  // centred: column 0
  EXPECT_EQ(fake.screen.At(static_cast<int>(at) + 1, 13).attr, 12);  // light red on black
  EXPECT_NE(fake.link.sent.find(message), std::string::npos);
  EXPECT_EQ(fake.files.files[kDataFileName].size(), 963u);  // refused, never changed
}

TEST_F(StartupChecks, WholeRecordsOrNoFilePass) {
  StartRemoteCall();
  for (std::size_t length : {962u, 481u, 0u}) {
    fake.files.files[kDataFileName] = std::string(length, ' ');
    EXPECT_NO_THROW(CheckVersion(door)) << length;
  }
  fake.files.files.erase(kDataFileName);
  EXPECT_NO_THROW(CheckVersion(door));
  EXPECT_EQ(fake.files.files.at(kDataFileName), "");  // created empty
  EXPECT_EQ(fake.link.sent.find("Mismatch"), std::string::npos);
}

TEST_F(StartupChecks, CheckIndexWaitsThroughTheTrapForAnotherNodesLock) {
  StartRemoteCall();
  fake.files.files[kDataFileName] = testing::EncodeAll({testing::MakeEntry("b"), testing::MakeEntry("a")});
  fake.files.heldElsewhere.insert(kDataLockFileName);
  int attempts = 0;
  fake.files.beforeOp = [&](const std::string& op, const std::string&) {
    if (op == "lock" && ++attempts == 3) fake.files.heldElsewhere.clear();  // the other node is done
  };
  const std::int32_t start = fake.clock.Ticks();
  CheckIndexAtStartup(door);
  EXPECT_EQ(door.state.procedureLabel, "Check Index");
  EXPECT_EQ(door.trap.RetryCount(), 2);
  EXPECT_GE(fake.clock.Ticks() - start, 2 * TicksForSeconds(2));  // two pauses of 2 seconds
  EXPECT_EQ(testing::IndexNumbers(fake.files.files.at(kNamesIndexFileName)), (std::vector<int>{2, 1}));
}

TEST_F(StartupChecks, ALockNeverFreedReachesTheTrapAsError70) {
  StartRemoteCall();
  fake.files.files[kDataFileName] = testing::EncodeAll({testing::MakeEntry("only")});
  fake.files.heldElsewhere.insert(kDataLockFileName);
  try {
    CheckIndexAtStartup(door);
    FAIL() << "rebuilt while another node held the lock";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
  }
  EXPECT_EQ(door.trap.RetryCount(), kMaxLockRetries);
  EXPECT_FALSE(fake.files.files.count(kNamesIndexFileName));
}

}  // namespace
}  // namespace brelk
