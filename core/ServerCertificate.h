// A second, independent check of the certificate an HTTPS server presented: the chain must lead to
// a root this machine trusts and the certificate must name the host. libcurl's TLS layer checks the
// same on Windows; this check does not depend on the TLS provider doing it.
#pragma once

#include <cstdint>
#include <string>

typedef void CURL;

// For a transfer on handle that has ended (CURLOPT_CERTINFO must have been set before it). False
// with a reason when the transfer did not end on HTTPS, or the chain or the name does not verify. A handle
// that makes several transfers passes the same verifiedConnection each time (start: ~0): a
// connection libcurl kept alive shows no chain again and is trusted only if it passed before.
bool VerifyServerCertificate(CURL* handle, std::string& error, uint64_t* verifiedConnection = nullptr);

// The same check for a transfer of several that share kept-alive connections (a multi handle), where
// the caller knows the connection in use (by its local address): one that shows no chain is trusted
// only when connectionPassedBefore. Usable while the transfer runs.
bool VerifyServerCertificateOnConnection(CURL* handle, std::string& error, bool connectionPassedBefore);

// True when the URL's scheme is HTTPS (in any letter case).
bool IsHttpsUrl(const std::string& url);

// The host name of a URL: no scheme, user information, port or IPv6 brackets.
std::string HostOfUrl(const std::string& url);
