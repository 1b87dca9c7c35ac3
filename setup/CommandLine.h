// The setup's command line: the switches of an unattended install (silent or passive), its folder,
// tasks, language and log copy, and the help request. Parsing only reads the text; nothing here
// touches the machine.
#pragma once

#include <string>

enum class ESetupMode { Interactive, Passive, Silent };

// The script of the texts (and the language recorded for the client); System: from the user's locale.
enum class ESetupLanguage { System, Simplified, Traditional };

struct TSetupOptions {
  ESetupMode mode = ESetupMode::Interactive;
  bool help = false;
  // Start the installed client at the end ("/RUN").
  bool run = false;
  // The install folder in its normal form; empty: the wizard's own default.
  std::wstring folder;
  // Whether "/TASKS=" was given; otherwise the three tasks keep the wizard's defaults.
  bool tasksGiven = false;
  bool desktopIcon = false;
  bool taskbarPin = false;
  bool autostart = false;
  ESetupLanguage language = ESetupLanguage::System;
  // "/LOG=": a second file that receives every log line, a full local path in its normal form (see
  // NormaliseLocalPath); empty: none.
  std::wstring logCopy;
  // Why the command line was refused (one line, for the log); empty when it was understood. The
  // fields above still hold what was understood, so that a refused silent run stays silent.
  std::wstring error;

  bool IsUnattended() const { return mode != ESetupMode::Interactive; }
  bool IsValid() const { return error.empty(); }
};

// Parses the arguments as the entry point receives them (without the program's own name). Switches
// start with "/" or "-" and are read without regard to case; a value may be quoted in whole or in
// part ("/DIR=\"C:\\a b\"", "\"/DIR=C:\\a b\""). "/D=" takes the rest of the line, blanks included,
// and so must come last: a word in it that starts with "/", or a "-" word that names one of the
// setup's switches, refuses the line (and "/S", "/SILENT" or "/PASSIVE" there still set the mode).
TSetupOptions ParseCommandLine(const wchar_t* arguments);

// The exit codes of unattended installs. The interactive wizard always exits with kExitInstalled.
enum ESetupExitCode : int {
  kExitInstalled = 0,
  kExitBadCommandLine = 1,
  kExitAlreadyRunning = 2,
  kExitApiFailed = 3,
  kExitDownloadFailed = 4,
  kExitUnpackFailed = 5,
  kExitRegistrationFailed = 6,
  kExitCancelled = 7,
  // Not a result of the install: the setup could not start its own machinery (COM, its skin).
  kExitSetupBroken = 8,
};

// What an exit code means, for its log line.
const wchar_t* ExitCodeMeaning(int code);
