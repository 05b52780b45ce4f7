#pragma once
// The game's sound: the mixer (engine/audio), the sound table, and every frame the listener on
// the player's camera, the player's and the remote players' footsteps (from their animators'
// planted feet), the driven car's engine, gunshots, punches, reloads and impacts of combat, the
// ambience beds crossfading by place and hour, and the car radio while driving. The volumes
// (master, effects, ambience, music) come from the settings file; the sound holds while the app
// is in the background.
//
// Headless runs (the null renderer), tests (VELMORA_TEST_SCRATCH set) and VELMORA_MUTE=1 use
// the null backend: everything runs, nothing is heard. A missing or broken sound table leaves
// the game silent with one log line; a broken sound file is skipped with one. Main thread only.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/core/node.h"
#include "game/audio/ambience.h"
#include "game/audio/car_sound.h"
#include "game/audio/footsteps.h"
#include "game/audio/sound_table.h"
#include "game/core/game_subsystem.h"

namespace vel {

class Player;
class Water;
class Combat;
class Driving;
class Vehicle;

class GameAudio : public Node, public GameSubsystem {
  public:
    // backend: what to open when not forced to null (see above).
    explicit GameAudio(audio::Backend backend = audio::Backend::Device);
    ~GameAudio() override;

    void setup(GameContext& game) override;
    // Without a game root (tests, tools): takes the mixer and reads the table.
    void start_with(std::unique_ptr<audio::AudioEngine> engine);
    void process(double dt) override;

    // Reads the four volumes from the settings file and applies them.
    void apply_volume_settings();
    // A UI click or the notice chime (not positioned).
    void play_ui(const std::string& name);
    // One sound of the table at a point (a random variant); 0 when it is not in the table.
    audio::VoiceId play_at(const std::string& name, const glm::vec3& where, float gain = 1.0f);

    audio::AudioEngine* engine() const { return engine_.get(); }
    const SoundTable& table() const { return table_; }
    // Steps heard so far from the player (tests).
    uint64_t player_steps() const { return player_steps_.steps(); }
    const AmbienceMix& ambience() const { return ambience_; }
    Place place() const { return place_; }
    // The table's folder (<asset root>/sounds).
    static std::string sound_folder();

  private:
    void _start();
    void _footsteps(float dt);
    void _combat();
    void _car();
    void _ambience(float dt);
    Place _find_place(const glm::vec3& at) const;
    audio::PlayParams _params(const SoundEntry& e) const;

    audio::Backend wanted_;
    GameContext* game_ = nullptr;
    Player* player_ = nullptr;
    Water* water_ = nullptr;
    std::unique_ptr<audio::AudioEngine> engine_;
    SoundTable table_;
    std::map<std::string, std::vector<audio::SoundId>> ids_;
    FootstepTracker player_steps_;
    std::map<uint16_t, FootstepTracker> remote_steps_;
    std::unique_ptr<CarSound> car_;
    Vehicle* car_of_ = nullptr;
    audio::VoiceId radio_ = 0;
    std::array<audio::VoiceId, AMBIENCE_BEDS> beds_{};
    AmbienceMix ambience_;
    Place place_ = Place::City;
    float place_timer_ = 0.0f;
    uint64_t shots_seen_ = 0;
    bool reloading_ = false;
    std::array<glm::vec3, 16> spark_seen_{};
    uint32_t variant_ = 0;
    uint64_t click_conn_ = 0, notice_conn_ = 0;
};

}  // namespace vel
