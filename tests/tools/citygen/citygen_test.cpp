// Runs the generator in its small mode twice and checks the tree it writes with the format
// readers: files present and well-formed, tiles consistent with models.json and collision.json,
// maps covering the square, ground under every named point, same seed same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <sys/wait.h>

#include <fmt/format.h>
#include <stb_image.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/json.h"
#include "engine/os/files.h"
#include "game/world/collision_format.h"
#include "game/world/model_format.h"
#include "tools/citygen/plan.h"
#include "tools/citygen/terrain.h"
#include "tools/citygen/textures.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

// An unset variable gives def, while a variable set to an empty string gives the empty string. The
// fixture relies on this to treat an empty VELMORA_CITYGEN_CHECK_DIR like an unset one.
std::string env(const char* name, const char* def = "") {
    const char* v = std::getenv(name);
    return v ? v : def;
}

// Paths shared by the whole suite, filled in once by SetUpTestSuite before any CityGen test runs.
// The loading helpers below resolve against g_root; g_second is the twin tree, which the last test
// compares and then damages on purpose.
std::string g_root, g_second;
std::string g_economy, g_places;

// Returns the raw status of std::system, so 0 means success but another value is not the exit code
// itself; HelpAndRefusalsNameTheFlag unpacks that with WEXITSTATUS. Standard output is dropped,
// and errors still reach the test log.
int run(const std::string& cmd) {
    return std::system((cmd + " > /dev/null").c_str());
}

// The path is relative to g_root. An unreadable file gives a null Json instead of a failure, so
// the tests that depend on a table check is_object or is_array before reading from it.
Json load_json(const std::string& rel) {
    auto text = os::read_file(g_root + "/" + rel);
    if (!text) return Json();
    return parse_json(*text);
}

// Pixels are packed row by row, so pixel (x, y) starts at px[(y * w + x) * 4]. A file that cannot
// be read leaves w at 0 and px empty, which is what callers test for.
struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA
};
Png load_png(const std::string& path) {
    Png p;
    auto bytes = os::read_file(path);
    if (!bytes) return p;
    int n = 0;
    // The final 4 asks stb_image for four channels whatever the file holds, so the fixed stride of
    // 4 works for grey and RGB images too. The file's own channel count goes to n and is not used.
    uint8_t* d = stbi_load_from_memory(reinterpret_cast<const uint8_t*>(bytes->data()),
                                       int(bytes->size()), &p.w, &p.h, &n, 4);
    if (d) p.px.assign(d, d + size_t(p.w) * p.h * 4);
    stbi_image_free(d);
    return p;
}

// Column of the 500 m world tile holding x, counted from -12000. For x = 178.5 this is 12178.5 /
// 500 = 24.36, so column 24. The floor matters left of the origin, where a plain cast would round
// towards zero.
int tile_x(double x) {
    return int(std::floor((x + 12000.0) / 500.0));
}
// Rows count up as z goes down, hence the minus sign. For z = 982.1 this is 11017.9 / 500 = 22.04,
// so row 22, and together with tile_x(178.5) the tile key is "24_22". Keys built this way must
// match the names in world.json exactly.
int tile_y(double z) {
    return int(std::floor((-z + 12000.0) / 500.0));
}

// The two generator runs happen once for the suite, not once per test, so the tests share the
// trees on disk. A test that changes files must keep to g_second, as the others read g_root.
class CityGen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string scratch = env("VELMORA_TEST_SCRATCH", "/tmp/velmora-citygen-test");
        g_root = scratch + "/city_a";
        g_second = scratch + "/city_b";
        g_economy = env("VELMORA_RES_DIR") + "/config/economy.json";
        g_places = env("VELMORA_RES_DIR") + "/config/places.json";
        // VELMORA_CITYGEN_CHECK_DIR points the checks at an existing (full) city instead.
        if (!env("VELMORA_CITYGEN_CHECK_DIR").empty()) {
            g_root = env("VELMORA_CITYGEN_CHECK_DIR");
            return;
        }
        std::string bin = env("VELMORA_BIN_DIR") + "/velmora-citygen";
        std::string args = " --small --seed 1 --threads 2 --economy '" + g_economy +
                           "' --places '" + g_places + "'";
        // Both trees go first, so files left from an earlier run cannot satisfy a check that this
        // run's output would fail.
        fs::remove_all(g_root);
        fs::remove_all(g_second);
        // The two commands differ in their output folder alone. The byte comparison in the last
        // test needs that, and seed 1 must stay the same as the seed passed to make_plan further
        // down.
        ASSERT_EQ(run(bin + args + " --out '" + g_root + "'"), 0);
        ASSERT_EQ(run(bin + args + " --out '" + g_second + "'"), 0);
    }
};

TEST_F(CityGen, WritesTheWholeTree) {
    for (const char* rel :
         {"world/world.json", "world/models.json", "world/materials.json", "world/lights.json",
          "world/water.json", "world/ocean_mask.png", "world/roads.png", "collision/collision.json",
          "radar/atlas_2048.png", "custom/blips/blips.json", "custom/blips/atlas.png"})
        EXPECT_TRUE(os::file_exists(g_root + "/" + rel)) << rel;
    // The map is 12 by 12 radar tiles, 144 in all. The %02d pads to two digits at least, giving
    // radar00 up to radar99 and then radar100 to radar143.
    for (int i = 0; i < 144; ++i) {  // radar tiles cover the whole square
        char name[32];
        std::snprintf(name, sizeof name, "radar/radar%02d.png", i);
        Png p = load_png(g_root + "/" + name);
        EXPECT_GT(p.w, 0) << name;
    }
    Png roads = load_png(g_root + "/world/roads.png");
    EXPECT_EQ(roads.w, 512);
    EXPECT_EQ(roads.h, 512);
    Json world = load_json("world/world.json");
    ASSERT_TRUE(world.is_object());
    // The stored count must agree with the list itself, so a reader may trust either one.
    EXPECT_EQ(world["tiles"].size(), size_t(json_int(world, "tile_count")));
    EXPECT_EQ(world["spawn"].size(), 3u);
    // Every alpha mode is used and both kinds of light exist.
    std::set<int> modes;
    // The first element of a material row is its alpha mode. Collecting them in a set and
    // comparing with {0, 1, 2, 3} fails both when a mode is missing and when an unknown one turns
    // up.
    Json mats = load_json("world/materials.json");
    for (auto& [name, m] : mats.items())
        modes.insert(m[0].get<int>());
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3}));
    bool lamp = false, glow = false;
    Json lights = load_json("world/lights.json");
    // Element 7 of a light row tells the two kinds apart: below 0.5 sets lamp, anything else sets
    // glow. The conditional picks which variable is assigned, so one light of each kind is enough.
    for (auto& [name, list] : lights.items())
        for (auto& l : list)
            (l[7].get<double>() < 0.5 ? lamp : glow) = true;
    EXPECT_TRUE(lamp && glow);
    Json water = load_json("world/water.json");
    EXPECT_FALSE(water["ocean"].empty());
    EXPECT_GE(water["lakes"].size(), 2u);
    Json blips = load_json("custom/blips/blips.json");
    EXPECT_FALSE(blips["blips"].empty());
    // Element 3 of a blip is an index into cats, so it has to be less than the number of
    // categories.
    for (auto& b : blips["blips"])
        EXPECT_LT(b[3].get<size_t>(), blips["cats"].size());
}

TEST_F(CityGen, EveryFileReadsBackCleanlyAndPassesInspect) {
    std::vector<std::string> files;
    size_t models = 0, lods = 0, cols = 0;
    for (const char* dir : {"models", "collision"})
        for (const auto& e : fs::directory_iterator(g_root + "/" + dir)) {
            std::string path = e.path().string(), ext = e.path().extension().string();
            // The collision folder also holds the collision.json table, which is not one of the
            // binary formats read here.
            if (ext == ".json") continue;
            files.push_back(path);
            auto bytes = os::read_file(path);
            ASSERT_TRUE(bytes) << path;
            std::vector<std::string> problems;
            if (ext == ".ktm") {
                ++models;
                EXPECT_TRUE(world::read_model(*bytes, &problems)) << path;
            } else if (ext == ".lod") {
                ++lods;
                // A .lod cannot be checked alone: read_lod needs the vertex count of each surface
                // in the full model. So the .ktm with the same stem is read first and its counts
                // are passed in surface order.
                auto m = world::read_model(
                    *os::read_file(fs::path(path).replace_extension(".ktm").string()));
                ASSERT_TRUE(m) << path;
                std::vector<uint32_t> counts;
                for (auto& s : m->surfaces)
                    counts.push_back(uint32_t(s.positions.size()));
                EXPECT_TRUE(world::read_lod(*bytes, counts, &problems)) << path;
            } else if (ext == ".ktc") {
                ++cols;
                // Starts at 1 so that the check for 0 below passes only if read_collision really
                // wrote its count.
                size_t bad = 1;
                EXPECT_TRUE(world::read_collision(*bytes, &bad)) << path;
                EXPECT_EQ(bad, 0u) << path;
            }
            EXPECT_TRUE(problems.empty()) << path << ": " << (problems.empty() ? "" : problems[0]);
        }
    EXPECT_GT(models, 20u);
    EXPECT_GT(lods, 0u);
    EXPECT_GT(cols, 10u);
    for (const auto& e : fs::directory_iterator(g_root + "/textures"))
        EXPECT_GT(load_png(e.path().string()).w, 0);
    // velmora-inspect over every file, in batches that fit a command line.
    const std::string inspect = env("VELMORA_BIN_DIR") + "/velmora-inspect";
    // With 650 files the batches are 0 to 299, 300 to 599 and 600 to 649; std::min trims the last
    // one. One bad file fails its whole batch, and the message names the first file of that batch.
    for (size_t i = 0; i < files.size(); i += 300) {
        std::string cmd = inspect;
        for (size_t k = i; k < std::min(files.size(), i + 300); ++k)
            cmd += " '" + files[k] + "'";
        EXPECT_EQ(run(cmd), 0) << "batch from " << files[i];
    }
}

TEST_F(CityGen, TilesAgreeWithTheTables) {
    Json models = load_json("world/models.json");
    Json collision = load_json("collision/collision.json");
    Json world = load_json("world/world.json");
    ASSERT_TRUE(models.is_object() && collision.is_object());
    bool lod = false, far = false;
    for (auto& key : world["tiles"]) {
        Json tile = load_json("world/tiles/" + key.get<std::string>() + ".json");
        ASSERT_TRUE(tile["instances"].is_array()) << key;
        // An instance row is the model name, then x, y, z in elements 1 to 3, then a rotation in
        // elements 4 to 7. collision_soup reads the same layout.
        for (auto& row : tile["instances"]) {
            std::string name = row[0].get<std::string>();
            double x = row[1].get<double>(), z = row[3].get<double>();
            // The tile is worked out again from the instance's position and must equal the key of
            // the file that lists it. An instance at x 178.5, z 982.1 may therefore appear in tile
            // 24_22 and nowhere else.
            EXPECT_EQ(fmt::format("{}_{}", tile_x(x), tile_y(z)), key.get<std::string>()) << name;
            EXPECT_TRUE(models.contains(name)) << name;
            lod = lod || name.rfind("lod_", 0) == 0;
            far = far || name.rfind("lod_far_", 0) == 0;
        }
    }
    EXPECT_TRUE(lod && far);
    for (auto& [name, rec] : collision.items()) {
        EXPECT_TRUE(os::file_exists(g_root + "/collision/" + name + ".ktc")) << name;
        EXPECT_GT(json_real(rec, "radius"), 0.0) << name;
    }
    // Big models exist (streamed at middle distance): many triangles or a wide footprint.
    int big = 0;
    for (auto& [name, rec] : models.items()) {
        // Distant versions are left out of the count, so a large lod model cannot stand in for a
        // large full model.
        if (name.rfind("lod", 0) == 0) continue;
        // a and b are the furthest reaches from the model's origin along x and z, so an off-centre
        // model counts by its longer side. Twice their hypot is the width of the circle around the
        // origin: bounds of ±50 by ±40 give 2 * 64.03 = 128, which is over 120 and so counts as
        // big.
        double a =
            std::max(std::abs(rec["min"][0].get<double>()), std::abs(rec["max"][0].get<double>()));
        double b =
            std::max(std::abs(rec["min"][2].get<double>()), std::abs(rec["max"][2].get<double>()));
        if (rec["tris"].get<int>() >= 6000 || 2 * std::hypot(a, b) >= 120) ++big;
    }
    EXPECT_GT(big, 0);
}

// World-space triangles of every collision model instance of the given tiles.
std::vector<glm::vec3> collision_soup(const Json& tiles) {
    Json collision = load_json("collision/collision.json");
    // Model-space triangles by model name, so a model placed many times is read and unpacked once.
    // A file that cannot be parsed is stored as an empty list and adds nothing.
    std::map<std::string, std::vector<glm::vec3>> cache;
    std::vector<glm::vec3> out;
    for (auto& key : tiles) {
        Json tile = load_json("world/tiles/" + key.get<std::string>() + ".json");
        for (auto& row : tile["instances"]) {
            std::string name = row[0].get<std::string>();
            // Models without a collision record are passed over; they are drawn but give no ground
            // to stand on.
            if (!collision.contains(name)) continue;
            if (!cache.count(name)) {
                auto c =
                    world::read_collision(*os::read_file(g_root + "/collision/" + name + ".ktc"));
                cache[name] = c ? world::collision_soup(*c) : std::vector<glm::vec3>{};
            }
            glm::vec3 pos(row[1].get<float>(), row[2].get<float>(), row[3].get<float>());
            // The GLM constructor takes w first, while the row stores x, y, z, w in elements 4 to
            // 7. That is why element 7 leads here; passing them in stored order would turn models
            // the wrong way.
            glm::quat q(row[7].get<float>(), row[4].get<float>(), row[5].get<float>(),
                        row[6].get<float>());
            // Rotating a vector with q * v assumes a unit quaternion, and any other length would
            // distort the triangles.
            q = glm::normalize(q);
            for (const auto& v : cache[name])
                out.push_back(pos + q * v);
        }
    }
    return out;
}

// Highest hit of a vertical ray below (x, top, z), or -inf.
double ground_below(const std::vector<glm::vec3>& soup, double x, double top, double z) {
    double best = -INFINITY;
    // Three consecutive vertices make one triangle. There is no index over the triangles, so each
    // call walks the whole soup.
    for (size_t i = 0; i + 2 < soup.size(); i += 3) {
        glm::dvec3 a = soup[i], b = soup[i + 1], c = soup[i + 2];
        // Twice the signed area of the triangle seen from above. It is near zero for walls and
        // slivers, which a vertical ray cannot hit at a single height, and skipping them also
        // avoids dividing by zero.
        double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        if (std::abs(d) < 1e-9) continue;
        // Barycentric weights of (x, z) in the flattened triangle. With a = (0,0,0), b = (10,1,0),
        // c = (0,0,10) and the point (5, 0), d is 100, l1 and l2 are 0.5 and l3 is 0, so the
        // height is 0.5.
        double l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
        double l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
        double l3 = 1 - l1 - l2;
        // The small allowance accepts points lying exactly on an edge, so a ray through the seam
        // between two triangles does not fall through because of rounding.
        if (l1 < -1e-6 || l2 < -1e-6 || l3 < -1e-6) continue;
        double y = l1 * a.y + l2 * b.y + l3 * c.y;
        // Surfaces above top are ignored. Callers use this to look beneath a roof or a bridge deck
        // by starting the ray lower down.
        if (y <= top && y > best) best = y;
    }
    return best;
}

TEST_F(CityGen, NamedPointsHaveGroundJustBelow) {
    // Eight fixed points that are checked whatever the two config files contain. Their y is the
    // expected standing height, not the ground height itself.
    std::vector<glm::dvec3> pts = {{178.5, 29.7, 982.1}, {256, 34, 744},  {262, 34, 744},
                                   {244, 34, 758},       {128, 28, 1098}, {140, 28, 1112},
                                   {205, 28.5, 1045},    {133, 28, 1104}};
    // Anything that is not a list starting with three numbers is dropped without a failure, so
    // entries lacking a position can be passed in as they are.
    auto add = [&](const Json& v) {
        if (v.is_array() && v.size() >= 3 && v[0].is_number() && v[1].is_number() &&
            v[2].is_number())
            pts.push_back({v[0].get<double>(), v[1].get<double>(), v[2].get<double>()});
    };
    if (auto t = os::read_file(g_economy)) {
        Json eco = parse_json(*t);
        for (auto& [k, list] : json_at(eco, "spots").items())
            for (auto& p : list)
                add(p);
        for (auto& job : json_at(eco, "jobs")) {
            add(json_at(job, "start"));
            for (auto& p : json_at(job, "route"))
                add(p);
        }
        for (auto& h : json_at(eco, "houses"))
            if (h.is_array() && h.size() >= 4) add(Json::array({h[1], h[2], h[3]}));
    }
    if (auto t = os::read_file(g_places))
        for (auto& p : parse_json(*t))
            add(json_at(p, "pos"));
    Json world = load_json("world/world.json");
    std::set<std::string> keys;
    for (auto& k : world["tiles"])
        keys.insert(k.get<std::string>());
    auto soup = collision_soup(world["tiles"]);
    int checked = 0;
    for (const auto& p : pts) {
        // The small city covers part of the map, and a point outside its tiles has no geometry to
        // test.
        if (!keys.count(fmt::format("{}_{}", tile_x(p.x), tile_y(p.z)))) continue;
        ++checked;
        // The ray starts at the point itself, so ground above it does not count. A point at y 34
        // needs a surface between 32.5 and 34; if there is none the result is -inf and the check
        // fails.
        double g = ground_below(soup, p.x, p.y, p.z);
        EXPECT_GE(g, p.y - 1.5) << p.x << " " << p.y << " " << p.z;
    }
    // Guards against passing because nearly every point was skipped. Eight is the length of the
    // fixed list, though points from the config files count towards it too.
    EXPECT_GE(checked, 8);
}

TEST_F(CityGen, RoadMaskMatchesRoadModels) {
    Png mask = load_png(g_root + "/world/roads.png");
    ASSERT_EQ(mask.w, 512);
    // Cells beyond the image count as no road, so the neighbour loops below need no bounds checks
    // of their own.
    auto road_at = [&](int cx, int cy) {
        return cx >= 0 && cy >= 0 && cx < 512 && cy < 512 &&
               mask.px[(size_t(cy) * 512 + cx) * 4] > 127;
    };
    // The mask covers 12000 m with 512 cells of 23.4375 m, starting at x -6000 and z -7800.
    const double cell = 12000.0 / 512;
    Json world = load_json("world/world.json");
    std::set<std::pair<int, int>> near_road;  // cells with road geometry
    int vertices = 0, misses = 0;
    for (auto& key : world["tiles"]) {
        Json tile = load_json("world/tiles/" + key.get<std::string>() + ".json");
        for (auto& row : tile["instances"]) {
            std::string name = row[0].get<std::string>();
            if (name.rfind("road_", 0) != 0) continue;
            auto m = world::read_model(*os::read_file(g_root + "/models/" + name + ".ktm"));
            ASSERT_TRUE(m);
            for (auto& s : m->surfaces) {
                if (s.texture != "road" && s.texture != "road_dt" && s.texture != "highway")
                    continue;
                for (size_t i = 0; i < s.positions.size(); ++i) {
                    const glm::vec3& v = s.positions[i];
                    // The downtown texture also holds the parking bay paint, told apart by its u
                    // range. Those vertices may lie beside the roadway, where the mask rightly
                    // shows nothing.
                    if (s.texture == citygen::ROAD_DT && s.uvs[i].x >= citygen::DT_PAINT.u0 &&
                        s.uvs[i].x <= citygen::DT_PAINT.u1)
                        continue;  // bay paint off the road
                    // Only the instance position is added, so this is right as long as road_
                    // models are placed without rotation.
                    double x = v.x + row[1].get<double>(), z = v.z + row[3].get<double>();
                    // A vertex at x 178.5, z 982.1 gives 6178.5 / 23.4375 = 263.6 and 8782.1 /
                    // 23.4375 = 374.7, so cell (263, 374).
                    int cx = int(std::floor((x + 6000) / cell)),
                        cy = int(std::floor((z + 7800) / cell));
                    near_road.insert({cx, cy});
                    ++vertices;
                    bool hit = false;
                    // Vertices sit on the edges of the roadway, where the nearest cell may be just
                    // off the painted road. One painted cell among the nine around it is enough.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            hit = hit || road_at(cx + dx, cy + dy);
                    misses += !hit;
                }
            }
        }
    }
    EXPECT_GT(vertices, 1000);
    EXPECT_EQ(misses, 0);
    // Conversely, inside the generated tiles no road cell lies far from road geometry.
    int stray = 0;
    for (int cy = 0; cy < 512; ++cy)
        for (int cx = 0; cx < 512; ++cx) {
            // World position of the cell's centre, the reverse of the mapping above: cx 263 gives
            // -6000 + 263.5 * 23.4375 = 175.8.
            double x = -6000 + (cx + 0.5) * cell, z = -7800 + (cy + 0.5) * cell;
            std::string key = fmt::format("{}_{}", tile_x(x), tile_y(z));
            bool in = false;
            for (auto& k : world["tiles"])
                in = in || k.get<std::string>() == key;
            // The mask may show roads beyond the generated tiles. No models are written there to
            // compare with, so those cells are left out.
            if (!in || !road_at(cx, cy)) continue;
            bool close = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    close = close || near_road.count({cx + dx, cy + dy});
            stray += !close;
        }
    EXPECT_EQ(stray, 0);
}

// Instances of every tile: model name and position.
struct Row {
    std::string model;
    glm::dvec3 pos;
};
std::vector<Row> all_rows() {
    // Reads the tile files afresh on each call and leaves out the rotation. Code that needs
    // rotated geometry has to go through collision_soup instead.
    std::vector<Row> rows;
    Json world = load_json("world/world.json");
    for (auto& key : world["tiles"]) {
        Json tile = load_json("world/tiles/" + key.get<std::string>() + ".json");
        for (auto& r : tile["instances"])
            rows.push_back({r[0].get<std::string>(),
                            {r[1].get<double>(), r[2].get<double>(), r[3].get<double>()}});
    }
    return rows;
}

bool starts(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match at the start alone, so this does not scan the
    // rest of the string.
    return s.rfind(prefix, 0) == 0;
}

// The plan the generator built for seed 1 (roads, bridges, downtown grid, hills) and its
// terrain, which fills the road profiles and finds the bridges.
citygen::CityPlan& seed_plan_built() {
    // Built on first use and kept for the rest of the run, because several tests share it. The
    // reference is not const since the Terrain constructor still has to fill in parts of the plan.
    static citygen::CityPlan plan = citygen::make_plan(1, g_economy, g_places);
    return plan;
}
const citygen::Terrain& seed_terrain() {
    static citygen::Terrain terrain(seed_plan_built());
    return terrain;
}
const citygen::CityPlan& seed_plan() {
    // The call is made for its effect: it completes the plan before anyone sees it. Handing out
    // the bare plan would give roads without profiles and an empty bridge list, depending on which
    // test ran first.
    seed_terrain();
    return seed_plan_built();
}

std::set<std::string> tile_keys() {
    std::set<std::string> keys;
    Json world = load_json("world/world.json");
    for (auto& k : world["tiles"])
        keys.insert(k.get<std::string>());
    return keys;
}

TEST_F(CityGen, NeighbouringBuildingsNeverShareAModel) {
    Json models = load_json("world/models.json");
    // A building seen from above as a circle: at is the x and z of its position, r a radius
    // somewhat smaller than its corner distance.
    struct Lot {
        std::string model;
        glm::dvec2 at;
        double r;
    };
    std::vector<Lot> lots;
    std::set<std::string> kinds;
    for (const Row& row : all_rows()) {
        if (!starts(row.model, "bld") && !starts(row.model, "house_")) continue;
        const Json& rec = models[row.model];
        // For a building of 14 by 11 m around its origin, a = 7 and b = 5.5, so the corner is 8.90
        // m away and r is 7.12. Two of these with centres 20 m apart leave a gap of 5.76 and fail;
        // at 21 m the gap is 6.76 and they pass.
        double a = std::max(std::abs(rec["min"][0].get<double>()), rec["max"][0].get<double>());
        double b = std::max(std::abs(rec["min"][2].get<double>()), rec["max"][2].get<double>());
        lots.push_back({row.model, {row.pos.x, row.pos.z}, std::hypot(a, b) * 0.8});
        kinds.insert(row.model);
    }
    ASSERT_GT(lots.size(), 100u);
    EXPECT_GT(kinds.size(), 60u);  // the grammar gives many distinct buildings
    int same = 0;
    // Starting j at i + 1 takes each pair once and never compares a building with itself.
    for (size_t i = 0; i < lots.size(); ++i)
        for (size_t j = i + 1; j < lots.size(); ++j) {
            const Lot &p = lots[i], &q = lots[j];
            if (p.model != q.model) continue;
            double gap = glm::length(p.at - q.at) - p.r - q.r;
            if (gap < 6.0) {
                ++same;
                ADD_FAILURE() << p.model << " twice side by side at " << p.at.x << ", " << p.at.y;
            }
        }
    EXPECT_EQ(same, 0);
}

TEST_F(CityGen, EveryBridgeDeckJoinsTheRoadOnBothBanks) {
    const citygen::CityPlan& plan = seed_plan();
    ASSERT_FALSE(plan.bridges.empty());
    std::set<std::string> keys = tile_keys();
    Json world = load_json("world/world.json");
    auto soup = collision_soup(world["tiles"]);
    Json water = load_json("world/water.json");
    int checked = 0;
    for (const citygen::Bridge& b : plan.bridges) {
        const citygen::Road& road = plan.roads[size_t(b.road)];
        bool inside = true;
        // from and to are distances along the road, and point_along turns one into a point whose y
        // holds the world z. The 40 m added at each end covers the banks. A bridge with any sample
        // outside the generated tiles is skipped whole, since part of its ground would be absent.
        for (double d = b.from - 40; d <= b.to + 40; d += 10) {
            glm::dvec2 p = citygen::point_along(road, d);
            inside = inside && keys.count(fmt::format("{}_{}", tile_x(p.x), tile_y(p.y)));
        }
        if (!inside) continue;
        ++checked;
        // Drive along the centre line from one bank to the other: ground all the way, with
        // no step a wheel would notice.
        double prev = -INFINITY, highest = -INFINITY;
        for (double d = b.from - 40; d <= b.to + 40; d += 2) {
            glm::dvec2 p = citygen::point_along(road, d);
            // After the first sample the ray starts 1 m above the last height, so the search
            // follows the surface being driven on and ignores anything higher overhead. With prev
            // at 12.0 it looks from 13.0 down.
            double top = std::isfinite(prev) ? prev + 1.0 : 500.0;
            double h = ground_below(soup, p.x, top, p.y);
            ASSERT_TRUE(std::isfinite(h)) << "no deck at " << p.x << ", " << p.y;
            if (std::isfinite(prev)) {
                // Samples are 2 m apart, so 0.35 m allows a slope of about 17 % and still catches
                // a ledge between deck and bank.
                EXPECT_LT(std::abs(h - prev), 0.35) << "step at " << p.x << ", " << p.y;
            }
            prev = h;
            // The highest point is taken strictly between the two ends, so that a high bank cannot
            // pass for a raised deck.
            if (d > b.from && d < b.to) highest = std::max(highest, h);
        }
        // A bridge, not a causeway: the deck stands well above the water it crosses, and
        // the water is there under it.
        EXPECT_GT(highest, b.water + 3.0);
        glm::dvec2 mid = citygen::point_along(road, (b.from + b.to) / 2);
        bool wet = false;
        // A water rectangle is stored as x0, z0, x1, z1. Lying inside one of them is enough.
        for (auto& lake : water["lakes"])
            for (auto& r : lake["rects"])
                wet = wet || (mid.x >= r[0].get<double>() && mid.x <= r[2].get<double>() &&
                              mid.y >= r[1].get<double>() && mid.y <= r[3].get<double>());
        EXPECT_TRUE(wet) << "no water under the bridge at " << mid.x << ", " << mid.y;
        // Starting 2 m below the deck keeps the ray from hitting the deck, so it finds the bed.
        // That has to lie under the water level, or the water would be buried.
        EXPECT_LT(ground_below(soup, mid.x, b.deck - 2.0, mid.y), b.water);
    }
    EXPECT_GE(checked, 1);
}

TEST_F(CityGen, PavementsWithKerbsLineEveryDowntownStreet) {
    namespace cg = citygen;
    const cg::CityPlan& plan = seed_plan();
    std::set<std::string> keys = tile_keys();
    Json world = load_json("world/world.json");
    auto soup = collision_soup(world["tiles"]);
    // Named points reshape the ground around them to their own levels; leave their pads out.
    auto near_point = [&](glm::dvec2 p) {
        for (const auto& n : plan.points)
            if (std::hypot(n.pos.x - p.x, n.pos.z - p.y) < 25) return true;
        return false;
    };
    int checked = 0, missing = 0;
    // DT_LINES parallel streets have one block fewer between them, so this is the distance from
    // the first line to the last, and also the length of each street.
    const double last = cg::DT_STEP * (cg::DT_LINES - 1);
    for (int line = 0; line < cg::DT_LINES; ++line)
        for (int along_x = 0; along_x < 2; ++along_x)
            for (double t = 0; t <= last; t += 10) {
                // Distance past the last crossing street. Samples within 14 m of a crossing on
                // either side are skipped, as the kerb is interrupted there.
                double rel = std::fmod(t, cg::DT_STEP);
                if (rel < 14 || rel > cg::DT_STEP - 14) continue;  // junctions
                // A street along x has a fixed z, and one along z has a fixed x. run is the
                // coordinate that moves along the street.
                double fixed = (along_x ? cg::DT_Z0 : cg::DT_X0) + cg::DT_STEP * line;
                double run = (along_x ? cg::DT_X0 : cg::DT_Z0) + t;
                for (int sd = -1; sd <= 1; sd += 2) {
                    // Street side only where the pavement has a block behind it.
                    if ((line == 0 && sd < 0) || (line == cg::DT_LINES - 1 && sd > 0)) continue;
                    // Turns a distance from the centre line, on the side given by sd, into a world
                    // point for either street direction.
                    auto P = [&](double off) {
                        return along_x ? glm::dvec2(run, fixed + sd * off)
                                       : glm::dvec2(fixed + sd * off, run);
                    };
                    // Just either side of the kerb line.
                    glm::dvec2 walk = P(cg::DT_ROAD_HALF + 0.15), lane = P(cg::DT_ROAD_HALF - 0.15);
                    if (!keys.count(fmt::format("{}_{}", tile_x(walk.x), tile_y(walk.y))) ||
                        near_point(walk))
                        continue;
                    ++checked;
                    // Rays from 500 m find the topmost surface on each side of the kerb line, the
                    // two points being 0.3 m apart.
                    double hr = ground_below(soup, lane.x, 500, lane.y);
                    double hw = ground_below(soup, walk.x, 500, walk.y);
                    // The pavement must stand between 8 and 25 cm above the lane. If either ray
                    // finds nothing, the difference is infinite or not a number, and one of the
                    // two comparisons fails.
                    bool kerb = hw - hr > 0.08 && hw - hr < 0.25;
                    if (!kerb) {
                        ++missing;
                        ADD_FAILURE() << "no pavement at " << walk.x << ", " << walk.y << " (" << hr
                                      << " / " << hw << ")";
                    }
                    // Gives up after eleven failures, because one fault in the street layout would
                    // otherwise fill the log with the same message.
                    if (missing > 10) return;
                }
            }
    EXPECT_GT(checked, 100);
}

TEST_F(CityGen, RadarShowsARoadUnderEveryRoadModel) {
    // Radar images by tile number, loaded the first time a point falls on them. Adding entries to
    // a std::map does not move the existing ones, so the returned pixel pointers stay valid.
    std::map<int, Png> tiles;
    auto radar_at = [&](double x, double z, int dx, int dy) -> const uint8_t* {
        // Radar tiles are 1000 m wide and numbered row by row. For x 178.5, z 982.1 the column is
        // 6 and the row 8, so k is 8 * 12 + 6 = 102 and the file is radar102.png.
        int col = int(std::floor((x + 6000) / 1000)), row = int(std::floor((z + 7800) / 1000));
        if (col < 0 || row < 0 || col >= 12 || row >= 12) return nullptr;
        int k = row * 12 + col;
        if (!tiles.count(k)) tiles[k] = load_png(g_root + fmt::format("/radar/radar{:02d}.png", k));
        const Png& p = tiles[k];
        if (p.w == 0) return nullptr;
        int px = int((x + 6000 - col * 1000.0) / 1000 * p.w) + dx,
            py = int((z + 7800 - row * 1000.0) / 1000 * p.h) + dy;
        // An offset that leaves the image gives null and does not carry on into the neighbouring
        // tile.
        if (px < 0 || py < 0 || px >= p.w || py >= p.h) return nullptr;
        return &p.px[(size_t(py) * p.w + px) * 4];
    };
    // Road fill is white, highways yellow; everything else on the map is darker or tinted.
    auto road_colour = [](const uint8_t* c) {
        // Null counts as no road. Both colours need high red and green; blue then separates them,
        // above 235 for white and from 81 to 139 for yellow.
        return c && c[0] > 235 && c[1] > 190 && (c[2] > 235 || (c[2] > 80 && c[2] < 140));
    };
    int quads = 0, misses = 0;
    for (const Row& row : all_rows()) {
        if (!starts(row.model, "road_")) continue;
        auto m = world::read_model(*os::read_file(g_root + "/models/" + row.model + ".ktm"));
        ASSERT_TRUE(m);
        for (auto& s : m->surfaces) {
            if (s.texture != "road" && s.texture != "road_dt" && s.texture != "highway") continue;
            for (size_t v = 0; v + 3 < s.positions.size(); v += 4) {  // one quad per piece
                // Painted bays may lie off the road (filling station, car parks).
                if (s.texture == citygen::ROAD_DT && s.uvs[v].x >= citygen::DT_PAINT.u0 &&
                    s.uvs[v].x <= citygen::DT_PAINT.u1)
                    continue;
                glm::dvec3 c{0, 0, 0};
                // The test point is the average of the four corners moved by the instance
                // position. This depends on the mesh storing each piece as four vertices in a row.
                for (size_t k = 0; k < 4; ++k)
                    c += glm::dvec3(s.positions[v + k]);
                c = c / 4.0 + row.pos;
                bool hit = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        hit = hit || road_colour(radar_at(c.x, c.z, dx, dy));
                ++quads;
                misses += !hit;
            }
        }
    }
    EXPECT_GT(quads, 500);
    EXPECT_EQ(misses, 0);
}

// Hills a player sees from the city: morros rising well above the Praça's level within a few
// kilometres of it, out in the countryside, with slopes that are steep but never cliffs.
TEST_F(CityGen, MorrosRiseAroundTheCity) {
    const citygen::Terrain& t = seed_terrain();
    // Height of the ground at the square, from which the hills are measured. This test asks the
    // Terrain object directly and reads none of the written models.
    const double praca = t.height(178.5, 982.1);
    int high = 0;
    double top = -INFINITY, steepest = 0;
    for (double z = 982 - 3500; z <= 982 + 3500; z += 50)
        for (double x = 178 - 3500; x <= 178 + 3500; x += 50) {
            double h = t.height(x, z);
            // Built-up ground and a 40 m strip along roads are left out, so an embankment or
            // cutting cannot count as a hill.
            if (t.urban(x, z) > 0 || t.road_clearance(x, z) < 40) continue;
            top = std::max(top, h - praca);
            if (h - praca < 40) continue;
            ++high;
            // Height differences across 10 m in both directions. With sx = 6 and sz = 8 the slope
            // is 10 / 10 = 1.0, or 45 degrees.
            double sx = t.height(x + 5, z) - t.height(x - 5, z),
                   sz = t.height(x, z + 5) - t.height(x, z - 5);
            steepest = std::max(steepest, std::hypot(sx, sz) / 10);
        }
    // Each sample stands for 50 by 50 m, so 400 of them make one square kilometre of high ground.
    EXPECT_GT(high, 400) << "countryside 40 m above the square, in 50 m samples";
    EXPECT_GT(top, 100.0);
    EXPECT_LT(top, 260.0);
    EXPECT_LT(steepest, 1.3) << "a hill slope steeper than 52 degrees";
}

// The ground texture changes along the ground's own edges, not in steps of the 12.5 m terrain
// cells: of the edges between two ground textures, hardly any run along the cell lines.
TEST_F(CityGen, GroundTexturesFollowTheGroundNotTheCells) {
    const std::set<std::string> grounds = {"grass", "field", "sand", "rock", "urban"};
    double boundary = 0, on_cell_lines = 0;
    std::set<std::string> seen;
    auto on_line = [](double v) {
        // Distance to the nearest multiple of 12.5 m, taken from whichever side is closer. The
        // 12000 keeps the value positive and is itself 960 cells, so the lines do not shift. At
        // 24.995 f is 12.495, and 12.5 - f is 0.005, so it counts as on a line.
        const double f = std::fmod(v + 12000.0, 12.5);
        return std::min(f, 12.5 - f) < 0.01;
    };
    for (const Row& row : all_rows()) {
        if (!starts(row.model, "terrain_")) continue;
        auto m = world::read_model(*os::read_file(g_root + "/models/" + row.model + ".ktm"));
        ASSERT_TRUE(m) << row.model;
        // Edges in centimetres (either way round) -> the textures of the triangles on them.
        std::map<std::array<long, 4>, std::set<std::string>> edges;
        // Whole centimetres make equal keys out of corners that differ by rounding alone. Without
        // this, two triangles sharing an edge might not find each other in the map.
        auto cm = [](double v) { return std::lround(v * 100.0); };
        for (const auto& s : m->surfaces) {
            if (!grounds.count(s.texture)) continue;
            seen.insert(s.texture);
            for (size_t k = 0; k + 2 < s.indices.size(); k += 3) {
                glm::dvec3 p[3];
                for (int e = 0; e < 3; ++e)
                    p[e] = row.pos + glm::dvec3(s.positions[s.indices[k + size_t(e)]]);
                for (int e = 0; e < 3; ++e) {
                    std::array<long, 4> a{cm(p[e].x), cm(p[e].z), cm(p[(e + 1) % 3].x),
                                          cm(p[(e + 1) % 3].z)};
                    // Neighbouring triangles usually run along their shared edge in opposite
                    // directions. Putting the smaller end first gives both the same key.
                    if (std::make_pair(a[0], a[1]) > std::make_pair(a[2], a[3]))
                        a = {a[2], a[3], a[0], a[1]};
                    edges[a].insert(s.texture);
                }
            }
        }
        for (const auto& [e, texs] : edges) {
            // An edge with one texture lies inside a patch or on the rim of the model. Two or more
            // textures mean that the ground changes along it.
            if (texs.size() < 2) continue;
            const double len = std::hypot(double(e[2] - e[0]), double(e[3] - e[1])) / 100.0;
            boundary += len;
            // An edge runs along a cell line if it keeps the same x, or the same z, and that value
            // is on the grid. An edge that merely crosses a line is not counted.
            if ((e[0] == e[2] && on_line(e[0] / 100.0)) || (e[1] == e[3] && on_line(e[1] / 100.0)))
                on_cell_lines += len;
        }
    }
    EXPECT_GE(seen.size(), 3u) << "ground kinds in the city";
    ASSERT_GT(boundary, 1000.0);
    std::printf("[test] %.0f m of edges between ground textures, %.1f %% on cell lines\n", boundary,
                100.0 * on_cell_lines / boundary);
    EXPECT_LT(on_cell_lines / boundary, 0.05);
}

// Every road can be driven: no grade a car cannot climb along its profile, and the ground
// under its centre line (or its bridge deck) follows the profile without steps. Named points'
// pads and bridges are left to their own tests.
TEST_F(CityGen, EveryRoadStaysDrivable) {
    const citygen::CityPlan& plan = seed_plan();
    const citygen::Terrain& t = seed_terrain();
    auto near_point = [&](glm::dvec2 p) {
        for (const auto& n : plan.points)
            if (std::hypot(n.pos.x - p.x, n.pos.z - p.y) < 60) return true;
        return false;
    };
    int faults = 0;
    // The limit of ten is tested between roads, so a road already begun is still reported in full.
    for (size_t r = 0; r < plan.roads.size() && faults < 10; ++r) {
        const citygen::Road& road = plan.roads[r];
        const auto& prof = road.profile;
        ASSERT_GE(prof.size(), 2u);
        for (size_t k = 0; k + 1 < prof.size(); ++k) {
            // The profile holds one height every PROFILE_STEP metres, so neighbouring entries give
            // the grade directly. A rise of more than a tenth of the step fails.
            double grade = std::abs(prof[k + 1] - prof[k]) / citygen::PROFILE_STEP;
            // The increment runs only when the grade is too steep, and its result is never zero
            // here, so it counts the fault without changing the outcome of the condition.
            if (grade > 0.10 && ++faults)
                ADD_FAILURE() << "road " << r << " climbs " << grade * 100 << " % at "
                              << k * citygen::PROFILE_STEP << " m";
        }
        double length = 0;
        for (size_t s = 0; s + 1 < road.pts.size(); ++s)
            length += glm::length(road.pts[s + 1] - road.pts[s]);
        // NAN means that there is no earlier height to compare with. It is set again after each
        // skipped stretch, so the ground before a bridge is not compared with the ground after it.
        double prev = NAN;
        for (double d = 0; d <= length; d += 2) {
            glm::dvec2 p = citygen::point_along(road, d);
            if (near_point(p) || t.bridge_deck(int(r), d)) {
                prev = NAN;
                continue;
            }
            double h = t.height(p.x, p.y);
            // Over the 2 m between samples, 0.3 m is a 15 % slope. That leaves room above the 10 %
            // profile limit and still catches a ledge.
            if (!std::isnan(prev) && std::abs(h - prev) > 0.3 && ++faults)
                ADD_FAILURE() << "step of " << h - prev << " m on road " << r << " at " << p.x
                              << ", " << p.y;
            prev = h;
        }
    }
}

// The river's water runs on into the sea: its rectangles join one to the next, its surface
// is at sea level, and its last rectangle reaches the open sea of the ocean mask. The mask's
// sea is all one body joined to the edge of the square, so no waves appear inland.
TEST_F(CityGen, TheRiverRunsIntoTheSea) {
    Json water = load_json("world/water.json");
    Png mask = load_png(g_root + "/world/ocean_mask.png");
    ASSERT_GT(mask.w, 0);
    ASSERT_EQ(mask.w, mask.h);
    auto sea = [&](int u, int v) {
        return u >= 0 && v >= 0 && u < mask.w && v < mask.h &&
               mask.px[(size_t(v) * mask.w + u) * 4] > 127;
    };
    // The river: the lake whose rectangles reach furthest along x.
    const Json* river = nullptr;
    double span = 0;
    for (const Json& lake : water["lakes"]) {
        double lo = INFINITY, hi = -INFINITY;
        // Takes the lake's full extent from its westernmost x0 to its easternmost x1, whatever
        // order the rectangles are in. The pointer kept below refers into water, which is not
        // changed afterwards.
        for (const Json& r : lake["rects"])
            lo = std::min(lo, r[0].get<double>()), hi = std::max(hi, r[2].get<double>());
        if (hi - lo > span) span = hi - lo, river = &lake;
    }
    ASSERT_TRUE(river);
    EXPECT_GT(span, 3000.0);
    EXPECT_NEAR(json_real(*river, "h"), 0.0, 0.25) << "a step where the river meets the sea";
    std::vector<citygen::Rect> rects;
    for (const Json& r : (*river)["rects"])
        rects.push_back(
            {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()});
    std::sort(rects.begin(), rects.end(),
              [](const citygen::Rect& a, const citygen::Rect& b) { return a.x0 < b.x0; });
    // Sorted by their left edge, neighbours must touch or overlap in x, within 1 cm, and truly
    // overlap in z. Rectangles that meet at a corner alone would break the river.
    for (size_t i = 0; i + 1 < rects.size(); ++i) {
        const citygen::Rect &a = rects[i], &b = rects[i + 1];
        EXPECT_TRUE(b.x0 <= a.x1 + 0.01 && b.z0 < a.z1 && a.z0 < b.z1)
            << "the river breaks off at x " << a.x1;
    }
    const double mpp = 12000.0 / mask.w;
    // The rectangle that starts furthest along +x is taken as the river's mouth.
    const citygen::Rect& mouth = rects.back();
    bool reaches = false;
    // World bounds turned into mask pixels and widened by one on each side, so a sea that begins
    // right at the rectangle's edge is found despite rounding.
    for (int v = int((mouth.z0 + 7800) / mpp) - 1; v <= int((mouth.z1 + 7800) / mpp) + 1; ++v)
        for (int u = int((mouth.x0 + 6000) / mpp) - 1; u <= int((mouth.x1 + 6000) / mpp) + 1; ++u)
            reaches = reaches || sea(u, v);
    EXPECT_TRUE(reaches) << "the river ends inland at x " << mouth.x1;
    // Flood the water from the square's edge, through the sea and the lakes' surfaces; no sea
    // may be left over.
    std::vector<uint8_t> lake(size_t(mask.w) * mask.h, 0);
    for (const Json& l : water["lakes"])
        for (const Json& r : l["rects"])
            for (int v = std::max(0, int((r[1].get<double>() + 7800) / mpp));
                 v <= std::min(mask.h - 1, int((r[3].get<double>() + 7800) / mpp)); ++v)
                for (int u = std::max(0, int((r[0].get<double>() + 6000) / mpp));
                     u <= std::min(mask.w - 1, int((r[2].get<double>() + 6000) / mpp)); ++u)
                    lake[size_t(v) * mask.w + u] = 1;
    auto wet = [&](int u, int v) {
        return sea(u, v) ||
               (u >= 0 && v >= 0 && u < mask.w && v < mask.h && lake[size_t(v) * mask.w + u]);
    };
    std::vector<uint8_t> seen(size_t(mask.w) * mask.h, 0);
    std::vector<std::pair<int, int>> todo;
    // Seeds are the sea pixels on the four borders. A lake touching the border does not start a
    // flood, because the sea itself has to reach the edge.
    for (int k = 0; k < mask.w; ++k)
        for (auto [u, v] : {std::pair{k, 0}, {k, mask.h - 1}, {0, k}, {mask.w - 1, k}})
            if (sea(u, v) && !seen[size_t(v) * mask.w + u])
                seen[size_t(v) * mask.w + u] = 1, todo.push_back({u, v});
    while (!todo.empty()) {
        auto [u, v] = todo.back();
        todo.pop_back();
        // Spreads in four directions, so pixels touching at a corner do not connect. wet rejects
        // positions outside the mask before seen is indexed, and marking a pixel when it is pushed
        // keeps it from being queued twice.
        for (auto [du, dv] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            if (wet(u + du, v + dv) && !seen[size_t(v + dv) * mask.w + u + du])
                seen[size_t(v + dv) * mask.w + u + du] = 1, todo.push_back({u + du, v + dv});
    }
    int inland = 0;
    for (int v = 0; v < mask.h; ++v)
        for (int u = 0; u < mask.w; ++u)
            if (sea(u, v) && !seen[size_t(v) * mask.w + u] && ++inland < 5)
                ADD_FAILURE() << "sea at " << u * mpp - 6000 << ", " << v * mpp - 7800;
    EXPECT_EQ(inland, 0) << "sea pixels cut off from the ocean";
}

// The seaside avenue: a promenade a kerb above the roadway all along its generated stretch,
// paved like the square, lit by lamps, and the avenue joined to the road network at both ends
// so that the GPS can route onto it from the city.
TEST_F(CityGen, SeasideAvenueHasItsPromenadeAndJoinsTheRoads) {
    namespace cg = citygen;
    const cg::CityPlan& plan = seed_plan();
    // If the plan had several seaside roads, the last would be used, since the loop does not stop
    // at the first.
    const cg::Road* orla = nullptr;
    for (const cg::Road& r : plan.roads)
        if (r.kind == cg::RoadKind::seaside) orla = &r;
    ASSERT_TRUE(orla);
    std::set<std::string> keys = tile_keys();
    Json world = load_json("world/world.json");
    auto soup = collision_soup(world["tiles"]);
    std::vector<glm::dvec2> lamps;
    bool paved = false;
    for (const Row& row : all_rows()) {
        if (row.model == "street_lamp") lamps.push_back({row.pos.x, row.pos.z});
        if (!starts(row.model, "road_")) continue;
        auto m = world::read_model(*os::read_file(g_root + "/models/" + row.model + ".ktm"));
        for (auto& s : m->surfaces)
            paved = paved || s.texture == "plaza";
    }
    EXPECT_TRUE(paved);
    int checked = 0, dark = 0;
    // Walks the avenue in 10 m steps from 20 m in, away from the junction at its start.
    for (double d = 20; d < 2000; d += 10) {
        glm::dvec2 a = cg::point_along(*orla, d), b = cg::point_along(*orla, d + 1);
        // The direction comes from two points 1 m apart. Turning it by a quarter, so that (1, 0)
        // becomes (0, 1), gives the sea side, which ties the test to the order in which the plan
        // lists the road's points.
        glm::dvec2 dir = glm::normalize(b - a), sea{-dir.y, dir.x};
        // Three points across the avenue: half a metre inside the roadway's edge, the middle of
        // the promenade, and half a metre short of its outer edge.
        glm::dvec2 lane = a + sea * (orla->half_width - 0.5),
                   walk = a + sea * (orla->half_width + cg::PROMENADE / 2),
                   edge = a + sea * (orla->half_width + cg::PROMENADE - 0.5);
        // The points may fall in different tiles, so both the lane and the outer edge must be in
        // generated ones.
        if (!keys.count(fmt::format("{}_{}", tile_x(edge.x), tile_y(edge.y))) ||
            !keys.count(fmt::format("{}_{}", tile_x(lane.x), tile_y(lane.y))))
            continue;
        ++checked;
        double hr = ground_below(soup, lane.x, 500, lane.y);
        for (glm::dvec2 p : {walk, edge}) {
            double hw = ground_below(soup, p.x, 500, p.y);
            EXPECT_TRUE(hw - hr > 0.08 && hw - hr < 0.3)
                << "no promenade at " << p.x << ", " << p.y << " (" << hr << " / " << hw << ")";
        }
        // Distance from the centre line to the closest lamp of any street. More than 30 m marks
        // this sample as dark.
        double nearest = INFINITY;
        for (glm::dvec2 l : lamps)
            nearest = std::min(nearest, glm::length(l - a));
        dark += nearest > 30;
    }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(dark, 0) << "stretches of the avenue without a lamp";
    // Both ends meet another road's roadway, in the plan and in the road image.
    for (glm::dvec2 end : {orla->pts.front(), orla->pts.back()}) {
        double gap = INFINITY;
        for (const cg::Road& r : plan.roads) {
            if (&r == orla) continue;
            for (size_t s = 0; s + 1 < r.pts.size(); ++s) {
                glm::dvec2 ab = r.pts[s + 1] - r.pts[s];
                // Position of the closest point on the segment, clamped so that it stays between
                // the two ends. Subtracting the half width makes the gap negative inside the other
                // roadway: 3 m from the centre of a road 5 m to each side gives -2.
                double t = std::clamp(glm::dot(end - r.pts[s], ab) / glm::dot(ab, ab), 0.0, 1.0);
                gap = std::min(gap, glm::length(end - (r.pts[s] + ab * t)) - r.half_width);
            }
        }
        EXPECT_LT(gap, 0.0) << "the avenue ends loose at " << end.x << ", " << end.y;
    }
    Png mask = load_png(g_root + "/world/roads.png");
    ASSERT_EQ(mask.w, 512);
    const double cell = 12000.0 / 512;
    auto cell_of = [&](glm::dvec2 p) {
        return std::pair{int(std::floor((p.x + 6000) / cell)),
                         int(std::floor((p.y + 7800) / cell))};
    };
    std::vector<uint8_t> seen(512 * 512, 0);
    auto road = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 512 && y < 512 && mask.px[(size_t(y) * 512 + x) * 4] > 127;
    };
    // The flood starts from one cell on the avenue, which must itself be road in the image.
    auto [sx, sy] = cell_of(cg::point_along(*orla, orla->profile.size() * 5.0));
    ASSERT_TRUE(road(sx, sy));
    std::vector<std::pair<int, int>> todo{{sx, sy}};
    seen[size_t(sy) * 512 + sx] = 1;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // Unlike the water flood, this one also steps diagonally, so a thin slanting road whose
        // cells touch at their corners stays connected.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (road(x + dx, y + dy) && !seen[size_t(y + dy) * 512 + x + dx])
                    seen[size_t(y + dy) * 512 + x + dx] = 1, todo.push_back({x + dx, y + dy});
    }
    // This is cell (263, 373). A reached cell there or next to it is enough, as the point may fall
    // just off the painted road.
    auto [px, py] = cell_of({178.5, 960.0});  // downtown street beside the Praça
    bool routed = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            routed = routed || seen[size_t(py + dy) * 512 + px + dx];
    EXPECT_TRUE(routed) << "no road from the avenue to the Praça in roads.png";
}

// Uses no fixture, so it runs the tools by themselves and needs no generated city.
TEST(CityTools, HelpAndRefusalsNameTheFlag) {
    const std::string bin = env("VELMORA_BIN_DIR");
    const std::string out = env("VELMORA_TEST_SCRATCH", "/tmp/velmora-citygen-test") + "/flags";
    // The arguments, the expected exit code, and a piece of text that the output must contain.
    // Refusals have to exit with 2 and name the flag at fault.
    struct Case {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"velmora-citygen --help", 0, "--small"},
        {"velmora-citygen --seed abc --out '" + out + "'", 2, "--seed"},
        {"velmora-citygen --out '" + out + "' --threads 0", 2, "--threads"},
        {"velmora-citygen --seed 1", 2, "--out"},
        {"velmora-citygen --out '" + out + "' --bogus", 2, "--bogus"},
        {"velmora-cityview --help", 0, "--night"},
        {"velmora-cityview --root '" + out + "' --size 10", 2, "--size"},
        {"velmora-cityview --root '" + out + "' --eye 1,2", 2, "--eye"},
    };
    for (const Case& c : cases) {
        std::string log = out + ".log";
        // Errors are sent to the same log as normal output, so the text is found whichever stream
        // the tool writes to. The order matters: 2>&1 has to follow the redirection to the file.
        int rc = std::system((bin + "/" + c.args + " > '" + log + "' 2>&1").c_str());
        EXPECT_EQ(WEXITSTATUS(rc), c.code) << c.args;
        auto text = os::read_file(log);
        EXPECT_TRUE(text && text->find(c.says) != std::string::npos) << c.args;
    }
}

TEST_F(CityGen, SameSeedSameBytesAndCachedRunsSkip) {
    if (!env("VELMORA_CITYGEN_CHECK_DIR").empty()) GTEST_SKIP() << "checking an existing city";
    size_t files = 0;
    // Runs before any damage is done below. Once the cases start, g_second is no longer an
    // untouched second run.
    for (const auto& e : fs::recursive_directory_iterator(g_root)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), g_root).string();
        auto a = os::read_file(e.path().string());
        auto b = os::read_file(g_second + "/" + rel);
        ASSERT_TRUE(a && b) << rel;
        EXPECT_TRUE(*a == *b) << rel;
        ++files;
    }
    EXPECT_GT(files, 200u);
    // A cached run with the same seed and mode leaves an intact tree alone and generates a
    // damaged one again: a file deleted, cut short or changed in place.
    const std::string bin = env("VELMORA_BIN_DIR") +
                            "/velmora-citygen --small --seed 1 --cached --threads 2 --economy '" +
                            g_economy + "' --places '" + g_places + "' --out '" + g_second + "'";
    // Its write time shows whether the tool generated again or skipped the work.
    const std::string stamp = g_second + "/.citygen-stamp";
    struct Case {
        const char* what;
        const char* file;
        int damage;  // 0 none, 1 delete, 2 cut to half, 3 one byte changed
    } cases[] = {
        {"intact", "world/world.json", 0},
        {"deleted texture", "textures/plaza.png", 1},
        {"cut-short road model", "models/road_23_23.ktm", 2},
        {"cut-short collision", "collision/bld_14x11_12a.ktc", 2},
        {"changed tile", "world/tiles/23_23.json", 3},
    };
    // The cases share one tree, so each relies on the run before it having repaired its damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = g_second + "/" + c.file;
        // Kept from before the damage, to prove at the end that the file came back byte for byte.
        std::optional<std::string> bytes = os::read_file(path);
        ASSERT_TRUE(bytes) << c.file;
        if (c.damage == 1) fs::remove(path);
        if (c.damage == 2) {
            ASSERT_TRUE(os::write_file(path, bytes->substr(0, bytes->size() / 2)));
        }
        if (c.damage == 3) {
            std::string changed = *bytes;
            // Flips the lowest bit of the middle byte, so "4" would become "5". The size stays the
            // same, which means that comparing file sizes cannot reveal this change.
            changed[changed.size() / 2] ^= 1;
            ASSERT_TRUE(os::write_file(path, changed));
        }
        // Read after the damage and before the run, so a later change of the stamp can come from
        // the tool alone.
        const auto before = fs::last_write_time(stamp);
        ASSERT_TRUE(os::write_file(g_second + "/world/marker.txt", "x"));  // not ours: ignored
        EXPECT_EQ(run(bin), 0);
        // Works in both directions: the stamp must change after damage and must stay as it was
        // when the tree is intact.
        EXPECT_EQ(fs::last_write_time(stamp) != before, c.damage != 0);
        EXPECT_EQ(os::read_file(path), bytes);
    }
}

}  // namespace
