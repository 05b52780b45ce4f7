#pragma once
// A panel host over a plain control tree for the roleplay parts' tests: Game() and Net() (or
// a session the test gives), no HUD, driving or GPS unless the test sets them, and every
// notice, request and icon lookup recorded. Requests go to the session when it is online, so a
// test against a real server sees the server's answers. Helpers find widgets by their text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/systems/panel_host.h"

namespace vel::test {

class TestHost : public PanelHost {
  public:
    TestHost() {
        root.set_rect({{0, 0}, {1280, 720}});
        content = root.emplace<VBoxContainer>("Content");
    }

    ProfileStore& profile() override { return Game(); }
    NetSession& net() override { return session ? *session : Net(); }
    Player* player() const override { return player_; }
    Hud* hud() const override { return hud_; }
    Driving* driving() const override { return driving_; }
    Gps* gps() const override { return gps_; }
    streaming::WorldStreamer* streamer() const override { return streamer_; }
    bool performance() const override { return performance_; }
    void set_performance(bool on) override { performance_ = on; }
    Node3D* world() const override { return world_ ? world_ : const_cast<Node3D*>(&world3d); }
    Control& overlay() override { return root; }

    void open(const std::string& kind, const std::string& arg = "") override {
        opened.emplace_back(kind, arg);
        kind_ = kind, arg_ = arg;
    }
    void close() override {
        ++closes;
        kind_.clear(), arg_.clear();
    }
    void rebuild() override {
        ++rebuilds;
        if (on_rebuild) on_rebuild();
    }
    bool is_open() const override { return !kind_.empty(); }
    const std::string& panel_kind() const override { return kind_; }
    const std::string& panel_arg() const override { return arg_; }
    void notify(const std::string& text, int kind = proto::NOTICE_INFO) override {
        notices.emplace_back(text, kind);
    }
    bool request(const Json& req) override {
        sent.push_back(req);
        if (net().is_online()) net().action(req);
        return true;
    }
    TextureRef _item_icon(const std::string& id) override {
        item_icons.push_back(id);
        return nullptr;
    }
    TextureRef _menu_icon(const std::string& id) override {
        menu_icons.push_back(id);
        return nullptr;
    }

    // Sets what the getters return; the test owns the objects.
    NetSession* session = nullptr;
    Player* player_ = nullptr;
    Hud* hud_ = nullptr;
    Driving* driving_ = nullptr;
    Gps* gps_ = nullptr;
    streaming::WorldStreamer* streamer_ = nullptr;
    Node3D* world_ = nullptr;
    bool performance_ = false;
    std::function<void()> on_rebuild;

    Control root;
    Node3D world3d;
    VBoxContainer* content = nullptr;  // a column to fill panels into
    std::vector<std::pair<std::string, std::string>> opened;
    int closes = 0, rebuilds = 0;
    std::vector<std::pair<std::string, int>> notices;
    std::vector<Json> sent;
    std::vector<std::string> item_icons, menu_icons;

    // Empties the content column (removing the old widgets at once).
    void clear_content() {
        while (content->child_count() > 0)
            content->remove_child(content->child(0));
    }

  private:
    std::string kind_, arg_;
};

// A fuzz input for the panels: one JSON document whose "rec" becomes the account record and
// whose "eco" becomes the economy file (anything but objects reads as empty). Null when the
// bytes are not JSON at all.
inline std::optional<Json> take_fuzz_record(const uint8_t* data, size_t size) {
    Json doc = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (doc.is_discarded()) return std::nullopt;
    const Json& rec = json_at(doc, "rec");
    const Json& eco = json_at(doc, "eco");
    Game().account = rec.is_object() ? rec : Json::object();
    Game().eco = eco.is_object() ? eco : Json::object();
    return doc;
}

// Every label text and button text under a node, in tree order.
inline void collect_texts(const Node& n, std::vector<std::string>& out) {
    if (auto* l = dynamic_cast<const Label*>(&n)) out.push_back(l->text());
    if (auto* b = dynamic_cast<const Button*>(&n)) out.push_back(b->text());
    for (const auto& c : n.children())
        collect_texts(*c, out);
}
inline std::vector<std::string> texts_of(const Node& n) {
    std::vector<std::string> out;
    collect_texts(n, out);
    return out;
}
inline bool has_text(const Node& n, const std::string& text) {
    for (const auto& t : texts_of(n))
        if (t == text) return true;
    return false;
}

// The buttons under a node with that text, in tree order; the n-th (0 first) or null.
inline void collect_buttons(Node& n, const std::string& text, std::vector<Button*>& out) {
    if (auto* b = dynamic_cast<Button*>(&n); b && b->text() == text) out.push_back(b);
    for (const auto& c : n.children())
        collect_buttons(*c, text, out);
}
inline Button* find_button(Node& n, const std::string& text, size_t nth = 0) {
    std::vector<Button*> all;
    collect_buttons(n, text, all);
    return nth < all.size() ? all[nth] : nullptr;
}

// The line edits under a node, in tree order.
inline void collect_fields(Node& n, std::vector<LineEdit*>& out) {
    if (auto* e = dynamic_cast<LineEdit*>(&n)) out.push_back(e);
    for (const auto& c : n.children())
        collect_fields(*c, out);
}
inline std::vector<LineEdit*> fields_of(Node& n) {
    std::vector<LineEdit*> out;
    collect_fields(n, out);
    return out;
}

}  // namespace vel::test
