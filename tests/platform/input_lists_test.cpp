// The input lists of a run: sysop keyboards read as one with each key's source, sources joining
// and leaving the idle wait's poll set mid-call, and the Linux wait blocking on exactly that set
// (pipes stand in for the link and the consoles).
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/input_sources.h"
#include "platform/keyboard_list.h"
#include "platform/linux/linux_multitasker.h"

namespace brelk {
namespace {

// A fake keyboard that wakes the wait through the read end of a pipe.
class PipeKeyboard : public FakeKeyboard {
 public:
  explicit PipeKeyboard(int fd) : fd_(fd) {}
  int InputDescriptor() const override { return fd_; }

 private:
  int fd_;
};

struct PipeSource : InputSource {
  explicit PipeSource(int descriptor) : fd(descriptor) {}
  int InputDescriptor() const override { return fd; }
  int fd;
};

class Pipes : public testing::Test {
 protected:
  void SetUp() override {
    for (auto& p : pipes_) ASSERT_EQ(pipe(p), 0);
  }
  void TearDown() override {
    for (auto& p : pipes_)
      for (int fd : p) close(fd);
  }
  int Read(int i) const { return pipes_[i][0]; }
  void Wake(int i) { ASSERT_EQ(write(pipes_[i][1], "k", 1), 1); }

  int pipes_[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

TEST_F(Pipes, TheWaitPollsASourceFromWhenItIsAddedUntilItIsRemoved) {
  InputSources sources;
  LinuxMultitasker multitasker(sources);
  PipeSource link(Read(0)), listener(Read(1)), closed(-1);
  sources.Add(link);
  sources.Add(closed);  // no descriptor: left out of the poll
  sources.Add(link);    // once only
  multitasker.ReleaseTimeSlice();
  EXPECT_EQ(multitasker.LastPolled(), std::vector<int>{Read(0)});
  EXPECT_EQ(multitasker.LastReady(), 0);

  sources.Add(listener);
  Wake(1);
  multitasker.ReleaseTimeSlice();
  EXPECT_EQ(multitasker.LastPolled(), (std::vector<int>{Read(0), Read(1)}));
  EXPECT_EQ(multitasker.LastReady(), 1);  // the wait ended on the listener's input

  sources.Remove(listener);
  multitasker.ReleaseTimeSlice();  // its byte is still there, but it is no longer watched
  EXPECT_EQ(multitasker.LastPolled(), std::vector<int>{Read(0)});
  EXPECT_EQ(multitasker.LastReady(), 0);
  sources.Remove(listener);  // a second removal changes nothing
  EXPECT_EQ(sources.Count(), 2u);
}

TEST_F(Pipes, AttachingAKeyboardAddsItToThePollAndDetachingTakesItOut) {
  InputSources sources;
  KeyboardList keyboards(sources);
  LinuxMultitasker multitasker(sources);
  PipeKeyboard local(Read(0)), attached(Read(1));
  keyboards.Attach(local, KeySource::kLocalConsole);
  keyboards.Attach(attached, KeySource::kAttachedConsole);
  Wake(1);
  multitasker.ReleaseTimeSlice();
  EXPECT_EQ(multitasker.LastPolled(), (std::vector<int>{Read(0), Read(1)}));
  EXPECT_EQ(multitasker.LastReady(), 1);

  keyboards.Detach(attached);
  multitasker.ReleaseTimeSlice();
  EXPECT_EQ(multitasker.LastPolled(), std::vector<int>{Read(0)});
  EXPECT_EQ(multitasker.LastReady(), 0);
  EXPECT_FALSE(sources.Contains(attached));
  EXPECT_EQ(keyboards.Count(), 1u);
}

TEST(KeyboardList, KeysKeepTheirSourceAndEachKeyboardItsOrder) {
  InputSources sources;
  KeyboardList keyboards(sources);
  FakeKeyboard local, attached;
  EXPECT_FALSE(keyboards.KeyWaiting());
  EXPECT_EQ(keyboards.ReadSourcedKey(), std::nullopt);
  keyboards.Attach(local, KeySource::kLocalConsole);
  keyboards.Attach(attached, KeySource::kAttachedConsole);
  attached.Type("xy");
  local.PressExtended(scan::kF1);
  EXPECT_TRUE(keyboards.KeyWaiting());
  EXPECT_EQ(keyboards.ReadSourcedKey(), (InputKey{KeySource::kLocalConsole, 0, scan::kF1, false}));
  EXPECT_EQ(keyboards.ReadSourcedKey(), (InputKey{KeySource::kAttachedConsole, 'x', 0, false}));
  local.Type("l");  // the local console is read first again as soon as it has a key
  EXPECT_EQ(keyboards.ReadSourcedKey(), (InputKey{KeySource::kLocalConsole, 'l', 0, false}));
  EXPECT_EQ(keyboards.ReadKey(), (LocalKey{'y', 0, false}));
  EXPECT_FALSE(keyboards.KeyWaiting());
}

// The supervisor's Alt check takes Alt keys from any sysop keyboard, even while another one
// holds an ordinary key in front; keys behind an ordinary key wait their turn.
TEST(KeyboardList, AltKeysAreTakenFromWhicheverKeyboardHasOneNext) {
  InputSources sources;
  KeyboardList keyboards(sources);
  FakeKeyboard local, attached;
  keyboards.Attach(local, KeySource::kLocalConsole);
  keyboards.Attach(attached, KeySource::kAttachedConsole);
  local.Type("a");
  local.PressAlt(scan::kAltH);
  attached.PressAlt(scan::kAltX);
  attached.PressAlt(scan::kAltJ);
  EXPECT_FALSE(keyboards.AltHeld());  // the next key overall is the local "a"
  EXPECT_EQ(keyboards.ReadAltKey(), (InputKey{KeySource::kAttachedConsole, 0, scan::kAltX, true}));
  EXPECT_EQ(keyboards.ReadAltKey(), (InputKey{KeySource::kAttachedConsole, 0, scan::kAltJ, true}));
  EXPECT_EQ(keyboards.ReadAltKey(), std::nullopt);
  EXPECT_EQ(keyboards.ReadSourcedKey(), (InputKey{KeySource::kLocalConsole, 'a', 0, false}));
  EXPECT_TRUE(keyboards.AltHeld());
  EXPECT_EQ(keyboards.ReadAltKey(), (InputKey{KeySource::kLocalConsole, 0, scan::kAltH, true}));
}

}  // namespace
}  // namespace brelk
