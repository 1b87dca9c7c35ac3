// Every text the wizard sets itself, in simplified and traditional Chinese, and the choice between
// the two from the user's locale. The window applies them; this unit only knows the words.
#pragma once

#include <windows.h>

#include <string>

#include "core/ControlManager.h"

namespace WizardTexts {

// A text in both scripts.
struct TBilingual {
  const wchar_t* simplified;
  const wchar_t* traditional;
  const wchar_t* Pick(bool useSimplified) const { return useSimplified ? simplified : traditional; }
};

// AccessibleName: what a screen reader says for a control without a text of its own.
enum class TTextProperty { Text, ToolTip, AccessibleName };

// One control text that the language switch sets, in the order they are set.
struct TControlText {
  const wchar_t* controlName;
  TTextProperty property;
  TBilingual text;
};

// The control texts of the language switch, in order.
const TControlText* ControlTexts(size_t& count);

// The words a screen reader uses for the default actions, by the UI framework's language-text id.
struct TActionText {
  int languageId;
  TBilingual text;
};
const TActionText* AccessibleActionTexts(size_t& count);

// Texts chosen at the moment they are shown.
extern const TBilingual kOkButton;
extern const TBilingual kCancelButton;
extern const TBilingual kQuitQuestion;
extern const TBilingual kFolderQuestion;
extern const TBilingual kOpenWebSiteButton;
// The install error box's way to try again after a failed request or download.
extern const TBilingual kRetryButton;
extern const TBilingual kAgreementNeededTip;
extern const TBilingual kFolderDialogTitle;
extern const TBilingual kFavoritesWarning;
extern const TBilingual kInvalidFolder;
// An interactive start while another setup runs without a wizard to hand over (silent or passive).
extern const TBilingual kAnotherSetupRunning;
// The command-line help ("/?"): the switches and the exit codes.
extern const TBilingual kCommandLineHelp;
// The accessible name of the close buttons (the wizard's and the message box's).
extern const TBilingual kCloseButtonName;

// Texts that are the same whatever the language.
constexpr wchar_t kWindowTitle[] = L"安装向导-岚鹊加速器";
constexpr wchar_t kFavoritesOk[] = L"确定";
constexpr wchar_t kErrorRequestConfig[] = L"网络错误，请求安装配置失败";
constexpr wchar_t kErrorRequestData[] = L"网络错误，请求安装数据失败";
constexpr wchar_t kErrorExtract[] = L"安装错误，解压失败";
constexpr wchar_t kProgressFormat[] = L"%d%%";

// The line under the progress bar while the package downloads: received and total size, speed and
// time left as far as they are known ("正在下载 12.3 MB / 58.0 MB  3.2 MB/s  剩余约 15 秒"), or, while
// waiting to reconnect, "网络不稳定，正在重新连接（第 2 次）…". Empty when no download runs.
std::wstring FormatDownloadLine(const TDownloadStatus& status, bool useSimplified);

// The language codes handed to the client and the API.
constexpr wchar_t kCodeSimplified[] = L"zh-cn";
constexpr wchar_t kCodeTraditional[] = L"zh-tw";
inline const wchar_t* LanguageCode(bool useSimplified) {
  return useSimplified ? kCodeSimplified : kCodeTraditional;
}

// Whether a locale reads traditional Chinese: its native language name is "中文(繁体)", or it is
// Chinese of Taiwan, Hong Kong or Macao. nativeName is null when the name could not be read.
bool IsTraditionalLocale(LCID lcid, const wchar_t* nativeName);

// The same decision for the current user.
bool UserPrefersTraditional();

}  // namespace WizardTexts
