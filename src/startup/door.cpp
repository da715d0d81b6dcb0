// Start-up: the run's steps in their fixed order, from the command tail to the call exit, with
// the error trap around all of them. Everything before StartCall writes to the local screen only.
#include "startup/door.h"

#include <iostream>
#include <new>
#include <stdexcept>

#include "config/configuration_menu.h"
#include "config/settings_files.h"
#include "core/error_line.h"
#include "startup/call_flow.h"
#include "startup/command_line.h"
#include "startup/data_file_checks.h"
#include "startup/drop_file.h"
#include "startup/environment.h"
#include "startup/local_test_mode.h"
#include "startup/startup_messages.h"

namespace brelk {

namespace {

int StartUp(Door& door, const std::string& commandTail, std::ostream& errors, ErrorLines lines) {
  Platform& platform = door.platform;
  FileSystem& files = platform.files;
  CallState& state = door.state;

  const CommandLine line = ParseCommandTail(commandTail);
  door.nodeNumber = line.nodeNumber;
  door.optionLetter = line.optionLetter;
  // U says the BBS knows the terminal is UTF-8; D is only needed without it.
  state.charset.charset = line.utf8 ? CallerCharset::kUtf8 : CallerCharset::kCp437;
  state.charset.detect = line.detectCharset && !line.utf8;
  // Option S: the caller is on standard input and output (main has routed the link there), and
  // nobody watches the local screen.
  const bool callerOnStandardIo = line.standardIo;
  const bool noConsole = callerOnStandardIo || !platform.presenters.HasConsole();
  StartupMessages messages(door.terminal, errors, noConsole, lines, state.caller.userName);

  if (line.Empty()) {
    messages.InvalidUsage();
    return kStartupFailureExitCode;
  }
  if (line.Configuration()) return RunConfigurationMode(platform, errors);

  if (!files.Exists(kProgramSettingsFile)) {
    messages.SettingsFileMissing(kProgramSettingsFile);
    return kStartupFailureExitCode;
  }
  // A file shorter than its record would read as blank settings, and the call would fail later
  // on a drop-file path built from them, blaming the drop file.
  const std::int64_t settingsLength = RetryOnLock(door.trap, [&] { return ProgramSettingsFileLength(files); });
  if (settingsLength < static_cast<std::int64_t>(ProgramSettings::kSize)) {
    messages.SettingsFileDamaged(kProgramSettingsFile, settingsLength, ProgramSettings::kSize);
    return kStartupFailureExitCode;
  }
  door.settings = RetryOnLock(door.trap, [&] { return LoadProgramSettings(files); });
  if (!files.Exists(kNodeSettingsFile)) {
    messages.SettingsFileMissing(kNodeSettingsFile);
    return kStartupFailureExitCode;
  }
  const int nodeCount = RetryOnLock(door.trap, [&] { return CountNodeRecords(files); });
  // A negative node is no record of the node file either: not defined, rather than a bad record
  // number for the trap.
  if (nodeCount < door.nodeNumber || door.nodeNumber < 0) {
    messages.NodeNotDefined(door.nodeNumber);
    return kStartupFailureExitCode;
  }
  if (door.nodeNumber != 0)
    door.node = RetryOnLock(door.trap, [&] { return LoadNodeSettings(files, door.nodeNumber); });
  door.dropFilePath = BuildDropFilePath(door.node.dropFilePath, door.settings.dropFileName, door.nodeNumber);

  if (LeadingNumber(line.tail) == 0) {
    if (noConsole) {
      messages.NoConsoleForLocalTest();
      return kStartupFailureExitCode;
    }
    if (!OfferLocalTestMode(platform, state.caller)) return 0;
  } else {
    const auto read = RetryOnLock(door.trap, [&] { return ReadDropFile(files, door.dropFilePath); });
    if (!read) {
      messages.DropFileNotFound(door.dropFilePath);
      return kStartupFailureExitCode;
    }
    state.caller = read->caller;
    state.caller.handle = read->descriptor;
    state.caller.handleError = read->unusableError;
    state.caller.handleProblem = read->unusable;
  }
  // A caller on standard input and output is remote, whatever port the drop file names, and
  // needs no DOOR32.SYS handle.
  if (callerOnStandardIo) {
    if (state.caller.PortNumber() < 1) state.caller.comPort = "1";
    state.caller.handleError = 0;
    state.caller.handleProblem.clear();
  }
  // A local call is watched and answered at the console; with none, the idle wait would have
  // nothing to wait on, and the call would sit silent until the inactivity limit.
  if (noConsole && state.caller.PortNumber() == 0) {
    messages.NoConsoleForLocalCall();
    return kStartupFailureExitCode;
  }

  StartCall(door);

  door.environmentCode = platform.multitasker.DetectEnvironment();
  door.environmentName = EnvironmentName(door.environmentCode);
  door.supervisor.SetEnvironmentName(door.environmentName);

  CheckVersion(door);  // each check sets its own procedure label
  CheckIndexAtStartup(door);

  MainMenuLoop(door);
  CallExit(door);
}

}  // namespace

int RunDoor(const std::string& commandTail, Platform& platform) { return RunDoor(commandTail, platform, std::cerr); }

int RunDoor(const std::string& commandTail, Platform& platform, std::ostream& errors, ErrorLines lines) {
  Door door(platform, errors);
  try {
    try {
      return StartUp(door, commandTail, errors, lines);
    } catch (const RunTimeError& failure) {
      door.trap.Handle(failure);
    } catch (const std::bad_alloc&) {
      door.trap.Handle(RunTimeError(err::kOutOfMemory, "out of memory"));
    } catch (const std::out_of_range& fault) {
      // A library fault is still a run-time failure: logged, and the line given back.
      door.trap.Handle(RunTimeError(err::kSubscriptOutOfRange, fault.what()));
    } catch (const std::exception& fault) {
      door.trap.Handle(RunTimeError(err::kIllegalFunctionCall, fault.what()));
    }
  } catch (const EndOfCall& end) {
    return end.exitCode;
  } catch (const RunTimeError& late) {
    // A failure inside the trap itself (closing the link, say): nothing is left to try.
    WriteErrorLine(errors, late.what());
    return kStartupFailureExitCode;
  }
}

}  // namespace brelk
