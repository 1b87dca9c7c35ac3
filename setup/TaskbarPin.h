// Pins an existing link to the taskbar by running the system's pin command on it directly: the
// command's handler, as the machine's command store names it, is created in this process and invoked
// on the link. Needs COM initialised on the calling thread.
#pragma once

#include <string>

// The system's pin command: the class id of its handler, as text, in this value of this key of
// HKEY_LOCAL_MACHINE.
constexpr wchar_t kTaskbarPinCommandKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CommandStore\\shell\\Windows.taskbarpin";
constexpr wchar_t kCommandHandlerValue[] = L"ExplorerCommandHandler";

// The user's pinned-taskbar folder, where Windows keeps a link of each program pinned; empty when the
// application-data folder cannot be found.
std::wstring GetTaskbarFolder();

// Pins the link at linkPath (the desktop or start-menu link the setup has just made). Best effort,
// and writes nothing to the registry: when the machine names no pin command, its handler cannot be
// created, the link is not there or the command fails, one log line says so and nothing changes.
void PinToTaskbar(const std::wstring& linkPath);
