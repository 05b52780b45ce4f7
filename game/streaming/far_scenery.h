#pragma once
// The seam between the world streamer and the far scenery (the LOD layer, street lamps and
// coronas). The streamer owns one FarScenery and calls it at fixed points of its frame; this
// base class is the city without far scenery: nothing runs, nothing exists, no tile is
// covered by LOD models. The far-scenery module derives from it. Main thread only, except
// what an implementation runs on the worker pool itself.
#include <set>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

#include "game/world/world_grid.h"

namespace vel::streaming {

class WorldStreamer;

class FarScenery {
  public:
    virtual ~FarScenery() = default;

    // Every frame, first step of the streamer's loop: take a finished job's result.
    virtual void poll(WorldStreamer&) {}
    // Once the first ring of cells is loaded, when neither running() nor exists().
    virtual void start(WorldStreamer&) {}
    virtual bool running() const { return false; }
    // Whether the LOD layer has been built.
    virtual bool exists() const { return false; }
    // Tiles that have LOD instances; empty until the layer exists.
    virtual const std::set<std::string>& tile_keys() const { return empty_; }
    // On every target refresh and performance switch, with the player's position.
    virtual void update_visibility(WorldStreamer&, const glm::vec3&) {}
    // The grid squares the detailed cells draw (as (cx, cy)), whenever they change: the far
    // scenery must not draw there.
    virtual void set_detailed_squares(WorldStreamer&, const std::set<std::pair<int, int>>&) {}
    // Every 0.5 s with the player's position.
    virtual void update_lamps(WorldStreamer&, const glm::vec3&) {}
    // When the streamer leaves the scene: wait for a running job.
    virtual void wait() {}
    // After the GL context was lost: drops what was built (its meshes cannot be uploaded
    // again), so that exists() is false and start() builds it anew.
    virtual void forget(WorldStreamer&) {}

  private:
    std::set<std::string> empty_;
};

}  // namespace vel::streaming
