#pragma once
// The street the customization and roleplay GL captures stand in: daylight, asphalt and two
// buildings, and a player with a character body at the origin, drawn into a view of the screen
// size. A test's own street derives from it and adds the overlay it pictures.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "game/characters/character_body.h"
#include "game/player/player.h"
#include "tests/engine/render/test_scene.h"
#include "tests/game/custom/custom_fixture.h"

namespace vel::test {

struct GlStreet {
    PhysicsWorld physics;
    SceneTree tree;
    RenderWorld* world = nullptr;
    Player* player = nullptr;
    Viewport vp;
    glm::vec2 size;

    explicit GlStreet(glm::vec2 screen) : vp(int(screen.x), int(screen.y)), size(screen) {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        world->viewport = &vp;
        vp.scene = &world->scene();
        add_daylight(*world, &vp);
        add_street(*world);
        auto p = std::make_unique<Player>(physics);
        p->character_factory = [] { return std::make_unique<CharBody>(); };
        player = world->add(std::move(p));
        player->teleport({0, 0, 0});
    }
    ~GlStreet() { Input::get().reset(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tree.process(1.0 / 60.0);
            tree.flush_deletions();
        }
    }
    // Draws the street with its overlays (twice: the first lays the layers out for the size),
    // saves the picture and returns it.
    Image render(RenderDevice& device, const std::string& name) {
        Image img = render_passes(tree, *world, vp, device, size, 2);
        save(img, name);
        return img;
    }
    // Into the tests' scratch "shots" folder, and VELMORA_SHOT_DIR when set.
    static void save(const Image& img, const std::string& name) {
        const std::string dir = custom_scratch() + "/shots";
        std::filesystem::create_directories(dir);
        write_png(img, dir + "/" + name);
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) {
            std::filesystem::create_directories(shots);
            write_png(img, std::string(shots) + "/" + name);
        }
    }
};

}  // namespace vel::test
