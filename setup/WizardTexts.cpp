/*
 * Holds the wizard's fixed texts as pairs of simplified and traditional strings. The control and
 * screen-reader action tables are handed out with their lengths. IsTraditionalLocale decides
 * between the two scripts, and FormatDownloadLine builds the progress line under the bar. The
 * tables and constants are static data, so returned pointers stay valid for the whole run, and
 * callers choose one side of each pair with TBilingual::Pick. FormatDownloadLine keeps no state:
 * it builds its line afresh from the TDownloadStatus it is given.
 */
#include "setup/WizardTexts.h"

#include <iterator>

#include "ui/core/AccessibleUI.h"

namespace WizardTexts {

namespace {

// Applied in array order. immediate_install_btn appears twice, once for its tooltip and once for
// its text, so one table sets both properties of that control.
constexpr TControlText kControlTexts[] = {
    {L"immediate_install_btn", TTextProperty::ToolTip, {L"请先勾选服务协议", L"請先勾選服務協議"}},
    {L"show_policy_lab", TTextProperty::Text, {L"同意", L"同意"}},
    {L"show_policy_btn1", TTextProperty::Text, {L" <<用户许可协议>>", L" <<用戶許可協議>>"}},
    {L"show_policy_btn", TTextProperty::Text, {L" <<用户许可协议>>", L" <<用戶許可協議>>"}},
    {L"self_install_btn", TTextProperty::Text, {L"自定义", L"自定義"}},
    {L"return_btn", TTextProperty::Text, {L"自定义", L"自定義"}},
    {L"setup_path_lab", TTextProperty::Text, {L"安装路径：", L"安裝路徑："}},
    {L"selected_path_btn", TTextProperty::Text, {L"更改路径", L"更改路徑"}},
    {L"create_desktop_icon_opt", TTextProperty::Text, {L"创建桌面图标", L"創建桌面圖標"}},
    {L"fast_start_bar_opt", TTextProperty::Text, {L"创建到快速启动栏", L"創建到快速啟動欄"}},
    {L"power_up_opt", TTextProperty::Text, {L"开机自启动", L"開機自啟動"}},
    {L"immediate_startup_btn", TTextProperty::Text, {L"立即体验", L"立即體驗"}},
    {L"progress_tip_lab_desc", TTextProperty::Text, {L"正在安装中，请稍后...", L"正在安裝中，請稍後..."}},
    {L"immediate_install_btn", TTextProperty::Text, {L"立即安装", L"立即安裝"}},
    {L"immediate_install_btn1", TTextProperty::Text, {L"立即安装", L"立即安裝"}},
    {L"min_btn", TTextProperty::AccessibleName, {L"最小化", L"最小化"}},
    {L"close_btn", TTextProperty::AccessibleName, {L"关闭", L"關閉"}},
    {L"lang_select_combo", TTextProperty::AccessibleName, {L"语言", L"語言"}},
};

// Keyed by the UI framework's accessible-action ids, with one entry for each default action a
// screen reader announces.
constexpr TActionText kActionTexts[] = {
    {SkinUI::kAccActionPress, {L"按下", L"按下"}},
    {SkinUI::kAccActionCheck, {L"选中", L"選中"}},
    {SkinUI::kAccActionUncheck, {L"取消选中", L"取消選中"}},
    {SkinUI::kAccActionJump, {L"跳转", L"跳轉"}},
    {SkinUI::kAccActionOpen, {L"打开", L"打開"}},
    {SkinUI::kAccActionClose, {L"关闭", L"關閉"}},
    {SkinUI::kAccActionSelect, {L"选择", L"選擇"}},
};

// Sub-language values as they sit in the upper six bits of a LANGID; IsTraditionalLocale compares
// the LCID's sub-language against these three.
constexpr WORD kSubLangTaiwan = 1;
constexpr WORD kSubLangHongKong = 3;
constexpr WORD kSubLangMacao = 5;

}  // namespace

const TBilingual kOkButton = {L"确定", L"確定"};
const TBilingual kCancelButton = {L"取消", L"取消"};
const TBilingual kQuitQuestion = {L"安装尚未完成，确定退出吗？", L"安裝尚未完成，確定退出嗎？"};
const TBilingual kFolderQuestion = {L"此路径下已有文件存在，确定继续安装吗？", L"此路徑下已有文件存在，確定繼續安裝嗎？"};
const TBilingual kOpenWebSiteButton = {L"打开官网", L"開啟官網"};
const TBilingual kRetryButton = {L"重试", L"重試"};
const TBilingual kAgreementNeededTip = {L"需同意《岚鹊服务协议与隐私政策》", L"需同意《岚鹊服務協議與隱私政策》"};
const TBilingual kFolderDialogTitle = {L"请选择要安装的路径", L"請選擇要安裝的路徑"};
const TBilingual kFavoritesWarning = {L"缺少必要权限！请勿在 收藏夹 或者包含 Favorites 的目录下运行。",
                                      L"缺少必要權限！請勿在 收藏夾 或者包含 Favorites 的目錄下運行。"};
// Shown when the folder box holds something that is not a full path to a folder.
const TBilingual kInvalidFolder = {L"安装路径无效，请选择本机磁盘上的一个完整文件夹路径。",
                                   L"安裝路徑無效，請選擇本機磁碟上的一個完整資料夾路徑。"};
const TBilingual kAnotherSetupRunning = {L"另一个安装程序正在运行，请等它结束后再试。",
                                         L"另一個安裝程式正在執行，請等它結束後再試。"};

const TBilingual kCloseButtonName = {L"关闭", L"關閉"};

const TBilingual kCommandLineHelp = {
    L"命令行参数（不区分大小写，可用 / 或 -）\n"
    L"/S 或 /SILENT：静默安装，不显示任何窗口\n"
    L"/PASSIVE：直接显示安装进度，完成后自动关闭\n"
    L"/DIR=\"路径\"，或放在最后的 /D=路径：本机磁盘上的安装路径\n"
    L"/TASKS=desktop,pin,autostart：桌面图标、快速启动栏、开机自启动\n"
    L"/LANG=zh-CN 或 zh-TW：语言\n"
    L"/LOG=\"文件\"：另写一份日志（本机磁盘上的完整路径）\n"
    L"/RUN：安装完成后启动岚鹊加速器\n"
    L"/? 或 /HELP：显示本说明\n"
    L"\n"
    L"退出码（/S 与 /PASSIVE）\n"
    L"0 安装完成　1 参数错误　2 已有安装程序在运行\n"
    L"3 无法连接服务器或请求被拒绝　4 下载或校验失败\n"
    L"5 解压或移动失败　6 向系统注册失败　7 已取消\n"
    L"8 安装程序无法启动",
    L"命令列參數（不區分大小寫，可用 / 或 -）\n"
    L"/S 或 /SILENT：靜默安裝，不顯示任何視窗\n"
    L"/PASSIVE：直接顯示安裝進度，完成後自動關閉\n"
    L"/DIR=\"路徑\"，或放在最後的 /D=路徑：本機磁碟上的安裝路徑\n"
    L"/TASKS=desktop,pin,autostart：桌面圖標、快速啟動欄、開機自啟動\n"
    L"/LANG=zh-CN 或 zh-TW：語言\n"
    L"/LOG=\"檔案\"：另寫一份日誌（本機磁碟上的完整路徑）\n"
    L"/RUN：安裝完成後啟動岚鹊加速器\n"
    L"/? 或 /HELP：顯示本說明\n"
    L"\n"
    L"結束代碼（/S 與 /PASSIVE）\n"
    L"0 安裝完成　1 參數錯誤　2 已有安裝程式在執行\n"
    L"3 無法連線伺服器或請求被拒絕　4 下載或校驗失敗\n"
    L"5 解壓或移動失敗　6 向系統註冊失敗　7 已取消\n"
    L"8 安裝程式無法啟動"};

// Hands out the static table and sets count to its length. The array has static storage, so
// callers may keep the pointer for the life of the program.
const TActionText* AccessibleActionTexts(size_t& count) {
  count = std::size(kActionTexts);
  return kActionTexts;
}

// Same contract as AccessibleActionTexts, for the table the language switch walks.
const TControlText* ControlTexts(size_t& count) {
  count = std::size(kControlTexts);
  return kControlTexts;
}

// The native name is checked first. Otherwise the low 16 bits of the LCID are its LANGID: the low
// 10 bits are the primary language and the upper 6 the sub-language. Example: 0x0C04 gives primary
// 0x04, LANG_CHINESE, and sub 0x0C04 >> 10 = 3, Hong Kong, so true. 0x0804 gives sub 2, so false.
bool IsTraditionalLocale(LCID lcid, const wchar_t* nativeName) {
  if (nativeName && wcscmp(nativeName, L"中文(繁体)") == 0) return true;
  WORD primary = static_cast<WORD>(lcid & 0x3FF);
  WORD sub = static_cast<WORD>((lcid & 0xFFFF) >> 10);
  return primary == LANG_CHINESE && (sub == kSubLangTaiwan || sub == kSubLangHongKong || sub == kSubLangMacao);
}

// GetLocaleInfoW returns 0 on failure; the name is then passed as null and only the LCID decides.
bool UserPrefersTraditional() {
  LCID lcid = ::GetUserDefaultLCID();
  wchar_t name[256] = {};
  bool haveName = ::GetLocaleInfoW(lcid, LOCALE_SNATIVELANGNAME, name, 256) != 0;
  return IsTraditionalLocale(lcid, haveName ? name : nullptr);
}

}  // namespace WizardTexts

namespace WizardTexts {

namespace {

// Converts bytes to mebibytes with one decimal: 12,900,000 bytes gives "12.3 MB". The zeroed
// buffer and a count one short of its size keep a terminator even when _snwprintf fills the count
// without writing one.
std::wstring Megabytes(int64_t bytes) {
  wchar_t text[32] = {};
  _snwprintf(text, 31, L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

// Reconnecting outranks progress: with reconnection above zero, only the retry message is
// returned. Otherwise each part is appended only when known: total above zero, speed above zero,
// and secondsLeft not negative.
std::wstring FormatDownloadLine(const TDownloadStatus& status, bool useSimplified) {
  if (!status.active) return std::wstring();
  wchar_t text[128] = {};
  if (status.reconnection > 0) {
    _snwprintf(text, 127, useSimplified ? L"网络不稳定，正在重新连接（第 %d 次）…" : L"網路不穩定，正在重新連線（第 %d 次）…",
               status.reconnection);
    return text;
  }
  std::wstring line = (useSimplified ? L"正在下载 " : L"正在下載 ") + Megabytes(status.received);
  if (status.total > 0) line += L" / " + Megabytes(status.total);
  // At or above 1 MiB per second the speed shows in MB/s with one decimal, below it in whole KB/s;
  // 512,000 bytes per second gives "500 KB/s".
  if (status.bytesPerSecond > 0) {
    if (status.bytesPerSecond >= 1024.0 * 1024.0)
      _snwprintf(text, 127, L"  %.1f MB/s", status.bytesPerSecond / (1024.0 * 1024.0));
    else
      _snwprintf(text, 127, L"  %.0f KB/s", status.bytesPerSecond / 1024.0);
    line += text;
  }
  // Minutes are rounded up: 150 seconds gives (150 + 59) / 60 = 3 minutes, and 100 seconds gives
  // 2.
  if (status.secondsLeft >= 0) {
    // Minutes once the seconds would be a long number to read.
    if (status.secondsLeft < 100)
      _snwprintf(text, 127, useSimplified ? L"  剩余约 %lld 秒" : L"  剩餘約 %lld 秒",
                 static_cast<long long>(status.secondsLeft));
    else
      _snwprintf(text, 127, useSimplified ? L"  剩余约 %lld 分钟" : L"  剩餘約 %lld 分鐘",
                 static_cast<long long>((status.secondsLeft + 59) / 60));
    line += text;
  }
  return line;
}

}  // namespace WizardTexts
