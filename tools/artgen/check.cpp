// The consistency check: every file the configuration and the game name exists and decodes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <set>

#include <fmt/format.h>

#ifdef VELMORA_HAVE_RSVG
#include <librsvg/rsvg.h>
#endif

#include "engine/os/files.h"
#include "game/world/model_format.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/catalog.h"
#include "tools/artgen/config_check.h"
#include "tools/artgen/image_io.h"

namespace vel::art {

namespace {

// 64 MiB, or 67,108,864 bytes, which still fits the unsigned int the shift is computed in.
constexpr uint64_t MAX_FILE = 64u << 20;

// Like the other decode functions here, returns an empty string when the file is good and a short
// reason otherwise. With librsvg the document is parsed and rendered; without it only the opening
// and closing tags are looked for.
std::string decode_svg(const std::string& bytes) {
#ifdef VELMORA_HAVE_RSVG
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()),
                                              bytes.size(), &err);
    if (!h) {
        // The text belongs to the GError, so it is copied into a string before the error is freed.
        std::string msg = err ? err->message : "unreadable";
        if (err) g_error_free(err);
        return msg;
    }
    gdouble w = 0, hh = 0;
    const bool sized = rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh);
    std::string problem;
    // A size in pixels is required: a document that gives its width and height only as percentages
    // fails here although it parses.
    if (!sized || w <= 0 || hh <= 0) {
        problem = "no size";
    } else {
        cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
        cairo_t* cr = cairo_create(surf);
        RsvgRectangle vp{0, 0, 48, 48};
        // err is still null here because loading succeeded, as GLib requires before it is passed
        // on again. Only the return value counts; the 48 by 48 pixels are thrown away.
        if (!rsvg_handle_render_document(h, cr, &vp, &err)) {
            problem = err ? err->message : "does not render";
            if (err) g_error_free(err);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surf);
    }
    g_object_unref(h);
    return problem;
#else
    // The text must begin with the tag itself, so in this build a file that opens with an XML
    // declaration is refused.
    if (bytes.rfind("<svg", 0) != 0 || bytes.find("</svg>") == std::string::npos)
        return "not an SVG document";
    return {};
#endif
}

// Besides opening the font, looks up "A" and four accented letters; glyph index 0 means the font
// has no such character. Each miss overwrites the last, so a font lacking several letters reports
// the final one in the list.
std::string decode_font(const std::string& bytes) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return "FreeType unavailable";
    FT_Face face = nullptr;
    std::string problem;
    // FreeType calls return nonzero on failure. The face reads from the caller's buffer without
    // copying it, so bytes must outlive the face.
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           FT_Long(bytes.size()), 0, &face)) {
        problem = "not a font";
    } else {
        // Portuguese texts need the accented letters.
        for (FT_ULong ch :
             {FT_ULong('A'), FT_ULong(0xE7), FT_ULong(0xE3), FT_ULong(0xE9), FT_ULong(0xF5)})
            if (FT_Get_Char_Index(face, ch) == 0)
                problem = fmt::format("lacks U+{:04X}", unsigned(ch));
        // The face goes before the library that owns it.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return problem;
}

std::string decode_image(const std::string& bytes, Kind kind) {
    static const std::string PNG_SIG = "\x89PNG\r\n\x1a\n";
    if (kind == Kind::PNG && bytes.rfind(PNG_SIG, 0) != 0) return "not a PNG file";
    if (kind == Kind::JPG && bytes.rfind("\xff\xd8", 0) != 0) return "not a JPEG file";
    const Image img = kind == Kind::WEBP ? decode_webp(bytes) : decode_png_or_jpg(bytes);
    if (img.empty()) return "does not decode";
    // One flat colour everywhere (a fully transparent icon, say) means the drawing went wrong.
    const size_t px = img.row_bytes() / img.width;
    // Compares every later pixel with the first, px bytes at a time, and returns at the first
    // difference, so an ordinary picture is settled early. A row of 192 bytes for 48 pixels gives
    // px = 4. A one-pixel image never enters the loop and counts as blank.
    for (size_t i = px; i < img.pixels.size(); i += px)
        if (!std::equal(img.pixels.begin() + i, img.pixels.begin() + i + px, img.pixels.begin()))
            return "";
    return "blank image";
}

// The parts must cover these roles between them; a single part, such as the wheel, need not have
// them all.
const char* ROLES[] = {"paint1", "paint2", "glass",  "chrome", "black",
                       "tyre",   "rim",    "hlight", "tlight"};

// The layout file and the parts it names.
void check_car(const std::string& res, const std::string& layout_text,
               std::vector<std::string>& out) {
    const std::string dir = res + "/" + std::string(CAR_DIR);
    const Json layout = parse_json(layout_text);
    // Returns nothing, which allows "return fail(...)". That form stops the check where later
    // steps need the value; a plain call records the problem and goes on.
    auto fail = [&](const std::string& s) {
        out.push_back(std::string(CAR_DIR) + "gol.json: " + s);
    };
    if (!layout.is_object()) return fail("not a JSON object");
    const Json& b = json_at(layout, "bounds");
    if (!json_at(b, "min").is_array() || !json_at(b, "max").is_array()) fail("no bounds");
    for (const char* d : {"wheel_lf_dummy", "wheel_rf_dummy", "wheel_lb_dummy", "wheel_rb_dummy",
                          "ped_frontseat"}) {
        const Json& v = json_at(json_at(layout, "dummies"), d);
        if (!v.is_array() || v.size() != 3) fail(fmt::format("no dummy \"{}\"", d));
    }
    if (json_real(layout, "wheel_radius") <= 0) fail("no wheel radius");
    const Json& parts = json_at(layout, "parts");
    // Only "wheel" is required by name; the loop below needs an object to walk.
    if (!parts.is_object() || !parts.contains("wheel"))
        return fail("no parts or no \"wheel\" part");
    std::set<std::string> roles;
    for (const auto& [name, part] : parts.items()) {
        if (!json_at(part, "pivot").is_array()) fail("part " + name + " has no pivot");
        // The key in "parts" is also the file stem, so "wheel" reads wheel.ktm in the car folder.
        const std::optional<std::string> bytes = os::read_file(dir + name + ".ktm", MAX_FILE);
        std::vector<std::string> problems;
        const std::optional<world::ModelData> m =
            bytes ? world::read_model(*bytes, &problems) : std::nullopt;
        // Any problem the reader reports counts as broken, even if a model came back. The roles of
        // a broken part are not collected, so one bad mesh can also cause missing role messages
        // below.
        if (!m || m->surfaces.empty() || !problems.empty()) {
            fail("part " + name + " is missing or broken");
            continue;
        }
        for (const world::ModelSurface& s : m->surfaces)
            roles.insert(s.texture);
    }
    for (const char* r : ROLES)
        if (!roles.count(r)) fail(fmt::format("no surface with the material role \"{}\"", r));
}

Json load_json(const std::string& path, std::vector<std::string>& out) {
    const std::optional<std::string> text = os::read_file(path, 16u << 20);
    Json j = text ? parse_json(*text) : Json(nullptr);
    if (!text || j.is_discarded()) {
        out.push_back(path + ": missing or not JSON");
        return Json();
    }
    return j;
}

}  // namespace

// An empty result means every check passed. An empty config_dir selects the "config" folder under
// res.
std::vector<std::string> check_art(const std::string& assets, const std::string& res,
                                   const std::string& config_dir) {
    std::vector<std::string> out;
    const std::string cfg = config_dir.empty() ? res + "/config" : config_dir;
    const Json economy = load_json(cfg + "/economy.json", out);
    const Json launcher = load_json(cfg + "/launcher.json", out);
    const Json places = load_json(cfg + "/places.json", out);
    for (const std::string& p : check_economy(economy))
        out.push_back("economy.json: " + p);
    for (const std::string& p : check_places(places))
        out.push_back("places.json: " + p);
    for (const std::string& p : check_launcher(launcher))
        out.push_back("launcher.json: " + p);

    // A document that failed to load is null here, so the icons or news images it would name drop
    // out of the list while the fixed files are still checked.
    for (const FileRef& f : required_files(economy, launcher)) {
        const std::string path = (f.root == Root::ASSETS ? assets : res) + "/" + f.rel;
        const std::optional<std::string> bytes = os::read_file(path, MAX_FILE);
        // An empty file is reported as missing and never reaches a decoder.
        if (!bytes || bytes->empty()) {
            out.push_back(path + ": missing");
            continue;
        }
        std::string problem;
        switch (f.kind) {
            case Kind::PNG:
            case Kind::JPG:
            case Kind::WEBP:
                problem = decode_image(*bytes, f.kind);
                break;
            case Kind::SVG:
                problem = decode_svg(*bytes);
                break;
            case Kind::FONT:
                problem = decode_font(*bytes);
                break;
            case Kind::JSON:
                // check_car writes its own messages to out, so problem stays empty for this kind.
                check_car(res, *bytes, out);
                break;
            case Kind::KTM: {
                std::vector<std::string> issues;
                // Only the first issue is reported. The car meshes are also read by check_car, so
                // a broken one named in the layout shows up twice.
                const std::optional<world::ModelData> m = world::read_model(*bytes, &issues);
                if (!m || m->surfaces.empty())
                    problem = "not a model file";
                else if (!issues.empty())
                    problem = issues.front();
                break;
            }
        }
        if (!problem.empty()) out.push_back(path + ": " + problem);
    }
    return out;
}

}  // namespace vel::art
