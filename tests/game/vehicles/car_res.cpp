/*
 * Builds the resource folder on the first call in a process; later calls only set the environment
 * variable again and return the same path.
 */
#include "tests/game/vehicles/car_res.h"

#include <cstdlib>
#include <filesystem>

#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel::test {

std::string use_car_res() {
    namespace fs = std::filesystem;
    const char* scratch = std::getenv("VELMORA_TEST_SCRATCH");
    const std::string dir =
        (scratch ? std::string(scratch) : fs::temp_directory_path().string()) + "/car_res/";
    static bool made = false;
    if (!made) {
        made = true;
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The folder can outlive the process, so links left by an earlier run are kept.
        for (const char* part : {"shaders", "config"})
            if (!fs::exists(dir + part))
                fs::create_directory_symlink(std::string(VELMORA_SOURCE_DIR) + "/res/" + part,
                                             dir + part, ec);
        art::Output out(dir + "assets/", dir);
        art::make_car(out);
    }
    // The final 1 replaces a value that is already set.
    setenv("VELMORA_RES_DIR", dir.c_str(), 1);
    return dir;
}

}  // namespace vel::test
