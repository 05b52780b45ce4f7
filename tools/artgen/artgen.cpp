/*
 * Reads the two configuration files that the art depends on and runs the content sets one after
 * another into one shared Output, which gathers their errors and the list of written files.
 * Nothing is drawn unless both folders are given and both configurations parse. The sets return
 * nothing, so a failure in one does not stop the next; the caller finds it in the result's error.
 */
#include "tools/artgen/artgen.h"

#include "engine/core/json.h"
#include "engine/os/files.h"
#include "tools/artgen/art_sets.h"

namespace vel::art {

namespace {
Json read_config(const std::string& dir, const std::string& name, std::string& error) {
    const std::string path = dir + "/" + name;
    const std::optional<std::string> text = os::read_file(path, 16u << 20);
    if (!text) {
        error = "cannot read " + path;
        return Json();
    }
    Json j = parse_json(*text);
    if (j.is_discarded()) {
        error = path + " is not valid JSON";
        return Json();
    }
    return j;
}
}  // namespace

ArtResult generate_art(const ArtOptions& opt) {
    ArtResult r;
    if (opt.assets.empty() || opt.res.empty()) {
        r.error = "both the asset root and the resources dir are needed";
        return r;
    }
    const std::string cfg = opt.config_dir.empty() ? opt.res + "/config" : opt.config_dir;
    const Json economy = read_config(cfg, "economy.json", r.error);
    // Both reads share r.error, so when both fail the message is about launcher.json.
    const Json launcher = read_config(cfg, "launcher.json", r.error);
    if (!r.error.empty()) {
        if (opt.config_dir.empty())
            r.error += " (a new resources folder has no config/: give --config res/config)";
        return r;
    }
    Output out(opt.assets, opt.res);
    make_hud_art(out);
    make_icon_art(out, economy);
    make_launcher_art(out, launcher, opt.quick);
    copy_fonts(out, opt.font_dir);
    make_car(out);
    make_weapon_models(out);
    r.error = out.error();
    r.written = out.written();
    return r;
}

}  // namespace vel::art
