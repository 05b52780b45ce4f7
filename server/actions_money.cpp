// Money: paying, shops, the bank and the faction vault.
#include "game/records/account.h"
#include "server/actions.h"

namespace vel::server {

using namespace proto;

bool act_pay(Outcome& o, const Json& req) {
    auto amount = req_amount(o, req, "amount");
    if (!amount || !add_money(o, o.me(), "wallet", -*amount)) return false;
    return true;
}

// Charges the wallet for qty units at the shop's price and adds them to the backpack. The stock,
// money and bag edits all sit in the outcome, so they are committed together or not at all.
bool act_buy(Outcome& o, const Json& req) {
    const Economy& eco = o.server.eco();
    std::string shop = json_str(req, "shop"), item = json_str(req, "item");
    auto qty = req_qty(o, req);
    if (!qty) return false;
    // req_qty lets up to 1000 units through; a purchase is held to 10.
    if (*qty > 10) return o.fail("Quantidade inválida.");
    auto price = eco.shop_price(shop, item);
    if (!price) return o.fail("Item indisponível nesta loja.");
    // The shop must be one the player stands at, when the city places it anywhere.
    bool placed = false, near = false;
    // The scan goes on after a match because several kinds of spot may serve one shop, and
    // standing at one of them is enough.
    for (const auto& k : SERVICE_KINDS)
        if (k.shop == shop) {
            if (!eco.spots(k.kind).empty()) placed = true;
            if (o.server.near_spot(o.actor, {k.kind}, SERVICE_RANGE)) near = true;
        }
    if (placed && !near) return o.fail("Você precisa estar na loja para comprar.");
    // Only the presence of a value matters here, as the units left come from o.stock. An item
    // without one skips the stock check.
    if (auto start = eco.shop_stock(shop, item)) {
        (void)start;
        int64_t& left = o.stock(shop, item);
        if (left < *qty) return o.fail("Estoque esgotado. Volte mais tarde.");
        // Lowered before the weight and money checks, so a refusal below leaves this edit in the
        // outcome. It must not be committed then, and run_action commits only on true.
        left -= *qty;
    }
    if (!backpack_fits(eco, o.me(), item, *qty)) return o.fail("Sua mochila está cheia.");
    if (!add_money(o, o.me(), "wallet", -(*price * *qty))) return false;
    bag_add(o.me()["items"], item, *qty);
    o.ok(fmt::format("Você comprou {}x {} por {}.", *qty, eco.item_name(item),
                     money_text(*price * *qty)));
    return true;
}

static bool at_bank(Outcome& o) {
    // The bank counter, or the cash machine of a department store.
    if (o.server.near_spot(o.actor, {"banco", "loja"}, SERVICE_RANGE)) return true;
    return o.fail("Depósito e saque só no banco ou no caixa eletrônico das lojas.");
}

bool act_deposit(Outcome& o, const Json& req) {
    auto amount = req_amount(o, req, "amount");
    if (!amount || !at_bank(o)) return false;
    // The wallet is debited in the working copy before the bank's limit is tested. If the second
    // call refuses, returning false keeps the first edit from being committed.
    if (!add_money(o, o.me(), "wallet", -*amount) || !add_money(o, o.me(), "bank", *amount))
        return false;
    o.ok(fmt::format("Depósito de {} realizado.", money_text(*amount)));
    return true;
}

bool act_withdraw(Outcome& o, const Json& req) {
    auto amount = req_amount(o, req, "amount");
    if (!amount || !at_bank(o)) return false;
    if (!add_money(o, o.me(), "bank", -*amount) || !add_money(o, o.me(), "wallet", *amount))
        return false;
    o.ok(fmt::format("Saque de {} realizado.", money_text(*amount)));
    return true;
}

bool act_transfer(Outcome& o, const Json& req) {
    auto amount = req_amount(o, req, "amount");
    if (!amount) return false;
    std::string to = json_str(req, "to");
    while (!to.empty() && to.back() == ' ')
        to.pop_back();
    while (!to.empty() && to.front() == ' ')
        to.erase(to.begin());
    if (!valid_name(to)) return o.fail("Nome inválido. Use Nome_Sobrenome.");
    // Past this point the debit and the credit are meant for two different accounts.
    if (to == o.actor.acct.name) return o.fail("Você não pode transferir para si mesmo.");
    AccountRow* other = o.account(to);
    if (!other) return o.fail("Nenhum cidadão com o nome " + display_name(to) + ".");
    // The sender is debited first, so a short balance is reported before the receiver's limit is
    // looked at. Either refusal keeps both edits from being committed.
    if (!add_money(o, o.me(), "bank", -*amount) || !add_money(o, other->data, "bank", *amount))
        return false;
    o.ok(fmt::format("Transferência de {} para {} realizada.", money_text(*amount),
                     display_name(to)));
    o.notice_to(other->id, NOTICE_OK,
                fmt::format("Você recebeu {} de {}.", money_text(*amount),
                            display_name(o.actor.acct.name)));
    o.server.log_action(o.actor, fmt::format("transferred {} to {}", *amount, to));
    return true;
}

bool act_org_deposit(Outcome& o, const Json& req) {
    auto amount = req_amount(o, req, "amount");
    if (!amount) return false;
    std::string org = json_str(json_at(o.me(), "org"), "name");
    if (org.empty()) return o.fail("Você não está em uma facção.");
    int64_t& bank = o.faction_bank(org);
    // The vault is not a field of an account, so add_money does not guard it and the limit is
    // tested here, before the wallet is debited.
    if (bank > MONEY_MAX - *amount) return o.fail("Limite de dinheiro atingido.");
    if (!add_money(o, o.me(), "wallet", -*amount)) return false;
    bank += *amount;
    o.ok(fmt::format("Você depositou {} no cofre da facção.", money_text(*amount)));
    return true;
}

bool act_org_withdraw(Outcome& o, const Json& req) {
    auto amount = req_amount(o, req, "amount");
    if (!amount) return false;
    const Json& org = json_at(o.me(), "org");
    std::string name = json_str(org, "name");
    if (name.empty()) return o.fail("Você não está em uma facção.");
    // Membership is enough to deposit, but taking money out also needs the leader flag in the
    // actor's own org entry.
    if (!json_bool(org, "leader")) return o.fail("Só o líder pode sacar do cofre.");
    int64_t& bank = o.faction_bank(name);
    if (bank < *amount) return o.fail("O cofre da facção não tem esse valor.");
    if (!add_money(o, o.me(), "wallet", *amount)) return false;
    // bank is a reference into the outcome, so this assignment is the edit itself. It waits until
    // the wallet has accepted the amount.
    bank -= *amount;
    o.ok(fmt::format("Você sacou {} do cofre da facção.", money_text(*amount)));
    return true;
}

}  // namespace vel::server
