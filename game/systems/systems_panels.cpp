// The panel host: the table of panel kinds, opening, closing and rebuilding, the notice column
// and the icon caches.
#include <algorithm>

#include "engine/image/image_decode.h"
#include "engine/os/files.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/hud/hud.h"
#include "game/systems/commerce.h"
#include "game/systems/panel_widgets.h"
#include "game/systems/systems.h"

namespace vel {

namespace {

// 4 MiB (4194304 bytes), the size limit both icon caches pass when they read a file.
constexpr uint64_t ICON_MAX_BYTES = 4u << 20;

// open() checks needs_record before it shows a kind, and rebuild() takes the title, subtitle and
// fill from here. The lookup stops at the first row that matches, so a kind must appear once. A
// null fill means rebuild() adds no content of its own.
const Systems::PanelKind PANEL_KINDS[] = {
    {"mochila", "Mochila", "Seus itens", true,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_backpack(c); }},
    {"garagem", "Garagem", "Seus veículos", true,
     [](Systems& s, VBoxContainer& c) { commerce::fill_garage(s, c); }},
    {"documentos", "Documentos", "Identidade do cidadão", false,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_documents(c); }},
    {"config", "Configurações", "Gráfico e jogo", false,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_config(c); }},
    {"banco", "Banco", "Saldo, depósito e transferência", true,
     [](Systems& s, VBoxContainer& c) { commerce::fill_bank(s, c); }},
    {"status", "Status", "Vida, fome e sede", false,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_status(c); }},
    {"loja", "Loja", "Selecione o item que deseja comprar", true,
     [](Systems& s, VBoxContainer& c) { commerce::fill_shop(s, c); }},
    {"concessionaria", "Concessionária", "Escolha a cor do seu novo Gol", true,
     [](Systems& s, VBoxContainer& c) { commerce::fill_dealer(s, c); }},
    {"bau", "Baú Pessoal", "Guarde itens com segurança", true,
     [](Systems& s, VBoxContainer& c) { s.houses().fill_chest(c); }},
    {"faccao", "Facção", "Membros, cofre e cargos", true,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_faction(c); }},
    {"mdt", "MDT", "Computador da polícia", false,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_mdt(c); }},
    {"spawn", "Onde deseja nascer?", "Escolha o local de entrada na cidade", false,
     [](Systems& s, VBoxContainer& c) { s.health().fill_spawn(c); }},
    {"casa", "Minha casa", "Cofre da casa", false,
     [](Systems& s, VBoxContainer& c) { s.houses().fill_vault(c); }},
    {"pintura", "Pintura", "$2.000 por pintura", false,
     [](Systems& s, VBoxContainer& c) { commerce::fill_paint(s, c); }},
    {"mensagens", "Mensagens", "Converse com quem está na cidade", true,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_messages(c); }},
    {"ajuda", "Ajuda", "Sistemas e comandos da cidade", false,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_help(c); }},
    {"twitter", "Twitter", "O que está acontecendo na cidade", true,
     [](Systems& s, VBoxContainer& c) { s.phone().fill_twitter(c); }},
    // The phone and the map have no card.
    {"celular", "", "", false, nullptr},
    {"mapa", "", "", false, nullptr},
};

// A notice: the paper colour with a 5 px border on the left in the kind's colour, and the
// text in bold white 16 wrapped at word boundaries.
std::unique_ptr<Control> notice_card(const std::string& text, int kind) {
    // Kinds other than error and info, whatever their number, fall through to the accent colour.
    const Color c = kind == proto::NOTICE_ERROR  ? PanelWidgets::ERROR_RED
                    : kind == proto::NOTICE_INFO ? CustomMenu::MUTED
                                                 : CustomMenu::JRED;
    auto style = UIKit::sb(CustomMenu::PAPER, 8);
    style->border_width[0] = 5;
    style->border_color = c;
    style->corner_radius[0] = style->corner_radius[3] = 2;
    auto card = std::make_unique<PanelBox>(style, "Notice");
    card->set_margins(16, 10, 14, 10);
    card->mouse_filter = MouseFilter::Ignore;
    auto label = PanelWidgets::text(text, 16, true, Color(1, 1, 1, 1), true);
    label->h_size_flags = SIZE_EXPAND_FILL;
    card->add(std::move(label));
    // Starts fully transparent; _update_notices() raises the alpha from the card's age.
    card->modulate.a = 0;
    return card;
}

}  // namespace

// Null for a kind outside the table. Callers must check: open() then skips the record test, and
// rebuild() uses the kind itself as the title.
const Systems::PanelKind* Systems::panel_kind_of(std::string_view kind) {
    for (const PanelKind& k : PANEL_KINDS)
        if (k.kind == kind) return &k;
    return nullptr;
}

// Opening over another panel needs no close() first, because rebuild() removes the old one. The
// early returns leave kind_ and the panel on screen as they were, except for the map, which closes
// the panel before it opens.
void Systems::open(const std::string& kind, const std::string& arg) {
    if (captured_) return;  // a capture shows the street
    if (kind == "mapa") {
        close();
        if (ctx_.hud) ctx_.hud->open_map();
        return;
    }
    const PanelKind* k = panel_kind_of(kind);
    const Json& rec = profile().account;
    if (k && k->needs_record && !(rec.is_object() && !rec.empty())) {
        notify(OFFLINE_TEXT, proto::NOTICE_ERROR);
        return;
    }
    // Both must be set before rebuild(), which reads them to choose what to build. They also stay
    // for later rebuilds, so an account update redraws the same panel with the same argument.
    kind_ = kind;
    arg_ = arg;
    phone_.clear_selection();
    row_->hide();
    if (ctx_.set_touch_controls) ctx_.set_touch_controls(false);
    rebuild();
}

void Systems::close() {
    // Taken before the panel and kind_ are cleared, since afterwards both tests would be false.
    const bool was_open = is_open() || panel_;
    _remove_panel();
    kind_.clear();
    arg_.clear();
    // hide_for_capture() sets captured_ before it calls this, so the touch controls stay as they
    // are during a capture.
    if (was_open && ctx_.set_touch_controls && !captured_) ctx_.set_touch_controls(true);
    // No target found by _walk_spots() equals Refresh, so the next walk builds the button row
    // again even if the player has not moved.
    target_ = {Target::Refresh, -1};
}

// Leaves kind_ and arg_ alone, which lets rebuild() swap the widgets while the panel still counts
// as open.
void Systems::_remove_panel() {
    if (!panel_) return;
    // A field of the old panel must not keep the keyboard.
    if (Control* f = Control::focus_owner())
        for (const Node* n = f; n; n = n->parent())
            if (n == panel_) {
                // Focus can sit on a widget deep inside the panel, so the walk goes up the parents
                // and releases it only when it meets this panel. Focus held elsewhere is
                // untouched.
                f->release_focus();
                break;
            }
    panel_->hide();
    // Destroyed at the next frame: the press that closes the panel may come from inside it.
    if (Node* p = panel_->parent()) detached_.push_back(p->remove_child(panel_));
    panel_ = nullptr;
}

// process() calls this near the start of the frame, before the notices and the spots are updated,
// so what those detach lives until the next frame.
void Systems::_drop_detached() {
    detached_.clear();
}

// Builds a whole new widget tree each time, so state kept only in the old widgets, such as
// half-typed text, is lost. _on_account() therefore holds back while the player types, unless a
// notice has arrived.
void Systems::rebuild() {
    _remove_panel();
    if (kind_.empty()) return;
    if (kind_ == "celular") {
        panel_ = phone_.build_phone(*overlay_);
        return;
    }
    const PanelKind* k = panel_kind_of(kind_);
    std::string title = k ? std::string(k->title) : kind_;
    const std::string subtitle = k ? std::string(k->subtitle) : "";
    // The shop's own title comes from the economy file, with arg_ as its key; without one the card
    // reads "Loja".
    if (kind_ == "loja")
        title = json_str(json_at(json_at(profile().eco, "shops"), arg_), "title", "Loja");
    PanelCard card = PanelWidgets::_card(*overlay_, title, subtitle,
                                         ProfileStore::fmt(profile().money()), [this] { close(); });
    // Set before the fill runs, so panel_root() already gives the new card while its content is
    // being added.
    panel_ = card.root;
    if (k && k->fill) k->fill(*this, *card.content);
}

// New cards go to the end of both the column and notice_cards_, so the front is the oldest. With
// MAX_NOTICES at 4, a fifth notice pushes out the first at once, without its fade.
void Systems::notify(const std::string& text, int kind) {
    auto* card = notices_->add(notice_card(text, kind));
    notice_cards_.push_back({card, 0});
    while (notice_cards_.size() > size_t(MAX_NOTICES)) {
        Control* old = notice_cards_.front().card;
        notice_cards_.erase(notice_cards_.begin());
        detached_.push_back(notices_->remove_child(old));
    }
}

// A card lives 0.15 + 3.5 + 0.4 = 4.05 seconds. Its alpha is 0.5 at age 0.075, 1 through the stay,
// and 0.5 again at age 3.85.
void Systems::_update_notices(double dt) {
    constexpr double TOTAL = NOTICE_IN + NOTICE_STAY + NOTICE_OUT;
    for (size_t i = 0; i < notice_cards_.size();) {
        NoticeCard& n = notice_cards_[i];
        n.age += dt;
        // The small margin absorbs rounding in the summed frame times, so a card does not linger
        // one extra frame. After the erase, i already points at the next card, so it is not
        // advanced.
        if (n.age >= TOTAL - 1e-9) {
            detached_.push_back(notices_->remove_child(n.card));
            notice_cards_.erase(notice_cards_.begin() + long(i));
            continue;
        }
        const double a = n.age < NOTICE_IN                 ? n.age / NOTICE_IN
                         : n.age < NOTICE_IN + NOTICE_STAY ? 1.0
                                                           : (TOTAL - n.age) / NOTICE_OUT;
        n.card->modulate.a = float(std::clamp(a, 0.0, 1.0));
        ++i;
    }
}

std::vector<std::string> Systems::notice_texts() const {
    std::vector<std::string> out;
    // Relies on notice_card() adding the label as the card's first child.
    for (const NoticeCard& n : notice_cards_)
        if (auto* l = n.card->child(0) ? dynamic_cast<Label*>(n.card->child(0)) : nullptr)
            out.push_back(l->text());
    return out;
}

// The result may be a null texture: no icon named, a failed read and a failed decode all end that
// way.
TextureRef Systems::_item_icon(const std::string& id) {
    if (auto it = icons_.find(id); it != icons_.end()) return it->second;
    TextureRef tex;
    const std::string rel = json_str(profile().item(id), "icon");
    if (!rel.empty()) {
        // Counts attempts, so a read that fails counts too, while an item without an icon path
        // does not.
        ++icon_reads_;
        auto bytes = os::read_file(AssetPath::p(rel), ICON_MAX_BYTES);
        if (bytes && !bytes->empty())
            if (auto img = decode_webp(as_bytes(*bytes)); img && !img->empty())
                tex = std::make_shared<Texture>(std::move(*img));
    }
    icons_[id] = tex;  // failures too: a missing file is looked for once
    return tex;
}

TextureRef Systems::_menu_icon(const std::string& id) {
    const std::string key = "menu_" + id;
    if (auto it = menu_icons_.find(key); it != menu_icons_.end()) return it->second;
    TextureRef tex;
    ++icon_reads_;
    auto bytes = os::read_file(AssetPath::p("custom/menu/" + id + ".png"), ICON_MAX_BYTES);
    if (bytes && !bytes->empty())
        if (auto img = decode_png(as_bytes(*bytes)); img && !img->empty())
            tex = std::make_shared<Texture>(std::move(*img));
    // Failures are kept here as well, so each id costs one read at most.
    menu_icons_[key] = tex;
    return tex;
}

}  // namespace vel
