/*
 * Runs one customization session, from taking over the camera and the player's input to keeping or
 * dropping the edited look. _ready copies the current look into state_.opening and state_.work;
 * the catalog edits work, and preview marks it for process to put on the player. Shops pass
 * through confirm and, when online with something to pay, wait in the paying_ state until
 * pay_answered. Normal endings go through commit, which saves work or restores opening, while
 * abandon skips that; both end in finish, which sets done_, releases what was taken and emits
 * finished.
 */
#include "game/custom/custom_screen.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/os/device.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"
#include "game/characters/appearance.h"
#include "game/characters/custom_db.h"
#include "game/core/profile.h"
#include "game/custom/ui_kit.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"

namespace vel {

namespace {

// Entries are filled by position, so the field order must match the MODES table. cart and close
// are copied to the menu's show_cart and show_close.
struct ModeTexts {
    const char* mode;
    const char* small;
    const char* big;
    const char* main;
    const char* secondary;
    const char* hint;
    bool cart;
    bool close;
};
constexpr const char* SHOP_MAIN = "Finalizar compra";
constexpr const char* SHOP_HINT = "Os itens trocados entram no carrinho.";
// texts_of falls back to index 1, so the clothing entry has to stay second. The police title ends
// in a separator because show_menu appends the corporation's name to it.
constexpr ModeTexts MODES[] = {
    {"create", "Selecione as características do seu personagem", "Crie o seu personagem",
     "Criar personagem", "Voltar", "Escolha rosto, cabelo, cor da pele e roupas.", false, false},
    {"clothing", "Escolha as peças e salve o visual", "Loja de Roupas", SHOP_MAIN, "", SHOP_HINT,
     true, true},
    {"acessorie", "Bonés, óculos, relógios e mais", "Acessórios", SHOP_MAIN, "", SHOP_HINT, true,
     true},
    {"barber", "Cabelo, barba e maquiagem", "Barbearia", SHOP_MAIN, "", SHOP_HINT, true, true},
    {"tattoo", "Escolha onde e qual tatuagem", "Loja de Tatuagem", SHOP_MAIN, "", SHOP_HINT, true,
     true},
    {"police", "Fardamento da corporação", "Vestiário • ", "Confirmar farda", "Retirar farda",
     "Vestiário da Polícia Militar.", false, true},
};

const ModeTexts& texts_of(const std::string& mode) {
    for (const auto& m : MODES)
        if (mode == m.mode) return m;
    return MODES[1];  // an unknown mode reads like a shop with nothing in it
}

// Decides whether confirm charges for the cart and whether update_cart fills it. A new paid mode
// has to be added here as well as to MODES.
bool is_shop(const std::string& mode) {
    return mode == "clothing" || mode == "acessorie" || mode == "barber" || mode == "tattoo";
}

TextureRef screen_icon(const std::string& rel) {
    return CustomCatalog::ui_texture(rel);
}

// The screen's own cards: it sees every event before the places' layer routes it, so the menu
// can turn free-area drags and wheel turns into rotation and zoom.
class CardsLayer : public CanvasLayer {
  public:
    explicit CardsLayer(CustomScreen* s)
        : CanvasLayer(CustomScreen::CARDS_LAYER, "CustomCards"), s_(s) {}
    // The menu merely observes the event, with its own layer's scale (1 if it has no layer);
    // normal routing then continues, so buttons still receive it.
    bool layer_input(const InputEvent& ev) override {
        if (CustomMenu* m = s_->menu()) {
            CanvasLayer* l = m->canvas_layer();
            m->observe_input(ev, l ? l->content_scale() : 1.0f);
        }
        return CanvasLayer::layer_input(ev);
    }

  private:
    CustomScreen* s_;
};

// Takes every pointer event below a confirmation card.
class Dim : public ColorRect {
  public:
    explicit Dim(Color c) : ColorRect(c, "Dim") { mouse_filter = MouseFilter::Stop; }
    bool gui_input(const InputEvent&, glm::vec2) override { return true; }
};

std::unique_ptr<Button> accent_button(std::string text) {
    auto b = fill_button(std::move(text), CustomMenu::JRED, CustomMenu::RED2,
                         CustomMenu::JRED.darkened(0.25f), CustomMenu::ON_ACCENT, 18);
    b->set_custom_minimum_size({0, 48});
    return b;
}

std::unique_ptr<Button> teal_button(std::string text) {
    auto b = fill_button(std::move(text), CustomMenu::TEAL, CustomMenu::TEAL_HOVER,
                         CustomMenu::TEAL_PRESSED, CustomMenu::INK, 18);
    b->set_custom_minimum_size({0, 48});
    return b;
}

}  // namespace

// Values are the height above the player's position to look at, then the distance from it. Any
// other name, including the "body" used in this code, gives the full figure from 3.1 away.
CustomScreen::Focus CustomScreen::focus_preset(const std::string& name) {
    if (name == "face") return {1.64f, 0.95f};
    if (name == "torso") return {1.3f, 1.7f};
    if (name == "legs") return {0.62f, 2.0f};
    if (name == "feet") return {0.25f, 1.5f};
    return {1.0f, 3.1f};
}

CustomScreen::CustomScreen(std::string mode, Node3D* world, Player* player)
    : CustomScreen(std::move(mode), world, player, Game(), Net()) {}

CustomScreen::CustomScreen(std::string mode, Node3D* world, Player* player, ProfileStore& profile,
                           NetSession& net)
    : Control("CustomScreen"),
      profile_(profile),
      net_(net),
      world_(world),
      player_(player),
      catalog_(state_, {[this] { preview(); },
                        [this] {
                            // There is no menu during the gender step, so a refresh requested then
                            // does nothing.
                            if (menu_) menu_->refresh();
                        },
                        [this] { show_menu(); }}) {
    state_.mode = std::move(mode);
    mouse_filter = MouseFilter::Ignore;
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
}

// Both listeners capture this and may still be connected if the screen is destroyed while a
// payment is waiting.
CustomScreen::~CustomScreen() {
    if (account_listener_) net_.account_changed.disconnect(account_listener_);
    if (notice_listener_) net_.notice.disconnect(notice_listener_);
    // The camera is the scene's child: a screen that never finished leaves it to the scene.
}

void CustomScreen::_ready() {
    CustomDB::load_data();
    // Without a saved character the look the player is already wearing is the starting point; the
    // profile's look is used when one exists or there is no player to read.
    const Json& source = profile_.has_character() || !player_ ? profile_.look : player_->look;
    // opening is what the player gets back when the session ends without keeping, so it must not
    // change after this.
    state_.opening = Appearance::normalize(source);
    state_.work = state_.opening;
    state_.gender = json_str(state_.work, "gender", "female");
    if (player_) player_->set_input_locked(true);

    if (world_) {
        camera_ = world_->emplace<Camera3D>("CustomCamera");
        camera_->fov = FOV;
        camera_->near = NEAR;
        // Matches the player's camera so the background is drawn to the same depth as before the
        // screen opened.
        if (player_ && player_->camera) camera_->far = player_->camera->far;
        camera_->make_current();
        auto* light = camera_->emplace<OmniLight3D>("CustomLight");
        light->energy = 1.4f;
        light->range = 7.0f;
    }
    // Read once. Later rotation turns the model while the camera keeps this heading, which is what
    // lets the player be seen from other sides.
    yaw_ = player_ ? player_->_model_yaw() : 0.0f;
    // Jumps straight into place; a smoothed first step would glide in from wherever the new camera
    // started.
    place_camera(false, 0);

    cards_ = add(std::make_unique<CardsLayer>(this));

    if (state_.mode == "create") {
        // Emptied so that pick_gender does not return early for the gender already set, and
        // creation starts from that gender's defaults.
        state_.work = Json::object();
        pick_gender(state_.gender);
        build_step_indicator();
        show_gender_step();
    } else if (state_.mode == "police") {
        // Comes before show_menu, so the tabs and the title are built from the state it leaves.
        catalog_.enter_police_preview();
        show_menu();
    } else {
        show_menu();
        preview();  // the tattoo studio shows the bare skin from the start
    }
}

// --- look and body ---

void CustomScreen::pick_gender(const std::string& g) {
    // Picking the same gender again keeps the edits made so far; an empty work look forces the
    // defaults to be built. A real change of gender replaces all of work.
    if (g == state_.gender && !state_.work.empty()) return;
    state_.gender = g;
    state_.work = Appearance::default_for(g);
    const Json& hairs = json_at(
        json_at(json_at(json_at(CustomDB::load_data(), "create"), "subCategories"), g), "hairs");
    // Takes the first hair of the first group listed for this gender. If the list is missing or
    // empty, the default look's hair stays.
    if (hairs.is_array() && !hairs.empty() && hairs[0].is_array() && !hairs[0].empty())
        state_.work["hair"] = json_str(hairs[0][0], "name");
    state_.work["eyebrown"] = "eyebrown_1";
    preview();
    restyle_gender_buttons();
}

void CustomScreen::restyle_gender_buttons() {
    for (size_t i = 0; i < gender_buttons_.size(); ++i) {
        // Index 0 must be the male button, as show_gender_step adds it. For "female", index 0
        // gives true == false, so it is off, and index 1 gives false == false, so it is on.
        const bool on = (i == 0) == (state_.gender == "male");
        Button* b = gender_buttons_[i];
        const Color n = on ? CustomMenu::JRED : CustomMenu::TEAL;
        const Color h = on ? CustomMenu::RED2 : CustomMenu::TEAL_HOVER;
        const Color p = on ? CustomMenu::JRED.darkened(0.25f) : CustomMenu::TEAL_PRESSED;
        b->style[0] = UIKit::sb(n, 12);
        b->style[1] = UIKit::sb(h, 12);
        b->style[2] = UIKit::sb(p, 12);
        b->style[3] = b->style[0];
        // paint calls itself to reach labels and icons at any depth. It captures itself by
        // reference, so it must not be stored beyond this loop pass.
        std::function<void(Control&)> paint = [on, &paint](Control& c) {
            if (auto* l = dynamic_cast<Label*>(&c))
                l->font_color = on ? CustomMenu::ON_ACCENT : CustomMenu::INK;
            if (auto* t = dynamic_cast<TextureRect*>(&c))
                t->color = on ? CustomMenu::ON_ACCENT : CustomMenu::INK;
            c.for_each_child_control(paint);
        };
        b->for_each_child_control(paint);
    }
}

// In the tattoo studio the body is shown in the gender's default clothes. The swap is made on a
// copy, so work keeps the real clothes and they are what commit saves.
Json CustomScreen::preview_look() const {
    if (state_.mode != "tattoo") return state_.work;
    Json shown = state_.work;
    shown["clothes"] = json_at(Appearance::default_for(state_.gender), "clothes");
    return shown;
}

// Marks the look as changed and leaves the dressing to process, so several changes within one
// frame cost a single set_look. The cart is updated at once.
void CustomScreen::preview() {
    dirty_ = true;
    update_cart();
}

void CustomScreen::dress_now() {
    dirty_ = false;
    if (player_) player_->set_look(preview_look());
}

// --- menu ---

void CustomScreen::show_menu() {
    // Replaces any existing menu. The old one may be the sender of the signal that led here, so it
    // is hidden now and freed later.
    if (menu_) {
        menu_->hide();
        menu_->queue_free();
        menu_ = nullptr;
    }
    const ModeTexts& t = texts_of(state_.mode);
    auto m = std::make_unique<CustomMenu>();
    m->title_small = t.small;
    m->title_big = state_.mode == "police"
                       ? std::string(t.big) + CustomCatalog::corp_display(state_.corp)
                       : t.big;
    m->show_cart = t.cart;
    m->show_close = t.close;
    m->main_text = t.main;
    m->secondary_text = t.secondary;
    m->hint = t.hint;
    m->tabs = catalog_._build_tabs();
    m->confirm_pressed.connect([this] { confirm(); });
    m->close_pressed.connect([this] { close(); });
    m->secondary_pressed.connect([this] { secondary(); });
    m->tab_changed.connect([this](int i) {
        // menu_ is null until add returns below, so a tab signal raised before then falls back to
        // the body view.
        const MenuTab* tab = menu_ ? menu_->current_tab() : nullptr;
        (void)i;
        apply_focus(tab ? tab->focus : "body");
    });
    m->rotate_drag.connect([this](float px) { request_rotate(px); });
    m->zoom.connect([this](int d) { request_zoom(d); });
    menu_ = add(std::move(m));
    // The first tab's focus is applied by hand, so the view is right without waiting for a tab
    // change.
    const MenuTab* first = menu_->tabs.empty() ? nullptr : &menu_->tabs.front();
    apply_focus(first ? first->focus : "body");
    update_cart();
}

void CustomScreen::update_cart() {
    // While a payment is waiting the cart and the button text stay as they were when it was
    // confirmed.
    if (!menu_ || !is_shop(state_.mode) || paying_) return;
    const auto lines = catalog_._cart_lines();
    menu_->set_cart(lines);
    const int64_t total = CustomCatalog::total(lines);
    menu_->set_main_text(total > 0 ? "Finalizar compra ($ " + CustomMenu::_fmt(total) + ")"
                                   : "Finalizar compra");
}

// --- camera ---

void CustomScreen::apply_focus(const std::string& name) {
    focus_ = focus_preset(name);
    // Each new focus starts at its own distance, dropping the zoom of the previous one. The camera
    // glides there through process.
    zoom_ = 1.0f;
}

void CustomScreen::request_zoom(int dir) {
    // zoom_ multiplies the focus distance, so a larger value means farther away; the clamp keeps
    // it within ZOOM_MIN and ZOOM_MAX.
    zoom_ = std::clamp(zoom_ + ZOOM_STEP * float(dir), ZOOM_MIN, ZOOM_MAX);
}

void CustomScreen::request_rotate(float pixels) {
    if (!player_) return;
    player_->_set_model_yaw(player_->_model_yaw() + ROTATE_PER_PX * pixels);
}

void CustomScreen::place_camera(bool smooth, double dt) {
    if (!camera_ || !player_) return;
    // The camera stands on the side the model faced when the screen opened: yaw 0 gives a heading
    // along +z.
    const glm::vec3 heading(std::sin(yaw_), 0.0f, std::cos(yaw_));
    const float d = focus_.distance * zoom_;
    const glm::vec3 target = player_->global_position() + glm::vec3(0, focus_.height, 0);
    // The eye is raised by 0.08 of the distance for a slight downward view. With the body focus at
    // zoom 1, d is 3.1 and the rise about 0.25.
    const glm::vec3 eye = target + heading * d + glm::vec3(0, 0.08f * d, 0);
    Transform3D want = Transform3D::looking_at(eye, target);
    // Moves the camera sideways by 0.3 of the distance (0.93 at 3.1) after the direction is fixed,
    // so the player appears off centre. Shifting the eye before looking_at would turn the view
    // back onto the player.
    want.origin = eye - want.basis[0] * (0.3f * d);
    if (!smooth) {
        camera_->set_global_transform(want);
        return;
    }
    // The share of the remaining way covered this frame: 0.1 at 60 frames per second. The clamp to
    // 1 stops a long frame, over a sixth of a second, from overshooting.
    const float k = std::clamp(float(dt) * 6.0f, 0.0f, 1.0f);
    const Transform3D now = camera_->global_transform();
    const glm::quat q =
        glm::normalize(glm::slerp(glm::quat_cast(now.basis), glm::quat_cast(want.basis), k));
    camera_->set_global_transform(
        Transform3D::from_quat(q, now.origin + (want.origin - now.origin) * k));
}

// --- buttons ---

void CustomScreen::confirm() {
    // Ignored once the screen has ended or while a payment waits, so a second tap cannot charge
    // twice. Creation just raises a confirmation card here, police and unknown modes save without
    // payment, and shops go on to the cart.
    if (done_ || paying_) return;
    const std::string& mode = state_.mode;
    if (mode == "create") {
        step_ = 2;
        restyle_step_indicator();
        // Gives an empty card root for the confirmation. The menu stays alive beneath the dimmer,
        // so cancelling returns to it with the choices intact.
        clear_cards();
        auto* dim = cards_root_->add(std::make_unique<Dim>(Color(0, 0, 0, 0.45f)));
        dim->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        auto* centre = dim->emplace<CenterContainer>("Centre");
        centre->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        auto* card = centre->emplace<Panel>(
            UIKit::sb(CustomMenu::PAPER, 14, Color(1, 1, 1, 0.06f), 1, 12), "ConfirmCard");
        card->set_custom_minimum_size({460, 0});
        auto* stack = UIKit::inset_stack(*card, 22, 18, 22, 20, 12);
        auto* bar = stack->emplace<ColorRect>(CustomMenu::JRED, "Bar");
        bar->set_custom_minimum_size({0, 3});
        stack->add(UIKit::label("Finalizar personagem", "body_bold", 22, CustomMenu::INK));
        auto text = UIKit::label(
            "Deseja prosseguir com a ação e finalizar o seu personagem? Só será possível trocar "
            "comprando novamente.",
            "body", 15, CustomMenu::MUTED);
        text->autowrap = true;
        stack->add(std::move(text));
        auto* row = stack->emplace<HBoxContainer>("Buttons");
        row->separation = 12;
        auto cancel = teal_button("Cancelar");
        cancel->h_size_flags = SIZE_EXPAND_FILL;
        cancel->pressed.connect([this] { cancel_creation(); });
        row->add(std::move(cancel));
        auto ok = accent_button("Confirmar");
        ok->h_size_flags = SIZE_EXPAND_FILL;
        ok->pressed.connect([this] { confirm_creation(); });
        row->add(std::move(ok));
        return;
    }
    if (mode == "police") {
        state_.work["skin"] = CustomDB::police_skin(state_.gender);
        commit(true);
        return;
    }
    if (!is_shop(mode)) {
        commit(true);
        return;
    }
    const auto lines = catalog_._cart_lines();
    const int64_t total = CustomCatalog::total(lines);
    // Nothing has been changed at this point, so the screen stays open and the player can take
    // items out and try again.
    if (total > profile_.money()) {
        toast("Dinheiro insuficiente ($ " + CustomMenu::_fmt(total) + ").");
        return;
    }
    if (total > 0 && net_.is_online()) {
        // The look is kept only once the server took the money.
        paying_ = true;
        pay_wait_ = 0;
        paying_total_ = total;
        // Both the proof of payment and the refund are worked out from this value, so it must be
        // read before add_money lowers the wallet.
        wallet_before_ = profile_.money();
        // Accepts once the wallet has dropped by the price: with 500 before and a total of 120, a
        // record of 380 or less counts and one still showing 500 is ignored. A missing wallet
        // reads as unchanged.
        account_listener_ = net_.account_changed.connect([this](const Json&) {
            if (json_int(profile_.account, "wallet", wallet_before_) <=
                wallet_before_ - paying_total_)
                pay_answered(true, "");
        });
        // Any error notice that arrives while paying is taken as the refusal, and its text becomes
        // the toast.
        notice_listener_ = net_.notice.connect([this](uint8_t kind, const std::string& text) {
            if (kind == proto::NOTICE_ERROR) pay_answered(false, text);
        });
        if (menu_) menu_->set_main_text(menu_->main_text, false);
        // Comes after both listeners are connected, so an answer cannot arrive unheard.
        profile_.add_money(-total);
        return;
    }
    // Reached with an empty or free cart, or offline; there is no answer to wait for, so the
    // purchase completes at once.
    if (total > 0) profile_.add_money(-total);
    pay_answered(true, "");
}

// The single exit of a payment, for acceptance, refusal, timeout and purchases that needed no
// waiting. paying_ is cleared first, and the listener ids go back to 0 so the destructor does not
// disconnect them again.
void CustomScreen::pay_answered(bool ok, const std::string& why) {
    const bool was_paying = paying_;
    paying_ = false;
    if (account_listener_) net_.account_changed.disconnect(account_listener_);
    if (notice_listener_) net_.notice.disconnect(notice_listener_);
    account_listener_ = notice_listener_ = 0;
    // With 500 before and a total of 120, the wallet is put back to 500 only if it still reads
    // 380; any other value is left alone. The screen then ends with the opening look, and the
    // toast comes after commit so that it is placed in the surviving layer.
    if (!ok) {
        // The mirrored wallet was lowered at once; no newer record came, so put it back.
        if (was_paying && profile_.account.is_object() && !profile_.account.empty() &&
            json_int(profile_.account, "wallet", -1) ==
                std::max<int64_t>(0, wallet_before_ - paying_total_))
            profile_.account["wallet"] = wallet_before_;
        last_toast_ = why;  // readable by the listeners of finished
        commit(false);
        toast(why);
        return;
    }
    // Bought items are recorded in the look itself as "key|value", without duplicates. This has to
    // happen before commit, which saves and sends work.
    Json& owned = state_.work["owned"];
    if (!owned.is_array()) owned = Json::array();
    for (const CartLine& l : catalog_._cart_lines()) {
        const std::string id = l.key + "|" + l.value;
        if (std::find(owned.begin(), owned.end(), Json(id)) == owned.end()) owned.push_back(id);
    }
    commit(true);
}

// In creation this goes back to the gender step and keeps work. For police it puts on the casual
// skin and saves that, so the session ends as kept. Shops have no action here.
void CustomScreen::secondary() {
    if (done_ || paying_) return;
    if (state_.mode == "create") {
        show_gender_step();
    } else if (state_.mode == "police") {
        state_.work["skin"] = CustomDB::casual_skin(state_.gender);
        commit(true);
    }
}

void CustomScreen::close() {
    // Creation cannot be closed this way, and a waiting payment must be answered first.
    if (done_ || paying_ || state_.mode == "create") return;
    commit(false);
}

void CustomScreen::confirm_creation() {
    if (done_) return;
    // The mark is part of the look, so it is saved and sent along with it.
    state_.work["created"] = true;
    commit(true);
}

void CustomScreen::cancel_creation() {
    clear_cards();
    step_ = 1;
    restyle_step_indicator();
}

// Keeping writes work to the profile, the player and the server; otherwise the player gets the
// opening look back and nothing is sent. The player is dressed in work itself, which also ends the
// tattoo studio's default clothes.
void CustomScreen::commit(bool keep) {
    if (done_) return;
    if (keep) {
        profile_.set_look(state_.work);
        if (player_) player_->set_look(state_.work);
        net_.send_look(state_.work);
    } else if (player_) {
        player_->set_look(state_.opening);
    }
    dirty_ = false;
    finish(keep);
}

// Ends the session without touching the look: the player keeps what it has on, and neither the
// profile nor the server is told.
void CustomScreen::abandon() {
    if (done_) return;
    dirty_ = false;
    finish(false);
}

// done_ is set first so that listeners of finished cannot end the screen a second time. Removal is
// queued, not immediate, because callers such as pay_answered still use the screen after this
// returns.
void CustomScreen::finish(bool keep) {
    done_ = true;
    if (player_) player_->set_input_locked(false);
    hide();
    if (camera_) {
        camera_->queue_free();
        camera_ = nullptr;
    }
    queue_free();
    finished.emit(keep);
}

// --- creation steps ---

void CustomScreen::clear_cards() {
    // Always leaves a fresh, empty root. The old cards are freed later because the button whose
    // press led here may be among them. The step indicator and toasts sit directly in cards_ and
    // so survive.
    if (cards_root_) {
        cards_root_->hide();
        cards_root_->queue_free();
    }
    auto root = std::make_unique<Control>("Cards");
    root->mouse_filter = MouseFilter::Ignore;
    root->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    cards_root_ = cards_->add(std::move(root));
}

void CustomScreen::build_step_indicator() {
    auto* row = cards_->emplace<HBoxContainer>("Steps");
    row->separation = 0;
    row->alignment = BoxAlign::Center;
    row->mouse_filter = MouseFilter::Ignore;
    // Three boxes and two bars, all 56 wide, take 280 of the 300; the offset of -150 centres the
    // row.
    UIKit::place(*row, 0.5f, 0, {-150, 18}, {300, 56});
    const char* icons[] = {"genre/icon_genre.png", "genre/icon_clothes.png",
                           "genre/icon_check.png"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto* bar = row->emplace<ColorRect>(CustomMenu::PAPER, "Bar");
            bar->set_custom_minimum_size({56, 4});
            bar->v_size_flags = SIZE_SHRINK_CENTER;
            step_bars_.push_back(bar);
        }
        auto* box = row->emplace<Panel>(UIKit::sb(CustomMenu::PAPER, 10), "Step");
        box->set_custom_minimum_size({56, 56});
        auto* icon = box->emplace<TextureRect>(screen_icon(icons[i]), "Icon");
        icon->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        icon->set_offsets(12, 12, -12, -12);
        icon->expand = true;
        icon->stretch_mode = StretchMode::KeepAspectCentered;
        step_boxes_.push_back(box);
    }
    indicator_ = row;
    restyle_step_indicator();
}

// Boxes up to step_ are lit, and bar i leads to box i + 1. At step 1, boxes 0 and 1 and the first
// bar are red while the second bar and box 2 are not.
void CustomScreen::restyle_step_indicator() {
    for (size_t i = 0; i < step_boxes_.size(); ++i) {
        const bool reached = int(i) <= step_;
        // These unchecked casts rely on build_step_indicator storing Panels in step_boxes_ and
        // ColorRects in step_bars_.
        auto* box = static_cast<Panel*>(step_boxes_[i]);
        box->style = UIKit::sb(reached ? CustomMenu::JRED : CustomMenu::PAPER, 10);
        box->for_each_child_control([reached](Control& c) {
            if (auto* t = dynamic_cast<TextureRect*>(&c))
                t->color = reached ? CustomMenu::ON_ACCENT : CustomMenu::MUTED;
        });
    }
    for (size_t i = 0; i < step_bars_.size(); ++i)
        static_cast<ColorRect*>(step_bars_[i])->color =
            int(i) + 1 <= step_ ? CustomMenu::JRED : CustomMenu::PAPER;
}

void CustomScreen::show_gender_step() {
    step_ = 0;
    restyle_step_indicator();
    clear_cards();
    // The editor menu goes away but work is left alone, so returning to the editor with the same
    // gender shows the earlier choices.
    if (menu_) {
        menu_->hide();
        menu_->queue_free();
        menu_ = nullptr;
    }
    apply_focus("body");
    // The old pointers belong to cards that clear_cards has just queued for removal, so they must
    // be dropped before new buttons are added.
    gender_buttons_.clear();
    auto* card = cards_root_->emplace<Panel>(
        UIKit::sb(CustomMenu::PAPER, 12, Color(1, 1, 1, 0.06f), 1, 10), "GenderCard");
    UIKit::place(*card, 0, 0.5f, {16, -185}, {360, 370});
    auto* stack = UIKit::inset_stack(*card, 18, 16, 18, 16, 12);
    stack->add(UIKit::label("Crie o seu personagem", "body_bold", 24, CustomMenu::INK));
    stack->add(UIKit::label("Selecione o gênero", "body", 14, CustomMenu::MUTED));
    auto* pair = stack->emplace<HBoxContainer>("Genders");
    pair->separation = 16;
    pair->alignment = BoxAlign::Center;
    struct G {
        const char* text;
        const char* icon;
        const char* gender;
    } const genders[] = {{"Masculino", "genre/icon_male.png", "male"},
                         {"Feminino", "genre/icon_female.png", "female"}};
    for (const G& g : genders) {
        auto b = std::make_unique<Button>();
        b->set_focusable(false);
        b->set_custom_minimum_size({140, 120});
        auto* inner = b->emplace<VBoxContainer>("Inner");
        inner->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        inner->set_offsets(8, 12, -8, -10);
        inner->alignment = BoxAlign::Center;
        inner->mouse_filter = MouseFilter::Ignore;
        auto* icon = inner->emplace<TextureRect>(screen_icon(g.icon), "Icon");
        icon->set_custom_minimum_size({0, 56});
        icon->expand = true;
        icon->stretch_mode = StretchMode::KeepAspectCentered;
        icon->mouse_filter = MouseFilter::Ignore;
        auto text = UIKit::label(g.text, "body_bold", 17, CustomMenu::INK);
        text->h_align = HAlign::Center;
        inner->add(std::move(text));
        const std::string gender = g.gender;
        b->pressed.connect([this, gender] { pick_gender(gender); });
        gender_buttons_.push_back(pair->add(std::move(b)));
    }
    auto note =
        UIKit::label("Selecione o gênero de acordo com base nas características do seu personagem.",
                     "body", 14, CustomMenu::MUTED);
    note->autowrap = true;
    note->h_align = HAlign::Center;
    stack->add(std::move(note));
    auto next = accent_button("Próximo");
    next->pressed.connect([this] { show_editor_step(); });
    stack->add(std::move(next));
    // Called once both buttons exist, so the gender already chosen is highlighted from the start.
    restyle_gender_buttons();
}

void CustomScreen::show_editor_step() {
    clear_cards();
    step_ = 1;
    restyle_step_indicator();
    // Rebuilds the defaults if work does not carry the chosen gender. work is emptied first, since
    // pick_gender would otherwise return early for an unchanged gender.
    if (json_str(state_.work, "gender") != state_.gender) {
        const std::string g = state_.gender;
        state_.work = Json::object();
        pick_gender(g);
    }
    show_menu();
}

// --- toast and frame ---

void CustomScreen::toast(const std::string& text) {
    last_toast_ = text;
    // After the screen ends, the toast lives in the layer the screen was in.
    Node* host = done_ ? static_cast<Node*>(parent()) : static_cast<Node*>(cards_);
    if (!host) return;
    auto label = UIKit::label(text, "body_bold", 18, UIKit::WHITE, 6);
    label->h_align = HAlign::Center;
    label->set_anchors(0.5f, 0, 0.5f, 0);
    // Starts at y 84, just below the step indicator, which ends at 18 + 56 = 74.
    label->set_offsets(-460, 84, 460, 124);
    Label* l = host->add(std::move(label));
    // The text stays for 2 seconds, fades for 0.4 and is then freed. The callback captures the
    // label and not the screen, which may be gone by then.
    Tween* t = Tween::create(l);
    t->tween_interval(2.0);
    t->fade(l, 0, 0.4);
    t->tween_callback([l] { l->queue_free(); });
}

void CustomScreen::process(double dt) {
    // Queued removal can leave the screen alive for a while after finish, when its camera pointer
    // is already cleared.
    if (done_) return;
    if (cards_) cards_->set_content_scale(ui_scale(cards_->viewport_size()));
    if (menu_) {
        const os::SafeInsets safe = os::safe_insets();
        const CanvasLayer* l = canvas_layer();
        menu_->fit_safe_area(safe.left, safe.top, safe.right, safe.bottom,
                             l ? l->content_scale() : 1.0f);
    }
    if (dirty_) dress_now();
    place_camera(true, dt);
    if (paying_) {
        pay_wait_ += dt;
        // Going offline or waiting longer than PAY_TIMEOUT counts as a refusal. This check comes
        // last because pay_answered ends the screen.
        if (!net_.is_online() || pay_wait_ > PAY_TIMEOUT)
            pay_answered(false, "Sem conexao com o servidor.");
    }
}

}  // namespace vel
