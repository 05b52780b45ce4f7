#pragma once
// The SQLite store (WAL journal): one file used by one server.
#include <memory>
#include <string>

#include "server/store.h"

namespace vel::server {

std::unique_ptr<Store> open_sqlite(const std::string& path, bool full_sync, std::string* error);

// Copies the database at db_path into the file `to` while it stays in use (SQLite's online
// backup), through a temporary file renamed at the end. Returns an error text, empty on success.
std::string backup_sqlite(const std::string& db_path, const std::string& to);

}  // namespace vel::server
