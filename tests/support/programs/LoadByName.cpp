// Loads each library named on the command line by its bare name, the way a careless program does.
// The exit code is the number of names that did not load (2 without any name at all).
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  int failed = 0;
  for (int i = 1; i < argc; ++i)
    if (!::LoadLibraryW(argv[i])) ++failed;
  return failed;
}
