#pragma once
// The water object "Water": the sea as flat meshes (the ocean rectangles grouped by 1000 m
// blocks, plus a 6000 m ring around the world bounds), each lake as a flat mesh at its own
// height (drifting ripples along its long axis), and the wave grid "OceanWaves" that follows
// the player where the ocean mask marks sea. It answers the player's water level query.
//
// build() reads "world/water.json" and "world/ocean_mask.png" under the asset root. Without
// water.json there is no water (a warning names the file and the tool that makes it); a file
// that is not a JSON object also means no water, silently. Without a readable mask there is
// no wave grid and no sea for the query outside the lakes.
//
// None of these meshes has normals or takes part in shadows (the renderer draws none).
//
// The player node is borrowed and must outlive this object (or build again with null).
// Main thread only.
#include <vector>

#include "engine/image/image.h"
#include "engine/render/render_nodes.h"
#include "game/water/water_data.h"

namespace vel {

class Water : public Node3D {
  public:
    static constexpr double BLOCK = 1000.0;
    static constexpr double SEA_RING = 6000.0;
    static constexpr int GRID_CELLS = 160;
    static constexpr float GRID_CELL = 3.0f;
    static constexpr float FAR_OCEAN_Y = -0.6f;
    static constexpr float GRID_HIDE_HEIGHT = 160.0f;  // no waves drawn from higher up
    // The ocean mask covers this square: west edge x = -6000, north edge z = -7800.
    static constexpr double MASK_X0 = -6000.0, MASK_Z0 = -7800.0, MASK_SIZE = 12000.0;

    Water() : Node3D("Water") {}

    // Reads the files and creates every mesh; call once (a second call rebuilds).
    void build(const Node3D* player);

    // Water surface height at the position (its height is ignored), or minus infinity.
    float level_at(const glm::vec3& position) const;

    const std::vector<Lake>& lakes() const { return lakes_; }
    int ocean_block_count() const { return ocean_blocks_; }
    MeshInstance3D* wave_grid() const { return grid_; }
    bool has_mask() const { return !mask_.empty(); }

    void process(double dt) override;

  private:
    void _build_grid(const WaterDesc& desc);
    void _clear();

    const Node3D* player_ = nullptr;
    std::vector<Lake> lakes_;
    Image mask_;  // one 8-bit channel: red (or grey) of the ocean mask
    MeshInstance3D* grid_ = nullptr;
    std::vector<Node*> built_;
    int ocean_blocks_ = 0;
};

// The wave grid mesh: 161 x 161 points 3 m apart centred on the origin, culled by a fixed box
// (x and z -240..240, y -70..5) so the shader's displaced waves never vanish.
MeshRef make_wave_grid_mesh(const MaterialRef& material);

}  // namespace vel
