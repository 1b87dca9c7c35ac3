// Shell links (.lnk files) of the installed client: on the desktop and in a start-menu folder.
// Every call needs COM initialised on the calling thread (the install worker does that once).
#pragma once

#include <string>

constexpr wchar_t kDesktopLinkName[] = L"岚鹊加速器.lnk";
constexpr wchar_t kStartMenuFolderName[] = L"岚鹊加速器";
constexpr wchar_t kStartMenuClientLinkName[] = L"启动岚鹊加速器.lnk";
constexpr wchar_t kStartMenuUninstallLinkName[] = L"卸载岚鹊加速器.lnk";

// Writes a link whose only property is its target, replacing a link file of that name. The profile
// folders belong to the user, whose programs could plant a junction or link there: the link is
// written only into a folder that is no link and lies under none, and only into a plain file at that
// name, each checked by handle before a byte is written. True only when the link file was saved.
bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath);

// The user's desktop folder; empty when the shell cannot name it.
std::wstring GetDesktopFolder();

// The start-menu link to the client that CreateStartMenuShortcuts writes.
std::wstring GetStartMenuClientLinkPath();

// Links the desktop to installFolder\tvgate.exe. desktopLinkPath receives the link's path only when
// the link was written and is left as it was otherwise.
bool CreateDesktopShortcut(const std::wstring& installFolder, std::wstring& desktopLinkPath);

// The product's folder in the user's start menu; empty when the start menu cannot be found.
std::wstring GetStartMenuProductFolder();

// Creates the product's start-menu folder with a link to the client and one to its uninstaller, with
// the same checks as CreateShortcut (the folder, where it exists, must be a plain folder). True when
// both links were saved; a failed link does not keep the other from being tried.
bool CreateStartMenuShortcuts(const std::wstring& clientPath, const std::wstring& uninstallerPath);
