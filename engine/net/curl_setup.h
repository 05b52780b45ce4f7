#pragma once
// Shared libcurl set-up for the HTTP clients of this module. Private to engine/net.
#include <string>
#include <vector>

#include <curl/curl.h>

namespace vel::net_detail {

// Initialises libcurl once per process (safe from any thread).
bool curl_ready();

// A new transfer of `url`, creating the multi handle `multi` on first use; null when libcurl or
// either handle is unavailable. The handle carries the options every transfer of ours uses:
// HTTP and HTTPS only (no other scheme, no redirect following), certificate and host name
// verification always on (against the system's roots, or `ca_file` when given), no signals
// (transfers run on worker threads too).
CURL* new_transfer(void*& multi, const std::string& url, const std::string& ca_file);

// Sends `headers` (kept in `header_list`, which must be null), hands the body to `on_body` with
// `self` and adds the transfer to `multi`. On failure frees `easy` and the list (left null) and
// returns false.
bool start_transfer(void* multi, CURL* easy, const std::vector<std::string>& headers,
                    curl_slist*& header_list, curl_write_callback on_body, void* self);

// Takes a transfer out of `multi` and frees it; `easy` is left null. Nothing when it is null.
void end_transfer(void* multi, void*& easy);

// A short, stable description of a curl failure for error texts.
std::string describe(CURLcode code);

// True when the failure happened while establishing TLS (untrusted or invalid certificate).
bool is_tls_failure(CURLcode code);

}  // namespace vel::net_detail
