/*
 * Shows a running job and reports arrivals at its route points. set_run takes the run, looks its
 * job up in the economy file and replaces the ring, the GPS waypoint and the status line.
 * checkpoint then measures the player's distance to the stored point_ and sends "job_point" when
 * close enough; progress shows up here once set_run is called again. The marker doubles as the
 * gate for reports: while marker_ is null, nothing is sent. spot_button and marker_title read the
 * same job entry for the job spot.
 */
#include "game/systems/jobs.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/node3d.h"
#include "engine/os/device.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_nodes.h"
#include "engine/render/shapes.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "game/core/profile.h"
#include "game/custom/ui_kit.h"
#include "game/hud/gps.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/records/economy.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"
#include "game/vehicles/driving.h"

namespace vel {

// The key is declared in both classes, so changing one alone stops the build here.
static_assert(Jobs::WORK_CAR == Driving::WORK_VEHICLE_KEY);

namespace {

constexpr float RING_RADIUS = 3.0f, RING_HEIGHT = 8.0f;
const glm::vec4 RING_COLOR{1.0f, 0.8f, 0.1f, 0.35f};
// The touch controls' buttons fill the last 290 px of the bottom right corner.
constexpr float STATUS_ABOVE_BUTTONS = 300;

// The tall checkpoint ring: an open cylinder standing on the point, unshaded and see-through
// from both sides. One mesh serves every checkpoint.
MeshRef checkpoint_mesh() {
    // Built at the first call and kept for the rest of the program, so moving to the next point
    // makes no new mesh.
    static const MeshRef mesh = marker_ring(RING_RADIUS, RING_HEIGHT, RING_COLOR);
    return mesh;
}

// The economy file's first job entry with that id, read through the shared economy reader
// (which also drops an entry without a usable route).
struct JobInfo {
    bool listed = false;  // some entry has that id
    std::string name = "Emprego";
    bool race = false;
    std::optional<JobDef> def;  // with at least one route point
};

// Finds the entry, then wraps it alone in a one-job document for the Economy reader. When that
// reader drops the entry, def stays empty but the name and race flag are still filled in. The
// search ends at the first match, so a later entry with the same id is ignored.
JobInfo job_info(const Json& eco, const std::string& id) {
    JobInfo info;
    const Json& jobs = json_at(eco, "jobs");
    if (id.empty() || !jobs.is_array()) return info;
    for (const Json& j : jobs) {
        if (!j.is_object() || json_str(j, "id") != id) continue;
        info.listed = true;
        info.name = json_str(j, "name", "Emprego");
        info.race = json_bool(j, "race");
        const Economy one(Json{{"jobs", Json::array({j})}});
        if (const JobDef* d = one.job(id)) info.def = *d;
        break;
    }
    return info;
}

// Hides the node first, because queue_free leaves it in the tree until later and an old ring could
// show beside the new one. A node outside the tree is detached at once.
void remove_node(Node* n) {
    if (!n) return;
    if (auto* n3 = dynamic_cast<Node3D*>(n)) n3->set_visible(false);
    // The account update that ends a run arrives during the frame's walk of the tree.
    if (n->is_inside_tree()) return n->queue_free();
    if (Node* parent = n->parent()) parent->remove_child(n);
}

}  // namespace

Jobs::Jobs(PanelHost& host) : host_(host) {}

void Jobs::setup() {
    if (status_) return;
    auto label = UIKit::label("", "body_bold", 18, Color(1, 1, 1, 1), 4);
    label->h_align = HAlign::Right;
    label->v_align = VAlign::Bottom;
    label->outline_color = Color(0, 0, 0, 0.75f);
    label->mouse_filter = MouseFilter::Ignore;
    // With all four anchors at 1 the offsets count from the bottom right corner, which is why
    // _place_status passes negative numbers.
    label->set_anchors(1, 1, 1, 1);
    label->hide();
    status_ = host_.overlay().add(std::move(label));
    _place_status();
}

void Jobs::_place_status() {
    // Bottom right, inside the safe area, and on touch screens above the thumb buttons there.
    const CanvasLayer* layer = status_->canvas_layer();
    // The insets are divided by the content scale to bring them into the layer's own units.
    // Without insets or a touch screen the offsets are -644, -96, -24, -24, a 620 x 72 box. Needs
    // status_ to be set.
    const float scale = layer ? layer->content_scale() : 1.0f;
    const os::SafeInsets in = os::safe_insets();
    const float right = 24 + in.right / scale;
    const float bottom = (has_touchscreen() ? STATUS_ABOVE_BUTTONS : 24) + in.bottom / scale;
    status_->set_offsets(-620 - right, -72 - bottom, -right, -bottom);
}

// Anything but an object counts as an empty run and ends the display. A run whose job has no
// usable route stays stored, so running() is true and the spot button still offers to leave, but
// there is no ring and no report.
void Jobs::set_run(const Json& run) {
    run_ = run.is_object() ? run : Json::object();
    remove_node(marker_);
    marker_ = nullptr;
    race_ = false;

    const JobInfo info = job_info(host_.profile().eco, json_str(run_, "id"));
    Gps* gps = host_.gps();
    if (!info.def) {
        if (status_) status_->hide();
        if (gps) gps->clear_waypoint();
        return;
    }
    const JobDef& job = *info.def;
    race_ = job.race;
    const int64_t n = int64_t(job.route.size());
    // Far beyond any route, but "idx" + 1 stays a number.
    const int64_t idx = std::clamp<int64_t>(json_int(run_, "idx", 0), -1000000000, 1000000000);
    // The double modulo keeps the index inside the route for negative values too: with 4 points,
    // idx 5 gives 1 and idx -1 gives 3. n is at least 1 because def requires a route point.
    point_ = job.route[size_t(((idx % n) + n) % n)];
    if (gps) gps->set_waypoint({float(point_[0]), float(-point_[2])});

    // Without a world marker_ stays null, and checkpoint then reports nothing for this run.
    if (Node3D* world = host_.world()) {
        auto root = std::make_unique<Node3D>("JobMarker");
        root->set_position({float(point_[0]), float(point_[1]), float(point_[2])});
        root->emplace<MeshInstance3D>("Ring")->mesh = checkpoint_mesh();
        marker_ = world->add(std::move(root));
    }

    const int64_t shown = idx + 1;
    // The timer is clamped before the cast because converting a double outside the int64_t range
    // is undefined. The cast drops the fraction, so 42.9 shows as 42.
    const std::string text =
        job.race ? fmt::format("{}\nCheckpoint {}/{}  •  tempo {}s  •  /sairemprego", job.name,
                               shown, n, int64_t(std::clamp(job.timer, -1e15, 1e15)))
                 : fmt::format("{}\nEntrega {}/{}  •  ganho ${}  •  /sairemprego", job.name, shown,
                               n, json_int(run_, "earned", 0));
    if (status_) {
        status_->set_text(text);
        // Placed again on each update, so changed insets or scale are picked up here.
        _place_status();
        status_->show();
    }
}

void Jobs::work_vehicle(bool out) {
    Driving* d = host_.driving();
    if (!d) return;
    if (out)
        d->spawn_owned(WORK_CAR, "gol", Driving::OWNED_PAINT);
    else
        d->remove_owned(WORK_CAR);
}

// Standing inside the ring repeats the report until set_run moves the point or ends the run. The
// last report time survives a change of run, so a new point reached too soon also waits.
void Jobs::checkpoint(double now_ms) {
    if (!marker_ || !running()) return;
    Player* p = host_.player();
    if (!p) return;
    const glm::vec3 me = p->global_position();
    // Height is left out of the distance, so a player above or below the point counts as arrived.
    const double d = distance_xz({me.x, me.y, me.z}, point_);
    if (d >= (race_ ? RACE_RADIUS : DELIVERY_RADIUS)) return;
    // After a report at 10000 ms, one at 11500 is still held back and one at 11501 goes out.
    if (sent_point_ && now_ms - last_point_ms_ <= POINT_INTERVAL_MS) return;
    sent_point_ = true;
    last_point_ms_ = now_ms;
    // Sent straight through the session, since host_.request would drop a repeat equal to one
    // still waiting.
    host_.net().action(Json{{"a", "job_point"}});
}

// The choice between leaving and starting is made when the button is built, so it must be rebuilt
// after the run changes. Its handler holds this, so the Jobs object has to outlive the button;
// job_id is copied because the reference may not last.
std::unique_ptr<Button> Jobs::spot_button(const std::string& job_id) const {
    std::unique_ptr<Button> b;
    if (running()) {
        b = PanelWidgets::_accent_button("Sair do emprego", 20);
        b->pressed.connect([this] { host_.request(Json{{"a", "job_stop"}}); });
    } else {
        const JobInfo info = job_info(host_.profile().eco, job_id);
        b = PanelWidgets::_accent_button((info.race ? "Iniciar " : "Trabalhar: ") + info.name, 20);
        b->pressed.connect([this, job_id] {
            host_.request(Json{{"a", "job_start"}, {"job", job_id}});
        });
    }
    b->set_custom_minimum_size({210, 54});
    return b;
}

std::string Jobs::marker_title(const std::string& job_id) const {
    return job_info(host_.profile().eco, job_id).name;
}

}  // namespace vel
