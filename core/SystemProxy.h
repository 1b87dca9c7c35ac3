// The proxy the current user's Internet settings name for a URL, found as Windows' own HTTP stack
// finds it: an automatic configuration (a script's address or automatic detection) is asked per
// server through WinHTTP, the script run by Windows' proxy service rather than in this process; when it cannot be had, or none is set, the manual proxy applies with its
// bypass list. libcurl's own proxy environment variables win over all of this when one is set.
//
// Every WinHTTP call of the program is in this unit's .cpp.
#pragma once

#include <string>

struct TProxyChoice {
  enum class Source {
    kDirect,       // no proxy for this URL
    kProxy,        // the system names `proxy`
    kEnvironment,  // a proxy environment variable is set: libcurl decides by itself
  };
  Source source = Source::kDirect;
  // "host:port" for kProxy; for kEnvironment the variable's proxy without scheme or credentials.
  std::string proxy;
};

class CSystemProxy {
 public:
  // The choice for one URL. Never fails: settings that cannot be read or understood give kDirect.
  static TProxyChoice ForUrl(const std::string& url);

  // What the automatic configuration script is asked about for url: its scheme, host and a port
  // other than the scheme's default, with the path "/" ("https://host:8443/"). The script's author
  // learns which server is reached, never the path, query or credentials of the request.
  static std::string ScriptQueryUrl(const std::string& url);

  // The value of the first of https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY that is set and not
  // empty, as libcurl reads them for an HTTPS transfer; empty when none is.
  static std::string EnvironmentProxy();

  // From a proxy list as Windows writes it ("host:port", "http=a:1;https=b:2", entries separated by
  // ";" or blanks): the server for URLs of scheme, as "host:port" (port 80 when none is given);
  // empty when the list names none for that scheme.
  static std::string PickProxy(const std::string& list, const std::string& scheme);

  // True when url's host is on the bypass list ("<local>": names without a dot; "[scheme://]host
  // [:port]" entries with "*" wildcards, letter case ignored) or is a loopback address, which is
  // never sent to a proxy unless the list holds "<-loopback>".
  static bool Bypasses(const std::string& bypassList, const std::string& url);

  // " via proxy host:port" for a transfer that went through one, for log lines; empty otherwise.
  static std::string Note(const TProxyChoice& choice);
};
