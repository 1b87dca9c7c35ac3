#include "setup/CommandLine.h"

#include <cwctype>
#include <vector>

#include "setup/InstallFolder.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring Trim(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool StartsWithFolderTail(const wchar_t* at) {
  return (at[0] == L'/' || at[0] == L'-') && (at[1] == L'D' || at[1] == L'd') && at[2] == L'=';
}

// A deployment tool may still quote the "/D=" folder; the quotes are not part of any Windows path.
std::wstring Unquote(std::wstring text) {
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
  return text;
}

// Splits the line into tokens at blanks outside quotes, dropping the quotes; the "/D=" tail, when
// there is one, is returned apart, as written.
std::vector<std::wstring> Tokenise(const wchar_t* line, bool& hasFolderTail, std::wstring& folderTail) {
  std::vector<std::wstring> tokens;
  hasFolderTail = false;
  const wchar_t* at = line ? line : L"";
  for (;;) {
    while (IsBlank(*at)) ++at;
    if (*at == 0) break;
    if (StartsWithFolderTail(at)) {
      hasFolderTail = true;
      folderTail = Unquote(Trim(at + 3));
      break;
    }
    std::wstring token;
    bool quoted = false;
    for (; *at != 0 && (quoted || !IsBlank(*at)); ++at) {
      if (*at == L'"') quoted = !quoted;
      else token += *at;
    }
    tokens.push_back(token);
  }
  return tokens;
}

bool ParseTasks(const std::wstring& list, TSetupOptions& options) {
  options.tasksGiven = true;
  options.desktopIcon = options.taskbarPin = options.autostart = false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(L',', start);
    if (comma == std::wstring::npos) comma = list.size();
    const std::wstring task = Lower(Trim(list.substr(start, comma - start)));
    start = comma + 1;
    if (task.empty()) continue;
    if (task == L"desktop") options.desktopIcon = true;
    else if (task == L"pin") options.taskbarPin = true;
    else if (task == L"autostart") options.autostart = true;
    else {
      options.error = L"unknown task \"" + task + L"\" in /TASKS (desktop, pin, autostart)";
      return false;
    }
  }
  return true;
}

bool TakeFolder(const std::wstring& typed, const wchar_t* switchName, TSetupOptions& options) {
  if (!options.folder.empty()) {
    options.error = L"the install folder is given twice";
    return false;
  }
  if (!NormaliseInstallFolder(typed, options.folder)) {
    options.error = std::wstring(L"the folder of ") + switchName + L" is not a full path to a folder: [" + typed + L"]";
    return false;
  }
  return true;
}

// One switch, "/" or "-" included. False, with options.error set, when it is not understood.
bool ApplySwitch(const std::wstring& token, TSetupOptions& options) {
  const size_t equals = token.find(L'=');
  const std::wstring name = Lower(token.substr(1, equals == std::wstring::npos ? std::wstring::npos : equals - 1));
  const bool hasValue = equals != std::wstring::npos;
  const std::wstring value = hasValue ? token.substr(equals + 1) : std::wstring();
  auto setMode = [&](ESetupMode mode) {
    if (options.mode != ESetupMode::Interactive && options.mode != mode) {
      options.error = L"/S and /PASSIVE exclude each other";
      return false;
    }
    options.mode = mode;
    return true;
  };
  if (!hasValue) {
    if (name == L"s" || name == L"silent") return setMode(ESetupMode::Silent);
    if (name == L"passive") return setMode(ESetupMode::Passive);
    if (name == L"run") return options.run = true;
    if (name == L"?" || name == L"help") return options.help = true;
  } else {
    if (name == L"dir") return TakeFolder(value, L"/DIR", options);
    if (name == L"tasks") return ParseTasks(value, options);
    if (name == L"lang") {
      const std::wstring code = Lower(Trim(value));
      if (code == L"zh-cn") options.language = ESetupLanguage::Simplified;
      else if (code == L"zh-tw") options.language = ESetupLanguage::Traditional;
      else options.error = L"unknown language \"" + value + L"\" in /LANG (zh-CN, zh-TW)";
      return options.IsValid();
    }
    if (name == L"log") {
      options.logCopy = Trim(value);
      if (options.logCopy.empty()) options.error = L"/LOG names no file";
      return options.IsValid();
    }
  }
  options.error = L"unknown switch \"" + token + L"\"";
  return false;
}

}  // namespace

TSetupOptions ParseCommandLine(const wchar_t* arguments) {
  TSetupOptions options;
  bool hasFolderTail = false;
  std::wstring folderTail;
  const std::vector<std::wstring> tokens = Tokenise(arguments, hasFolderTail, folderTail);
  // Every switch is read even after a refused one: the mode decides how the refusal is reported.
  std::wstring firstError;
  for (const std::wstring& token : tokens) {
    options.error.clear();
    if (token.size() < 2 || (token[0] != L'/' && token[0] != L'-')) options.error = L"unknown argument \"" + token + L"\"";
    else ApplySwitch(token, options);
    if (firstError.empty()) firstError = options.error;
  }
  options.error.clear();
  if (hasFolderTail) TakeFolder(folderTail, L"/D", options);
  if (firstError.empty()) firstError = options.error;
  options.error = firstError;
  return options;
}

const wchar_t* ExitCodeMeaning(int code) {
  switch (code) {
    case kExitInstalled: return L"installed";
    case kExitBadCommandLine: return L"bad command line";
    case kExitAlreadyRunning: return L"another setup is running";
    case kExitApiFailed: return L"no API server reachable, or the API refused the request";
    case kExitDownloadFailed: return L"the package could not be downloaded or failed its check";
    case kExitUnpackFailed: return L"unpacking or moving the client into place failed";
    case kExitRegistrationFailed: return L"the client is in place, but registering it with Windows failed";
    case kExitCancelled: return L"cancelled";
    case kExitSetupBroken: return L"the setup could not start";
    default: return L"unknown";
  }
}
