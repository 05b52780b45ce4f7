/*
 * Joins a root folder and a relative path, creates the folder and writes the bytes; the image
 * helpers encode first and then take the same route. A failure does not stop later calls, so the
 * caller has to look at error() once everything is done. Only files that were written completely
 * enter the list.
 */
#include "tools/artgen/output.h"

#include "engine/os/files.h"
#include "tools/artgen/image_io.h"

namespace vel::art {

namespace {
std::string with_slash(std::string s) {
    // An empty root stays empty, as a lone slash would turn relative paths into absolute ones.
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}
}  // namespace

Output::Output(std::string assets, std::string res)
    : assets_(with_slash(std::move(assets))), res_(with_slash(std::move(res))) {}

std::string Output::path(Root root, std::string_view rel) const {
    return (root == Root::ASSETS ? assets_ : res_) + std::string(rel);
}

bool Output::write(Root root, std::string_view rel, std::string_view bytes) {
    const std::string full = path(root, rel);
    // The encoders report failure as an empty string, so empty content counts as an error here.
    if (bytes.empty()) {
        fail("could not encode " + full);
        return false;
    }
    const size_t slash = full.rfind('/');
    if (slash != std::string::npos && !os::make_dirs(full.substr(0, slash))) {
        fail("cannot create the folder of " + full);
        return false;
    }
    if (!os::write_file(full, bytes)) {
        fail("cannot write " + full);
        return false;
    }
    written_.push_back(full);
    return true;
}

bool Output::png(Root root, std::string_view rel, const Image& img) {
    return write(root, rel, encode_png(img));
}
bool Output::jpg(Root root, std::string_view rel, const Image& img) {
    return write(root, rel, encode_jpg(img));
}
bool Output::webp(Root root, std::string_view rel, const Image& img) {
    return write(root, rel, encode_webp(img));
}

void Output::fail(std::string message) {
    // Later messages are dropped, since they are often consequences of the first.
    if (error_.empty()) error_ = std::move(message);
}

}  // namespace vel::art
