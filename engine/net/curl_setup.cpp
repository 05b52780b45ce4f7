/*
 * Builds, starts and tears down the libcurl transfers that the HTTP clients share. A client gets
 * an easy handle from new_transfer, adds its own options, passes it to start_transfer and later
 * gives it to end_transfer, before it cleans up the multi handle. The header list outlives
 * end_transfer, so the client frees that itself.
 */
#include "engine/net/curl_setup.h"

#include <mutex>

namespace vel::net_detail {

bool curl_ready() {
    static std::once_flag once;
    static bool ok = false;
    // Concurrent first callers wait here for the result; a failed initialisation is remembered and
    // not tried again.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

CURL* new_transfer(void*& multi, const std::string& url, const std::string& ca_file) {
    if (!curl_ready()) return nullptr;
    // The multi handle stays with the caller even when no easy handle can be made, so a later call
    // reuses it.
    if (!multi) multi = curl_multi_init();
    CURL* easy = multi ? curl_easy_init() : nullptr;
    if (!easy) return nullptr;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
    return easy;
}

bool start_transfer(void* multi, CURL* easy, const std::vector<std::string>& headers,
                    curl_slist*& header_list, curl_write_callback on_body, void* self) {
    for (const std::string& h : headers)
        header_list = curl_slist_append(header_list, h.c_str());
    // curl keeps a pointer to this list and does not copy it, so the list must live until the
    // transfer has ended.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, self);
    if (curl_multi_add_handle(static_cast<CURLM*>(multi), easy) == CURLM_OK) return true;
    curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
    header_list = nullptr;
    return false;
}

void end_transfer(void* multi, void*& easy) {
    if (!easy) return;
    // A transfer has to leave the multi handle before its own handle is freed.
    curl_multi_remove_handle(static_cast<CURLM*>(multi), static_cast<CURL*>(easy));
    curl_easy_cleanup(static_cast<CURL*>(easy));
    easy = nullptr;
}

std::string describe(CURLcode code) {
    return curl_easy_strerror(code);
}

bool is_tls_failure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

}  // namespace vel::net_detail
