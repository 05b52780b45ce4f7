// Runs the client with "--views=" on the small generated city, by day and by night, and checks
// what the pictures show: sky above, a city with detail below, lamps and windows at night. The
// pictures stay in the build tree (test-scratch/test_app_views/res) for people to look at.
// The GLES run (test_app_views_gles) runs the client with --gles and holds its views against the
// desktop run's.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image/image_decode.h"
#include "engine/os/files.h"
#include "tests/support/gl_variant.h"
#include "tests/support/test_city.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

struct Stats {
    double r = 0, g = 0, b = 0, luma = 0, luma_var = 0;
    double median_luma = 0;      // what most of the region shows, whatever a few lamps add
    double bright_fraction = 0;  // pixels with luma above 0.8
    double saturation = 0;       // mean of max - min channel: 0 for a grey or white picture
    // Green pixels that match their right and lower neighbours: flat, untextured green faces
    // (the far layer's tree cones) rather than foliage, which is never flat.
    double flat_green_fraction = 0;
};

bool same_colour(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
}

Stats region_stats(const Image& img, int y0, int y1) {
    Stats s;
    double n = 0, sum2 = 0;
    std::vector<double> lumas;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
            double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            s.r += r, s.g += g, s.b += b, s.luma += l, sum2 += l * l, n += 1;
            lumas.push_back(l);
            if (l > 0.8) s.bright_fraction += 1;
            s.saturation += std::max({r, g, b}) - std::min({r, g, b});
            if (g > r + 0.06 && g > b + 0.06 && x + 1 < img.width && y + 1 < img.height &&
                same_colour(p, img.at(x + 1, y)) && same_colour(p, img.at(x, y + 1)))
                s.flat_green_fraction += 1;
        }
    s.r /= n, s.g /= n, s.b /= n, s.luma /= n;
    s.luma_var = sum2 / n - s.luma * s.luma;
    s.bright_fraction /= n;
    s.saturation /= n;
    s.flat_green_fraction /= n;
    std::nth_element(lumas.begin(), lumas.begin() + std::ptrdiff_t(lumas.size() / 2), lumas.end());
    s.median_luma = lumas[lumas.size() / 2];
    return s;
}

class Views : public ::testing::Test {
  protected:
    std::string bin = test::bin_dir();
    std::string scratch =
        std::getenv("VELMORA_TEST_SCRATCH") ? std::getenv("VELMORA_TEST_SCRATCH") : "";
    std::string user, res;

    void SetUp() override {
        ASSERT_FALSE(bin.empty());
        ASSERT_FALSE(scratch.empty());
        user = scratch + "/user";
        res = scratch + "/res";
        fs::create_directories(user);
        fs::create_directories(res);
        // The shots are written into the packaged resources directory: a writable one here.
        for (const char* part : {"shaders", "config"}) {
            fs::path link = fs::path(res) / part;
            if (!fs::exists(link))
                fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "res" / part, link);
        }
        ASSERT_EQ(test::generate_small_city(user + "/assets"), "");
    }

    // Runs the client with these arguments and returns its exit status.
    int run_client(const std::string& args, const std::string& debug_spawn) {
        fs::remove(user + "/debug_spawn");
        if (!debug_spawn.empty()) {
            EXPECT_TRUE(os::write_file(user + "/debug_spawn", debug_spawn));
        }
        std::string cmd = "VELMORA_USER_DIR='" + user + "' VELMORA_RES_DIR='" + res +
                          "/' timeout 300 '" + bin + "/velmora' --window=480x270 " +
                          (test::gles_run() ? "--gles " : "") + args + " > '" + scratch +
                          "/client.log' 2>&1";
        return std::system(cmd.c_str());
    }
    int run(const std::string& views, const std::string& debug_spawn) {
        return run_client("'--views=" + views + "'", debug_spawn);
    }
    std::string client_log() { return os::read_file(scratch + "/client.log").value_or(""); }

    Image shot(int n, const std::string& keep_as) {
        return picture("shot_view_" + std::to_string(n) + ".png", keep_as);
    }
    Image picture(const std::string& name, const std::string& keep_as = {}) {
        std::string path = res + "/" + name;
        auto bytes = os::read_file(path);
        EXPECT_TRUE(bytes) << path;
        if (!bytes) return {};
        auto img = decode_png(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        EXPECT_TRUE(img);
        if (!keep_as.empty())
            fs::copy_file(path, res + "/" + keep_as, fs::copy_options::overwrite_existing);
        return img ? *img : Image{};
    }
};

// Looking along a downtown street at eye height, then over the city from above.
const char* STREET = "150,33,1060,178,30,900";
const char* ABOVE = "100,300,1600,200,20,800";

TEST_F(Views, DayAndNight) {
    ASSERT_EQ(run(std::string(STREET) + ";" + ABOVE + ";1,2,3,4,5", "178,31,982,12"), 0);
    EXPECT_FALSE(fs::exists(res + "/shot_view_2.png"));  // the five-number entry is skipped
    Image day = shot(0, "view_street_day.png");
    Image day_above = shot(1, "view_above_day.png");
    ASSERT_FALSE(day.empty());
    ASSERT_FALSE(day_above.empty());
    test::expect_like_desktop(day, "res/view_street_day.png");
    test::expect_like_desktop(day_above, "res/view_above_day.png");
    const int h = day.height;
    Stats sky = region_stats(day, 0, h / 10);
    Stats street = region_stats(day, h / 2, h);
    EXPECT_GT(sky.b, sky.r + 0.05) << "a blue sky by day";
    EXPECT_GT(street.luma_var, 0.002) << "buildings and streets, not a flat colour";
    EXPECT_LT(street.flat_green_fraction, 0.02) << "no far-scenery cone in the street";
    Stats city = region_stats(day_above, day_above.height / 2, day_above.height);
    EXPECT_GT(city.luma_var, 0.002);
    // Seen from above the ground keeps its colours (grass, sand, asphalt) into the distance,
    // not a white sheet of fogged boxes.
    Stats far_city = region_stats(day_above, day_above.height * 2 / 5, day_above.height * 3 / 5);
    EXPECT_GT(far_city.saturation, 0.05) << "distant city in colour";
    EXPECT_LT(far_city.median_luma, 0.7) << "distant city not washed out";

    ASSERT_EQ(run(std::string(STREET) + ";" + ABOVE, "178,31,982,22"), 0);
    Image night = shot(0, "view_street_night.png");
    ASSERT_FALSE(night.empty());
    test::expect_like_desktop(night, "res/view_street_night.png");
    Stats night_sky = region_stats(night, 0, h / 10);
    Stats night_street = region_stats(night, h / 2, h);
    EXPECT_LT(night_sky.luma, sky.luma * 0.5) << "the sky darkens at night";
    EXPECT_LT(night_street.luma, street.luma);
    // Dark where no lamp or window lights it: most of the ground is far darker than by day.
    EXPECT_LT(night_street.median_luma, street.median_luma * 0.45) << "a night-dark street";
    Stats night_all = region_stats(night, 0, h);
    EXPECT_GT(night_all.bright_fraction, 0.001) << "lit windows, lamps and coronas";
}

// The screenshot series: by day, the overview from above, then the same place at 22:00.
TEST_F(Views, ScreenshotSeries) {
    for (const char* name : {"screenshot_day.png", "screenshot_overview.png",
                             "screenshot_night.png", "screenshot_wheel.png"})
        fs::remove(res + "/" + name);
    ASSERT_EQ(run_client("--shot", "178,31,982,12"), 0);
    const std::string log = client_log();
    EXPECT_NE(log.find("[shot] day saved (480, 270) to "), std::string::npos) << log;
    EXPECT_NE(log.find("screenshot_day.png\n"), std::string::npos) << "where it was written";
    EXPECT_NE(log.find("[shot] night saved to "), std::string::npos) << log;
    EXPECT_LT(log.find("[shot] day saved"), log.find("[shot] overview saved"));
    EXPECT_LT(log.find("[shot] overview saved"), log.find("[shot] night saved"));
    Image day = picture("screenshot_day.png");
    Image overview = picture("screenshot_overview.png");
    Image night = picture("screenshot_night.png");
    ASSERT_FALSE(day.empty());
    ASSERT_FALSE(overview.empty());
    ASSERT_FALSE(night.empty());
    EXPECT_GT(region_stats(overview, overview.height / 2, overview.height).luma_var, 0.002)
        << "the city seen from above";
    const Stats day_ground = region_stats(day, day.height / 2, day.height);
    const Stats night_ground = region_stats(night, night.height / 2, night.height);
    EXPECT_LT(night_ground.median_luma, day_ground.median_luma * 0.45) << "a night-dark plaza";
    // The far layer stands behind the detailed trees, never as flat cones in front.
    EXPECT_LT(region_stats(day, 0, day.height).flat_green_fraction, 0.02);
    // The series starts from a profile without a character, yet shows the street and the
    // open weapon wheel, not the character creation screen: the wheel's segments change the
    // ring around the centre against the day shot of the same place.
    Image wheel = picture("screenshot_wheel.png");
    ASSERT_EQ(wheel.width, day.width);
    ASSERT_EQ(wheel.height, day.height);
    double changed = 0, n = 0;
    for (int y = day.height / 10; y < day.height * 9 / 10; ++y)
        for (int x = day.width / 4; x < day.width * 3 / 4; ++x, n += 1) {
            const uint8_t *a = day.at(x, y), *b = wheel.at(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60)
                changed += 1;
        }
    EXPECT_GT(changed / n, 0.15) << "share of the wheel's ring that the open wheel changed";
}

}  // namespace
