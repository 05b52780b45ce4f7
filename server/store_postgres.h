#pragma once
// The PostgreSQL store: one database shared by several game servers. Accounts are leased to
// one server at a time; money and items sent to an account another server holds travel as
// credits that its server adds to the record. A background thread with a connection of its own
// renews this server's leases and fetches its credits, so the server's thread waits on the
// database only for reads and commits.
#include <memory>
#include <string>

#include "server/store.h"

namespace vel::server {

std::unique_ptr<Store> open_postgres(const std::string& url, const StoreOptions& opt,
                                     std::string* error);

// The URL without its password ("postgresql://velmora:***@host/db"), for logs and errors.
std::string redact_url(const std::string& url);

}  // namespace vel::server
