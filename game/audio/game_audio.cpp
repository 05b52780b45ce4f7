/*
 * Plays the game's sounds by watching its state each frame. setup or start_with supplies an
 * engine, and _start then loads the sound table, starts the ambience beds silent, and connects the
 * button and notice signals. After that, process places the listener, lets the footstep, combat,
 * car and ambience steps compare the present state with what they last saw, and finally updates
 * the engine. One-shot sounds go through play_at, while beds and radio keep voice handles so they
 * can be adjusted or stopped later.
 */
#include "game/audio/game_audio.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/os/device.h"
#include "engine/render/render_device.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/button.h"
#include "game/core/asset_path.h"
#include "game/core/settings.h"
#include "game/net/game_net.h"
#include "game/net/net.h"
#include "game/net/remote_players.h"
#include "game/player/combat.h"
#include "game/player/player.h"
#include "game/player/player_character.h"
#include "game/player/weapons.h"
#include "game/vehicles/driving.h"
#include "game/vehicles/vehicle.h"
#include "game/water/water.h"
#include "game/world/asset_layout.h"

namespace vel {
namespace {

// Tests, headless runs and an explicit request stay silent.
bool forced_mute(const GameContext& game) {
    // Being set at all is enough here, whatever the value; VELMORA_MUTE must be exactly "1".
    if (std::getenv("VELMORA_TEST_SCRATCH")) return true;
    if (const char* m = std::getenv("VELMORA_MUTE"); m && std::string(m) == "1") return true;
    return !game.device() || game.device()->is_null();
}

constexpr float PLACE_INTERVAL = 0.5f;  // seconds between looks at where the listener is

}  // namespace

GameAudio::GameAudio(audio::Backend backend) : Node("GameAudio"), wanted_(backend) {}

GameAudio::~GameAudio() {
    // The connected callbacks capture this, so they are disconnected before anything is torn down.
    if (click_conn_) Button::any_pressed().disconnect(click_conn_);
    if (notice_conn_) Net().notice.disconnect(notice_conn_);
    // CarSound's destructor stops its voices through the engine, so it must go while engine_ is
    // still alive.
    car_.reset();
    if (engine_) engine_->stop_all();
}

std::string GameAudio::sound_folder() {
    return AssetPath::p(layout::SOUND_DIR);
}

void GameAudio::setup(GameContext& game) {
    game_ = &game;
    player_ = game.player();
    water_ = game.scene_node().find_child_as<Water>("Water");
    // A forced mute overrides the backend chosen at construction, but the engine still exists and
    // the rest runs as usual.
    const audio::Backend backend = forced_mute(game) ? audio::Backend::Null : wanted_;
    engine_ = audio::AudioEngine::create({.backend = backend});
    _start();
}

// Runs on an engine made by the caller, without the mute check. It leaves game_, player_ and
// water_ as they are, and process skips the per-player work when there is no player.
void GameAudio::start_with(std::unique_ptr<audio::AudioEngine> engine) {
    engine_ = std::move(engine);
    if (engine_) _start();
}

void GameAudio::_start() {
    std::string error;
    auto table = load_sound_table(sound_folder(), &error);
    // On failure the engine stays but the table is not filled, no car sound is made and no signal
    // is connected.
    if (!table) {
        logf("[audio]", "no sounds: {}", error);
        return;
    }
    table_ = std::move(*table);
    // Every effect is decoded now, on the pool, so its first play never waits.
    for (const auto& [name, e] : table_.sounds) {
        // One id per file, in the entry's order; play_at picks a variant from this list.
        auto& ids = ids_[name];
        for (const std::string& f : e.files)
            ids.push_back(engine_->load(f, e.stream));
    }
    for (int i = 0; i < AMBIENCE_BEDS; i++) {
        const SoundEntry* e = table_.find(AMBIENCE_NAMES[size_t(i)]);
        if (!e) continue;
        audio::PlayParams p = _params(*e);
        // _params would make a bed on the Ambience bus positional, so that is overridden: beds
        // surround the listener.
        p.positional = false;
        p.loop = true;
        p.gain = 0.0f;  // a silent bed is not mixed, so nothing is decoded for it
        beds_[size_t(i)] = engine_->play(ids_[AMBIENCE_NAMES[size_t(i)]].front(), p);
    }
    // Built after table_ is filled, because the constructor picks its loops from it.
    car_ = std::make_unique<CarSound>(*engine_, table_);
    // Every button of the menus and the HUD clicks; the server's notices chime.
    click_conn_ = Button::any_pressed().connect([this] { play_ui("ui_click"); });
    notice_conn_ =
        Net().notice.connect([this](uint8_t, const std::string&) { play_ui("notice_chime"); });
    apply_volume_settings();
    logf("[audio]", "{} sounds, {} backend", table_.sounds.size(),
         engine_->backend() == audio::Backend::Null ? "null" : "device");
}

void GameAudio::apply_volume_settings() {
    if (!engine_) return;
    engine_->set_master_gain(float(settings::volume("master")));
    engine_->set_bus_gain(audio::Bus::Effects, float(settings::volume("effects")));
    // Interface sounds have no setting of their own and follow the effects volume.
    engine_->set_bus_gain(audio::Bus::Ui, float(settings::volume("effects")));
    engine_->set_bus_gain(audio::Bus::Ambience, float(settings::volume("ambience")));
    engine_->set_bus_gain(audio::Bus::Music, float(settings::volume("music")));
}

audio::PlayParams GameAudio::_params(const SoundEntry& e) const {
    audio::PlayParams p = e.play_params();
    // Interface and music sounds play without a position; those on other buses are placed in the
    // world.
    p.positional = e.bus != audio::Bus::Ui && e.bus != audio::Bus::Music;
    return p;
}

// Returns 0 when nothing was played: an unknown name, no engine or no loaded files. The gain
// multiplies the entry's own.
audio::VoiceId GameAudio::play_at(const std::string& name, const glm::vec3& where, float gain) {
    const SoundEntry* e = table_.find(name);
    if (!e || !engine_) return 0;
    const auto& ids = ids_[name];
    if (ids.empty()) return 0;
    audio::PlayParams p = _params(*e);
    p.position = where;
    p.gain *= gain;
    // Variants take turns with a little pitch spread, so repeats do not sound stamped.
    const uint32_t v = variant_++;
    // The multiplication wraps at 32 bits and scatters successive counts over 0.96 to about 1.04.
    // Count 0 gives 0.96; count 1 gives 40503 % 100 = 3, so 0.9624.
    p.pitch = 0.96f + 0.08f * float((v * 2654435761u >> 16) % 100) / 100.0f;
    return engine_->play(ids[v % ids.size()], p);
}

void GameAudio::play_ui(const std::string& name) {
    play_at(name, glm::vec3(0.0f));
}

// The engine update comes last, so listener moves, new voices and gains from this frame are in
// place when it runs. Without a player it still runs, which lets interface sounds play.
void GameAudio::process(double dt) {
    if (!engine_) return;
    engine_->set_paused(os::app_in_background());
    if (player_) {
        if (player_->camera)
            engine_->set_listener(player_->camera->global_transform());
        else
            engine_->set_listener(player_->global_transform());
        _footsteps(float(dt));
        _combat();
        _car();
        _ambience(float(dt));
    }
    engine_->update(dt);
}

void GameAudio::_footsteps(float) {
    const glm::vec3 at = player_->global_position();
    // Swimming wins over the place. place_ comes from the last look made by _ambience, which runs
    // later in the frame, so the ground can lag slightly behind the player.
    const Ground ground = player_->swimming        ? Ground::Water
                          : place_ == Place::Beach ? Ground::Sand
                          : place_ == Place::Morro ? Ground::Grass
                                                   : Ground::Pavement;
    // Without a character the tracker is told no foot is down, so the next planted foot counts as
    // a new step.
    const int planted = player_->character ? player_->character->planted_foot() : -1;
    if (player_steps_.update(planted) >= 0) play_at(step_sound(ground), at);
    // The other players: each avatar's body has its own animator.
    GameNet* net = game_ ? game_->subsystem<GameNet>() : nullptr;
    RemotePlayers* remote = net ? net->remote() : nullptr;
    if (!remote) {
        remote_steps_.clear();
        return;
    }
    // Drops the trackers of avatars that have gone; erase returns the next iterator, which keeps
    // the loop valid.
    for (auto it = remote_steps_.begin(); it != remote_steps_.end();)
        it = remote->avatars().count(it->first) ? std::next(it) : remote_steps_.erase(it);
    for (const auto& [id, a] : remote->avatars()) {
        const int foot = a.character ? a.character->planted_foot() : -1;
        // The index creates a tracker for a new avatar, starting with no foot down. Remote steps
        // use the pavement sound, a little quieter.
        if (remote_steps_[id].update(foot) >= 0) play_at(step_sound(Ground::Pavement), a.pos, 0.8f);
    }
}

void GameAudio::_combat() {
    Combat* combat = game_ ? game_->subsystem<Combat>() : nullptr;
    if (!combat) return;
    const glm::vec3 at = player_->global_position() + glm::vec3(0, 1.3f, 0);
    // Compares counts, so several shots within one frame make a single sound.
    if (combat->shots_fired() != shots_seen_) {
        // A missing weapon value counts as 0, and the clamp keeps the index inside the table.
        const int64_t w = player_->meta_int(Player::META_WEAPON).value_or(0);
        const WeaponRecord& rec = WEAPONS[size_t(std::clamp<int64_t>(w, 0, WEAPON_COUNT - 1))];
        if (rec.is_melee())
            play_at("punch_swing", at);
        else
            play_at("shot_" + std::string(rec.id), at);
        shots_seen_ = combat->shots_fired();
    }
    // Sounds only on the change into reloading, not on each frame of it.
    if (combat->is_reloading() && !reloading_) play_at("reload", at);
    reloading_ = combat->is_reloading();
    // Impacts: a spark placed this frame is a ray that hit something.
    for (int i = 0; i < Combat::SPARKS && i < int(spark_seen_.size()); i++) {
        MeshInstance3D* s = combat->spark(i);
        if (!s || !s->visible()) continue;
        const glm::vec3 p = s->global_position();
        // The last seen position is remembered per spark, so one that stays in place is heard
        // once.
        if (p != spark_seen_[size_t(i)]) {
            spark_seen_[size_t(i)] = p;
            play_at("impact", p, 0.8f);
        }
    }
}

void GameAudio::_car() {
    Driving* driving = game_ ? game_->subsystem<Driving>() : nullptr;
    Vehicle* car = driving ? driving->car() : nullptr;
    // Covers both leaving a car and switching straight to another. The loops stop here, and the
    // update below starts them afresh for the new car.
    if (car != car_of_ && car_) car_->stop();
    car_of_ = car;
    if (car && car_) {
        car_->update({.position = car->global_position(),
                      .kmh = car->kmh,
                      .gear = car->gear,
                      .throttle = car->throttle,
                      .skidding = car->tcs_active || car->abs_active,
                      .horn = false});
    }
    // The radio plays while driving.
    const bool want_radio = car != nullptr && table_.find("radio");
    // Asking the engine, rather than testing the handle, also restarts a radio voice that has
    // ended.
    if (want_radio && !engine_->is_playing(radio_)) {
        const SoundEntry* e = table_.find("radio");
        audio::PlayParams p = _params(*e);
        p.positional = false;
        p.loop = true;
        radio_ = engine_->play(ids_["radio"].front(), p);
    } else if (!want_radio && radio_) {
        engine_->stop(radio_);
        radio_ = 0;
    }
}

// Probes for water at the point itself and on rings of 20, 40 and 60 m, eight directions 45
// degrees apart. A non-finite level means no water there. If none is found, the distance stays
// huge and height is measured from y = 0, so the result is City or Morro.
Place GameAudio::_find_place(const glm::vec3& at) const {
    float sea_y = 0.0f, nearest = 1e9f;
    if (water_) {
        // The first hit ends the search: water found at 40 sets nearest to 40, and neither the
        // rest of that ring nor the 60 ring passes nearest > r.
        for (float r : {0.0f, 20.0f, 40.0f, 60.0f})
            for (int k = 0; k < 8 && nearest > r; k++) {
                const float a = float(k) * 0.785398f;
                const glm::vec3 q = at + glm::vec3(std::cos(a) * r, 0, std::sin(a) * r);
                const float level = water_->level_at(q);
                if (std::isfinite(level)) {
                    nearest = std::min(nearest, r);
                    sea_y = level;
                }
            }
    }
    return place_of(at.y - sea_y, nearest);
}

void GameAudio::_ambience(float dt) {
    // Probing the water is limited to once per interval, while the fade below still advances every
    // frame.
    place_timer_ -= dt;
    if (place_timer_ <= 0.0f) {
        place_timer_ = PLACE_INTERVAL;
        place_ = _find_place(player_->global_position());
    }
    // Noon stands in for the hour when there is no game. Targets are recomputed each frame, so
    // nightfall fades in just as a change of place does.
    const AmbienceLevels& l =
        ambience_.update(ambience_levels(place_, game_ ? game_->time_of_day() : 12.0), dt);
    for (int i = 0; i < AMBIENCE_BEDS; i++) {
        const SoundEntry* e = table_.find(AMBIENCE_NAMES[size_t(i)]);
        if (e && beds_[size_t(i)]) engine_->set_gain(beds_[size_t(i)], l[size_t(i)] * e->gain);
    }
}

}  // namespace vel
