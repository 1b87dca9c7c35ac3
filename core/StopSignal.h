// The process's one request to stop its long work: the install that the user quits. Once it is
// raised, every transfer of CHttpClient ends within about a second (and none starts), and the waits
// made through Wait return at once, so that the install worker reaches its end by itself soon after.
// Lowered again before a new install starts. Any thread may call any of these.
#pragma once

#include <windows.h>

class CStopSignal {
 public:
  static void Raise();
  static void Lower();
  static bool IsRaised();
  // Waits ms milliseconds, or less when the stop is raised meanwhile; false when it was raised.
  static bool Wait(DWORD ms);
};
