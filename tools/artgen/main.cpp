// velmora-artgen: generates the demo interface art, fonts and car, or checks generated folders.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "tools/artgen/artgen.h"

int main(int argc, char** argv) {
    // The flags write straight into these variables, so whatever is not given on the command line
    // keeps its default.
    vel::art::ArtOptions opt;
    std::string sheet;
    bool check = false;
    std::vector<std::string> check_dirs;
    vel::Flags flags("velmora-artgen", "generates the demo interface art, fonts and car");
    flags.text("--assets", &opt.assets, "ASSET_ROOT", "asset root (hud/, custom/ ...)");
    flags.text("--res", &opt.res, "RES_DIR", "packaged resources folder (ui/, vehicles/ ...)");
    flags.text("--config", &opt.config_dir, "DIR",
               "folder of economy.json and launcher.json (RES_DIR/config)");
    flags.text("--fonts", &opt.font_dir, "DIR",
               "where the system fonts are (" + opt.font_dir + ")");
    flags.toggle("--quick", &opt.quick, "small launcher backgrounds (tests)");
    flags.text("--sheet", &sheet, "FILE.png", "also write a contact sheet of everything written");
    flags.toggle("--check", &check, "check generated folders: ASSET_ROOT RES_DIR [CONFIG_DIR]");
    flags.positionals(&check_dirs, "[DIR...]", "the folders --check reads");
    flags.also_usage("--check ASSET_ROOT RES_DIR [CONFIG_DIR]");
    // A returned value means the run ends here with that exit code.
    if (auto rc = flags.parse(argc, argv)) return *rc;

    // Has to come before the test for --assets and --res, because checking takes its folders as
    // plain arguments and needs neither flag.
    if (check) {
        if (check_dirs.size() < 2 || check_dirs.size() > 3)
            return flags.fail("--check needs ASSET_ROOT RES_DIR [CONFIG_DIR]");
        // Without a third folder the config argument is an empty string.
        const std::vector<std::string> problems = vel::art::check_art(
            check_dirs[0], check_dirs[1], check_dirs.size() == 3 ? check_dirs[2] : "");
        for (const std::string& p : problems)
            std::printf("[artgen] problem: %s\n", p.c_str());
        std::printf("[artgen] check %s (%zu problems)\n", problems.empty() ? "passed" : "failed",
                    problems.size());
        // The exit code is 1 as soon as one problem is found, so a script can rely on it without
        // reading the output.
        return problems.empty() ? 0 : 1;
    }
    // The parser collects loose arguments in either mode. Outside --check they would be ignored
    // silently, for example when "--res" is forgotten before its folder.
    if (!check_dirs.empty())
        return flags.fail("unexpected argument '" + check_dirs[0] +
                          "' (only --check takes folders)");
    if (opt.assets.empty() || opt.res.empty()) return flags.fail("--assets and --res are required");
    const vel::art::ArtResult r = vel::art::generate_art(opt);
    if (!r.error.empty()) {
        vel::warnf("[artgen] error: {}", r.error);
        return 1;
    }
    vel::logf("[artgen]", "wrote {} files", r.written.size());
    if (!sheet.empty()) {
        // Runs last because it needs the list of written files. If it fails the exit code is 1,
        // although the art itself is already on disk.
        if (!vel::art::write_contact_sheet(r.written, opt.res, sheet)) {
            vel::warnf("[artgen] error: cannot write {}", sheet);
            return 1;
        }
        vel::logf("[artgen]", "contact sheet {}", sheet);
    }
    return 0;
}
