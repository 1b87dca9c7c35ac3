#include "setup/CommandLine.h"

#include <algorithm>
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
      folderTail = at + 3;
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

bool SetMode(ESetupMode mode, TSetupOptions& options) {
  if (options.mode != ESetupMode::Interactive && options.mode != mode) {
    options.error = L"/S and /PASSIVE exclude each other";
    return false;
  }
  options.mode = mode;
  return true;
}

// Whether a token ("/" or "-" included, no quotes) names one of the setup's own switches.
bool IsSetupSwitch(const std::wstring& token) {
  if (token.size() < 2) return false;
  const size_t equals = token.find(L'=');
  const std::wstring name = Lower(token.substr(1, equals == std::wstring::npos ? std::wstring::npos : equals - 1));
  if (equals == std::wstring::npos)
    return name == L"s" || name == L"silent" || name == L"passive" || name == L"run" || name == L"?" || name == L"help";
  return name == L"d" || name == L"dir" || name == L"tasks" || name == L"lang" || name == L"log";
}

// The first switch written inside the "/D=" tail, empty when there is none. A word that starts with
// "/" can be no part of a folder in a sound path ("/" reads as "\", and the part before it would end
// in a blank); one that starts with "-" can ("D:\Net -Cafe"), so it counts only when it names one of
// the setup's switches. A silent or passive switch found there still sets the mode: the line is
// refused, and a deployment that asked for no window must get none.
std::wstring SwitchInFolderTail(const std::wstring& tail, TSetupOptions& options) {
  std::wstring first;
  size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && IsBlank(tail[at])) ++at;
    const size_t end = std::min(tail.size(), tail.find_first_of(L" \t", at));
    std::wstring token;
    for (size_t i = at; i < end; ++i)
      if (tail[i] != L'"') token += tail[i];
    at = end;
    if (token.empty() || !(token[0] == L'/' || (token[0] == L'-' && IsSetupSwitch(token)))) continue;
    if (first.empty()) first = token;
    const std::wstring name = Lower(token.substr(1));
    if (name == L"s" || name == L"silent") SetMode(ESetupMode::Silent, options);
    else if (name == L"passive") SetMode(ESetupMode::Passive, options);
  }
  return first;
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
    options.error = std::wstring(L"the folder of ") + switchName + L" is not a full path to a folder on a local drive: [" + typed + L"]";
    return false;
  }
  return true;
}

// The log's copy is written by an administrator wherever the line says: only a file on a local drive,
// named so that it means what it reads. Where it really leads is checked when it is opened.
bool TakeLogCopy(const std::wstring& typed, TSetupOptions& options) {
  const std::wstring value = Trim(typed);
  std::wstring path;
  if (value.empty()) {
    options.error = L"/LOG names no file";
  } else if (value.back() == L'\\' || value.back() == L'/' || !NormaliseLocalPath(value, path) || IsVolumeRoot(path)) {
    options.error = L"/LOG takes a full path to a file on a local drive (no network, device or relative path): [" +
                    value + L"]";
  } else {
    options.logCopy = path;
  }
  return options.IsValid();
}

// One switch, "/" or "-" included. False, with options.error set, when it is not understood.
bool ApplySwitch(const std::wstring& token, TSetupOptions& options) {
  const size_t equals = token.find(L'=');
  const std::wstring name = Lower(token.substr(1, equals == std::wstring::npos ? std::wstring::npos : equals - 1));
  const bool hasValue = equals != std::wstring::npos;
  const std::wstring value = hasValue ? token.substr(equals + 1) : std::wstring();
  if (!hasValue) {
    if (name == L"s" || name == L"silent") return SetMode(ESetupMode::Silent, options);
    if (name == L"passive") return SetMode(ESetupMode::Passive, options);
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
    if (name == L"log") return TakeLogCopy(value, options);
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
  if (hasFolderTail) {
    const std::wstring stray = SwitchInFolderTail(folderTail, options);
    if (!stray.empty())
      options.error = L"the folder of /D is followed by the switch \"" + stray +
                      L"\": /D= takes the rest of the line, so it comes last";
    else
      TakeFolder(Unquote(Trim(folderTail)), L"/D", options);
  }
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
