#pragma once
// Shared libcurl set-up for the HTTP clients of this module. Private to engine/net.
#include <string>

#include <curl/curl.h>

namespace vel::net_detail {

// Initialises libcurl once per process (safe from any thread).
bool curl_ready();

// Options every transfer of ours uses: HTTP and HTTPS only (no other scheme, no redirect
// following), certificate and host name verification always on (against the system's roots,
// or `ca_file` when given), no signals (transfers run on worker threads too).
void apply_common_options(CURL* easy, const std::string& url, const std::string& ca_file);

// A short, stable description of a curl failure for error texts.
std::string describe(CURLcode code);

// True when the failure happened while establishing TLS (untrusted or invalid certificate).
bool is_tls_failure(CURLcode code);

}  // namespace vel::net_detail
