// repair --blank-controls on a list in memory: the control bytes of a record's texts become
// blanks while the data lock is held, and every other byte of the record stays.
#include "admin/check_repair.h"

#include <gtest/gtest.h>

#include "core/run_time_error.h"
#include "database/data_file_lock.h"
#include "database/internet_address.h"
#include "../database/database_fixture.h"

namespace brelk::admin {
namespace {

using testing::MakeEntry;
using testing::MemoryDatabase;

TEST(CheckRepairTest, BlankControlsRewritesOnlyThoseBytesUnderTheLock) {
  MemoryDatabase db;
  BbsEntry e = testing::Stored(MakeEntry("X\x1b[2J\x07", "555\x7f", 35000, 2400, 7));
  e.comment1 = std::string("a\0b", 3);  // a zero byte is padding, not a finding
  for (std::size_t i = 0; i < e.reserved.size(); ++i) e.reserved[i] = static_cast<std::uint8_t>(i + 1);
  db.Store({e});

  bool lockHeldAtWrite = false, writes = false, inHook = false;
  db.files.beforeOp = [&](const std::string& op, const std::string& path) {
    if (inHook || op != "write" || path != kDataFileName) return;
    writes = true;
    inHook = true;
    // The lock is the door's: taking it again here must fail while repair holds it.
    try {
      db.files.LockExclusive(kDataLockFileName);
    } catch (const RunTimeError&) {
      lockHeldAtWrite = true;
    }
    inHook = false;
  };
  const RepairReport report = RepairDoorFiles(db.data, 35000, RepairOptions{.blankControls = true});
  EXPECT_TRUE(writes);
  EXPECT_TRUE(lockHeldAtWrite);
  EXPECT_EQ(report.done.front(), "BRELK.DAT record 1 (\"X?[2J?\"): bbs_name holds control bytes 0x07 0x1B; each is a blank now");

  BbsEntry expected = e;
  expected.bbsName[1] = ' ';
  expected.bbsName[5] = ' ';
  expected.node1Phone[3] = ' ';
  EXPECT_EQ(EncodeEntry(db.data.ReadEntryKeepingLabel(1)), EncodeEntry(expected));
  for (const std::string& problem : CheckDoorFiles(db.files, 35000))
    EXPECT_EQ(problem.find("control"), std::string::npos) << problem;
}

// Two entries sharing an id: the one repair renumbers keeps its internet address under the new id.
TEST(CheckRepairTest, ARenumberedEntryKeepsItsAddress) {
  MemoryDatabase db;
  BbsEntry first = testing::Stored(MakeEntry("Owl", "555-0100", 35000, 2400, 3));
  BbsEntry second = testing::Stored(MakeEntry("Nest", "555-0200", 35000, 2400, 3));
  InternetAddress address;
  address.host = "nest.example.org";
  address.telnetPort = 2323;
  ASSERT_TRUE(SetInternetAddress(second, address));
  db.Store({first, second});

  RepairDoorFiles(db.data, 35000);
  const BbsEntry renumbered = db.data.ReadEntryKeepingLabel(2);
  EXPECT_NE(renumbered.entryId, 3);
  const std::optional<InternetAddress> kept = ReadInternetAddress(renumbered);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->host, "nest.example.org");
  EXPECT_EQ(kept->telnetPort, 2323);
}

}  // namespace
}  // namespace brelk::admin
