// The program's own account of its start, so that the start-up benchmark can say where the time to
// the first page goes: each point is marked once, and when the first page has been drawn one log line
// gives the phases between the points in milliseconds.
#pragma once

enum class EStartupPoint {
  kEntered,            // the program's code runs (the loader and the imports before it)
  kLibrariesLoaded,    // the search restricted and the window's libraries loaded
  kShutdownRequested,  // the requests to end the product's service and processes armed (made later)
  kWindowCreated,      // the skin registered, the window and its controls made
  kFirstPageDrawn,     // the first page laid out and drawn
  kCount
};

// Notes the time of a point; a point already marked keeps its first time.
void MarkStartup(EStartupPoint point);

// Writes the start-up line once, when kEntered and kFirstPageDrawn are marked: "startup: <total> ms to
// the first page (loader <n>, libraries <n>, system programs <n>, skin and window <n>, layout and
// paint <n>)".
void LogStartupTiming();
