// Starting the installed client when the setup ends ("/RUN", or the finished page's button). The
// setup runs elevated; a program it starts runs elevated too, unless it is started otherwise.
#pragma once

#include <string>

// Starts the client (a full path) with its arguments. With elevated, as the setup
// itself runs; otherwise with the setup's own token less the administrators' rights (the
// Administrators group for denying only, no privileges beyond the user's, medium integrity), as
// the user's own programs run. True when the process was started.
bool StartClientProcess(const std::wstring& clientPath, const std::wstring& arguments, bool elevated);
