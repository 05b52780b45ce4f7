#include "server/store.h"

#include <set>

#include "server/store_postgres.h"
#include "server/store_sqlite.h"

namespace vel::server {

bool Store::is_url(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> Store::open(const std::string& where, const StoreOptions& opt,
                                   std::string* error) {
    if (is_url(where)) return open_postgres(where, opt, error);
    return open_sqlite(where, opt.full_sync, error);
}

std::string copy_store(Store& from, Store& to) {
    StoreDump d;
    if (!from.dump(d))
        return std::string("reading the ") + from.kind() + " store: " + from.last_error();
    if (!to.load(d)) return std::string("writing the ") + to.kind() + " store: " + to.last_error();
    return {};
}

namespace {
const char* const MONEY_KEYS[] = {"wallet", "bank"};

bool is_count(const Json& v) {
    return v.is_null() || v.is_number_integer();
}
}  // namespace

std::optional<Json> account_delta(const Json& before, const Json& after) {
    if (!before.is_object() || !after.is_object()) return std::nullopt;
    Json delta = Json::object();
    auto other_keys_same = [&](const Json& a, const Json& b) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& k = it.key();
            if (k == "wallet" || k == "bank" || k == "items") continue;
            if (!b.contains(k) || b[k] != it.value()) return false;
        }
        return true;
    };
    if (!other_keys_same(before, after) || !other_keys_same(after, before)) return std::nullopt;
    for (const char* k : MONEY_KEYS) {
        const Json& a = json_at(before, k);
        const Json& b = json_at(after, k);
        if (!is_count(a) || !is_count(b)) return std::nullopt;
        int64_t d = json_int(after, k, 0) - json_int(before, k, 0);
        if (d != 0) delta[k] = d;
    }
    const Json& ia = json_at(before, "items");
    const Json& ib = json_at(after, "items");
    if ((!ia.is_null() && !ia.is_object()) || (!ib.is_null() && !ib.is_object()))
        return std::nullopt;
    Json items = Json::object();
    std::set<std::string> ids;
    for (const Json* side : {&ia, &ib})
        if (side->is_object())
            for (auto it = side->begin(); it != side->end(); ++it) {
                if (!it.value().is_number_integer()) return std::nullopt;
                ids.insert(it.key());
            }
    for (const auto& id : ids)
        if (int64_t d = json_int(ib, id, 0) - json_int(ia, id, 0); d != 0) items[id] = d;
    if (!items.empty()) delta["items"] = std::move(items);
    return delta;
}

void apply_delta(Json& data, const Json& delta) {
    if (!data.is_object() || !delta.is_object()) return;
    for (const char* k : MONEY_KEYS)
        if (json_at(delta, k).is_number_integer())
            data[k] = json_int(data, k, 0) + delta[k].get<int64_t>();
    const Json& items = json_at(delta, "items");
    if (!items.is_object()) return;
    Json& mine = data["items"];
    if (!mine.is_object()) mine = Json::object();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it.value().is_number_integer()) continue;
        int64_t n = json_int(mine, it.key(), 0) + it.value().get<int64_t>();
        if (n > 0)
            mine[it.key()] = n;
        else
            mine.erase(it.key());
    }
}

}  // namespace vel::server
