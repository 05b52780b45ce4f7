// The generated art and the packaged configuration: the configuration holds what the game reads
// and agrees with the street plan, generation is deterministic and complete, the checker notices
// missing and broken files, and the rasteriser's coverage is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/os/files.h"
#include "game/world/model_format.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/catalog.h"
#include "tools/artgen/config_check.h"
#include "tools/artgen/image_io.h"
#include "tools/artgen/raster.h"

namespace fs = std::filesystem;
using namespace vel;
using namespace vel::art;

namespace {

// An unset variable reads as an empty string, so the callers can build paths from it without a
// null check.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string config_dir() {
    return env("VELMORA_RES_DIR") + "/config";
}

// A file that cannot be read gives a default Json instead of stopping the test, so the failure
// shows up in the checks made on the value.
Json load(const std::string& name) {
    const std::optional<std::string> text = os::read_file(config_dir() + "/" + name);
    return text ? parse_json(*text) : Json();
}

// Puts one problem on a line. An empty list gives "", so comparing the result with "" asserts that
// there are no problems and prints the full list when there are.
std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v)
        s += x + "\n";
    return s;
}

// Distance from a coordinate to the nearest street centre line of the downtown grid (lines
// every 120 m from -400 to 800 on x and from 400 to 1600 on z).
double to_line(double v, double origin) {
    // fmod keeps the sign of its first argument, so a point before the origin needs 120 added. For
    // v = -410 and origin -400 the remainder is -10, which becomes 110, and the nearer of 110 and
    // 10 is 10 m.
    const double r = std::fmod(v - origin, 120.0);
    const double m = r < 0 ? r + 120.0 : r;
    return std::min(m, 120.0 - m);
}

// The limits lie 20 m outside the outermost street lines: x runs from -400 to 800 and z from 400
// to 1600.
bool in_street_grid(double x, double z) {
    return x > -420 && x < 820 && z > 380 && z < 1620;
}

}  // namespace

TEST(ArtConfig, PackagedFilesHaveWhatTheGameReads) {
    const Json eco = load("economy.json"), places = load("places.json"),
               launcher = load("launcher.json");
    EXPECT_EQ(join(check_economy(eco)), "");
    EXPECT_EQ(join(check_places(places)), "");
    EXPECT_EQ(join(check_launcher(launcher)), "");
}

// Holds the positions in the configuration against the regular street grid. Things that stand
// still must keep their distance from the centre lines, while race checkpoints and delivery points
// must be close to one.
TEST(ArtConfig, PositionsFollowTheStreetPlan) {
    const Json eco = load("economy.json"), places = load("places.json");
    // Doors, spots and shops stand on a sidewalk or inside a block, never on a roadway.
    auto beside_street = [](const Json& p, const std::string& where) {
        const double x = p[0].get<double>(), y = p[1].get<double>(), z = p[2].get<double>();
        // to_line repeats its lines without end, so a point outside downtown would be measured
        // against streets that are not there. Such points are left out, their height included.
        if (!in_street_grid(x, z)) return;
        const double dx = to_line(x, -400), dz = to_line(z, 400);
        // The nearer line of the two directions decides. A point at x = -393, z = 460 is 7 m from
        // one line and 60 m from the other, so it just passes.
        EXPECT_GE(std::min(dx, dz), 7.0) << where << " is on a roadway";
        EXPECT_GE(y, 28.0) << where;
        EXPECT_LE(y, 34.0) << where;
    };
    for (const auto& [kind, list] : eco["spots"].items())
        for (const Json& p : list)
            beside_street(p, "spot " + kind);
    // A house is a flat list with its name first and the position in entries 1 to 3, which are
    // packed into the x, y, z order the check expects.
    for (const Json& h : eco["houses"])
        beside_street(Json::array({h[1], h[2], h[3]}), "house " + h[0].get<std::string>());
    for (const Json& p : places)
        beside_street(p["pos"], "place " + p["kind"].get<std::string>());
    // Races run on the centre lines; delivery points are reachable from the roadway.
    for (const Json& job : eco["jobs"]) {
        // A job without a "race" entry counts as a delivery.
        const bool race = job.value("race", false);
        beside_street(job["start"], "job start " + job["id"].get<std::string>());
        for (const Json& p : job["route"]) {
            // Being near a street of either direction is enough. The height p[1] is not looked at,
            // and points outside the grid are measured as well, unlike in beside_street.
            const double off =
                std::min(to_line(p[0].get<double>(), -400), to_line(p[2].get<double>(), 400));
            // Half a metre is room for rounding in a checkpoint. A delivery point may be up to 9 m
            // away, which takes in the strip from 7 m on where beside_street lets things stand.
            if (race)
                EXPECT_LT(off, 0.5) << job["id"] << " checkpoint off the centre line";
            else
                EXPECT_LE(off, 9.0) << job["id"] << " delivery point out of reach of the road";
        }
    }
}

// Spoils one thing at a time in a valid configuration and expects a message that names it, which
// shows that the check in question is really made.
TEST(ArtConfig, CheckerNamesEachFault) {
    struct Case {
        const char* what;
        // Receives the three documents by reference and changes them in place; a row leaves the
        // names of the ones it does not touch out.
        std::function<void(Json& eco, Json& places, Json& launcher)> spoil;
        const char* expect;
    };
    const Case cases[] = {
        {"missing kind", [](Json& e, Json&, Json&) { e["spots"].erase("banco"); },
         "no \"banco\" spot"},
        {"outside the map", [](Json& e, Json&, Json&) { e["houses"][0][3] = 5000.0; },
         "outside the map"},
        {"escaping icon",
         [](Json& e, Json&, Json&) { e["items"]["agua"]["icon"] = "../agua.webp"; },
         "items.agua: icon"},
        {"unpriced level", [](Json& e, Json&, Json&) { e["house_levels"].erase("1"); },
         "has no price"},
        {"race without timer",
         [](Json& e, Json&, Json&) {
             // The timer is taken from all race jobs. Erasing a key inside a job leaves the list
             // being walked unchanged.
             for (Json& j : e["jobs"])
                 if (j.value("race", false)) j.erase("timer");
         },
         "needs a timer"},
        {"unknown shop item",
         [](Json& e, Json&, Json&) { e["shops"]["armas"]["items"]["laser"] = 10; },
         "\"laser\" is not in the catalogue"},
        {"no police", [](Json& e, Json&, Json&) { e["groups"] = Json::object(); },
         "no police group"},
        {"bad place", [](Json&, Json& p, Json&) { p[0]["kind"] = "gym"; }, "unknown kind \"gym\""},
        {"no loopback", [](Json&, Json&, Json& l) { l["servers"] = Json::array(); },
         "127.0.0.1:7777"},
    };
    for (const Case& c : cases) {
        // The files are loaded again for each row, so the damage of one row cannot produce the
        // message another row waits for.
        Json eco = load("economy.json"), places = load("places.json"),
             launcher = load("launcher.json");
        c.spoil(eco, places, launcher);
        // The messages of the three checkers are pooled, so a row need not say which of them
        // should speak. Further messages are allowed, since one change can upset several rules.
        std::vector<std::string> all = check_economy(eco);
        for (const std::string& s : check_places(places))
            all.push_back(s);
        for (const std::string& s : check_launcher(launcher))
            all.push_back(s);
        EXPECT_NE(join(all).find(c.expect), std::string::npos) << c.what << ":\n" << join(all);
    }
}

// The accepted paths are relative and end in .webp. The refused ones cover an absolute path, a
// parent step, an empty segment, another extension, a backslash, an empty path and a leading "./".
TEST(ArtPaths, IconPathsStayInsideTheAssetRoot) {
    const std::pair<const char*, bool> cases[] = {
        {"custom/items/agua.webp", true},
        {"agua.webp", true},
        {"/etc/x.webp", false},
        {"custom/../../x.webp", false},
        {"custom//x.webp", false},
        {"custom/x.png", false},
        {"custom\\x.webp", false},
        {"", false},
        {"./x.webp", false},
    };
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(safe_icon_path(path), ok) << path;
}

// Measures shapes by their area, which can be worked out by hand, so no stored pictures are
// needed.
TEST(ArtRaster, CoverageIsExact) {
    // A fully covered pixel adds 1 and a half covered one 0.5, so the sum over the mask is the
    // area of the shape in pixels.
    const auto total = [](const Mask& m) {
        double s = 0;
        for (float v : m.v)
            s += v;
        return s;
    };
    // A rectangle at fractional coordinates covers exactly its area.
    EXPECT_NEAR(total(fill_mask(Path::rect(3.25, 4.5, 10.5, 7.75), 32, 32)), 10.5 * 7.75, 1e-3);
    // A circle, within the flattening error.
    EXPECT_NEAR(total(fill_mask(Path::circle({16, 16}, 10), 32, 32)), M_PI * 100, M_PI);
    // A reversed inner contour is a hole; shapes are clipped to the canvas.
    Path ring = Path::rect(2, 2, 20, 20);
    // The outer square has 20 x 20 = 400 pixels and the hole 10 x 10 = 100, which leaves 300.
    // Without the reversal the inner square would not be cut out.
    ring.add(Path::rect(7, 7, 10, 10).reversed());
    EXPECT_NEAR(total(fill_mask(ring, 32, 32)), 400 - 100, 1e-3);
    // The square starts at -10 and is 20 wide, so a 10 x 10 corner remains on the canvas.
    EXPECT_NEAR(total(fill_mask(Path::rect(-10, -10, 20, 20), 32, 32)), 100, 1e-3);
    // The square would reach from 20 to 60, but the canvas ends at 32, so 12 x 12 = 144 pixels
    // remain.
    EXPECT_NEAR(total(fill_mask(Path::rect(20, 20, 40, 40), 32, 32)), 144, 1e-3);
    // Overlapping strokes are a union, not a sum: a 2 px line of length 20 with round caps.
    const double line =
        total(fill_mask(stroke_outline(Path::polyline({{6, 16}, {26, 16}}), 2), 32, 32));
    // The body is 20 x 2 = 40 pixels and the two half-round caps of radius 1 make one circle of
    // area pi, about 43.14 together. Counting the overlap of body and caps twice would give more.
    EXPECT_NEAR(line, 20 * 2 + M_PI, 0.3);
}

// Generates the art twice, compares the two results file by file, checks the first one, then
// damages it and checks again.
TEST(ArtGenerate, DeterministicCompleteAndChecked) {
    const fs::path scratch = env("VELMORA_TEST_SCRATCH");
    fs::remove_all(scratch / "a");
    fs::remove_all(scratch / "b");
    ArtResult runs[2];
    // The two runs differ in their output folders alone, so a difference in content must come from
    // the generator.
    for (int i = 0; i < 2; ++i) {
        const fs::path root = scratch / (i == 0 ? "a" : "b");
        ArtOptions opt;
        opt.assets = (root / "assets").string();
        opt.res = (root / "res").string();
        opt.config_dir = config_dir();
        opt.quick = true;
        runs[i] = generate_art(opt);
        ASSERT_EQ(runs[i].error, "");
    }
    // The loop below uses one index for both lists, so they have to be equally long.
    ASSERT_EQ(runs[0].written.size(), runs[1].written.size());
    for (size_t i = 0; i < runs[0].written.size(); ++i) {
        // The absolute paths differ by their root, so they are compared relative to it. Comparing
        // by index also requires both runs to write their files in the same order.
        const std::string rel = fs::relative(runs[0].written[i], scratch / "a").string();
        EXPECT_EQ(fs::relative(runs[1].written[i], scratch / "b").string(), rel);
        EXPECT_EQ(os::read_file(runs[0].written[i]), os::read_file(runs[1].written[i])) << rel;
    }

    const std::string assets = (scratch / "a/assets").string(), res = (scratch / "a/res").string();
    // The undamaged tree must pass first; otherwise the problems reported further down could have
    // been there before the damage.
    EXPECT_EQ(join(check_art(assets, res, config_dir())), "");

    // The car: four wheels placed symmetrically, resting on the ground the bounds describe, and
    // a wheel mesh as large as the layout says.
    const Json layout = parse_json(*os::read_file(res + "/vehicles/gol/gol.json"));
    const Json& d = layout["dummies"];
    // The left and right wheels must mirror each other exactly, so this is an equality without a
    // tolerance.
    EXPECT_EQ(d["wheel_lf_dummy"][0].get<double>(), -d["wheel_rf_dummy"][0].get<double>());
    EXPECT_LT(d["wheel_lf_dummy"][2].get<double>(),
              d["wheel_lb_dummy"][2].get<double>());  // front is -z
    const double radius = layout["wheel_radius"].get<double>();
    const std::optional<world::ModelData> wheel =
        world::read_model(*os::read_file(res + "/vehicles/gol/wheel.ktm"));
    ASSERT_TRUE(wheel.has_value());
    // The wheel is modelled around its own centre, so its highest point lies one radius above
    // zero.
    EXPECT_NEAR(world::model_bounds(*wheel).max.y, radius, 0.005);
    // The wheel centre minus the radius is the height where the tyre touches the ground, which
    // must be the lower edge of the car's bounds.
    EXPECT_NEAR(layout["bounds"]["min"][1].get<double>(),
                d["wheel_lf_dummy"][1].get<double>() - radius, 0.005);
    EXPECT_LT(d["ped_frontseat"][0].get<double>(), 0.0);  // the driver sits on the -x side

    // Broken and missing files are each named.
    ASSERT_TRUE(os::write_file(assets + "/hud/seg_top.png", "\x89PNG\r\n\x1a\n broken"));
    fs::remove(assets + "/custom/menu/banco.png");
    // Here too the opening KTM1 mark is right and what should follow it is not there, so the part
    // has to be read to find the fault.
    ASSERT_TRUE(os::write_file(res + "/vehicles/gol/wheel.ktm", "KTM1\x05\0\0\0"));
    ASSERT_TRUE(os::write_file(res + "/ui/body_font.ttf", "not a font at all"));
    // 8 x 8 pixels of four zero bytes make a valid PNG that shows nothing, so decoding alone would
    // not catch it.
    Image blank;
    blank.width = blank.height = 8;
    blank.pixels.assign(8 * 8 * 4, 0);
    ASSERT_TRUE(os::write_file(assets + "/custom/ui/genre/icon_male.png", encode_png(blank)));
    // A single call has to report all five faults, so the checker may not stop at the first one.
    const std::string problems = join(check_art(assets, res, config_dir()));
    for (const char* name : {"hud/seg_top.png: does not decode", "custom/menu/banco.png: missing",
                             "part wheel is missing or broken", "ui/body_font.ttf: not a font",
                             "icon_male.png: blank image"})
        EXPECT_NE(problems.find(name), std::string::npos) << name << " not reported in:\n"
                                                          << problems;
}

// Here the generator itself must refuse the path, before anything is written outside its output
// folder.
TEST(ArtGenerate, RefusesIconPathsOutsideTheAssetRoot) {
    const fs::path scratch = fs::path(env("VELMORA_TEST_SCRATCH")) / "escape";
    fs::remove_all(scratch);
    Json eco = load("economy.json");
    // Seen from out/assets, two steps up lead to the scratch folder, which is where the first of
    // the two last checks looks.
    eco["items"]["agua"]["icon"] = "../../escaped.webp";
    ASSERT_TRUE(os::write_file((scratch / "config/economy.json").string(), json_dump(eco)));
    ASSERT_TRUE(os::write_file((scratch / "config/launcher.json").string(),
                               json_dump(load("launcher.json"))));
    ArtOptions opt;
    opt.assets = (scratch / "out/assets").string();
    opt.res = (scratch / "out/res").string();
    opt.config_dir = (scratch / "config").string();
    opt.quick = true;
    const ArtResult r = generate_art(opt);
    EXPECT_NE(r.error.find("agua"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(scratch / "escaped.webp"));
    // Covers the same path joined one folder deeper, for example under out/assets/custom, from
    // where it would end in out.
    EXPECT_FALSE(fs::exists(scratch / "out/escaped.webp"));
}
