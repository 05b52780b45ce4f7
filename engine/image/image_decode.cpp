/*
 * Turns compressed or SVG bytes into an Image, choosing the decoder by the leading bytes. Raster
 * data is sniffed first, then its header is read for the dimensions, and pixels are decoded only
 * once those pass size_ok(). PNG and JPEG share the stb path, while WebP is decoded straight into
 * the image's own buffer. SVG has no part in decode_image(): it is drawn through cairo at a size
 * the caller gives, then converted from premultiplied words to plain RGBA bytes.
 */
#include "engine/image/image_decode.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <stb_image.h>
#include <webp/decode.h>

#ifdef VELMORA_HAVE_RSVG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

namespace vel {
namespace {

// The length is tested before memcmp, so input shorter than the offset plus the magic is a
// mismatch and is not read.
bool has_prefix(std::span<const uint8_t> b, std::string_view magic, size_t at = 0) {
    return b.size() >= at + magic.size() &&
           std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

bool size_ok(long long w, long long h) {
    return w > 0 && h > 0 && w <= MAX_IMAGE_SIDE && h <= MAX_IMAGE_SIDE;
}

// stb handles PNG and JPEG; the signature was checked by the caller.
std::optional<Image> decode_stb(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return std::nullopt;
    int w = 0, h = 0, n = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = int(bytes.size());
    // Only the header is parsed here, so an oversized picture is refused before memory for its
    // pixels is allocated.
    if (!stbi_info_from_memory(data, len, &w, &h, &n) || !size_ok(w, h) || n < 1 || n > 4)
        return std::nullopt;
    // The final 0 asks for the file's own channel count; any other value would convert the pixels
    // and n would no longer describe them.
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 0);
    if (!px) return std::nullopt;
    Image img;
    // The load call writes w, h and n afresh, so they are tested again before they size the copy.
    // If they fail, img stays empty, px is still freed below, and the empty() test returns
    // nullopt.
    if (size_ok(w, h) && n >= 1 && n <= 4) {
        img.width = w;
        img.height = h;
        img.channels = n;
        img.pixels.assign(px, px + size_t(w) * size_t(h) * size_t(n));
    }
    stbi_image_free(px);
    if (img.empty()) return std::nullopt;
    return img;
}

}  // namespace

ImageFormat sniff_image_format(std::span<const uint8_t> b) {
    if (has_prefix(b, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (has_prefix(b, "\xff\xd8\xff")) return ImageFormat::Jpeg;
    // RIFF is a container used by other formats too, so the type at byte 8, after the 4-byte chunk
    // size, must match as well.
    if (has_prefix(b, "RIFF") && has_prefix(b, "WEBP", 8)) return ImageFormat::WebP;
    std::string_view text(reinterpret_cast<const char*>(b.data()),
                          std::min<size_t>(b.size(), 1024));
    // The byte order mark is not in the set of blanks skipped next, so it has to go first or it
    // would be taken for the leading character.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    size_t first = text.find_first_not_of(" \t\r\n");
    // Needing both the leading '<' and the tag lets an XML declaration or comment come before
    // "<svg", but rejects plain text that merely mentions it.
    if (first != std::string_view::npos && text[first] == '<' &&
        text.find("<svg") != std::string_view::npos)
        return ImageFormat::Svg;
    return ImageFormat::Unknown;
}

std::optional<Image> decode_png(std::span<const uint8_t> bytes) {
    if (sniff_image_format(bytes) != ImageFormat::Png) return std::nullopt;
    return decode_stb(bytes);
}

std::optional<Image> decode_jpeg(std::span<const uint8_t> bytes) {
    if (sniff_image_format(bytes) != ImageFormat::Jpeg) return std::nullopt;
    return decode_stb(bytes);
}

std::optional<Image> decode_webp(std::span<const uint8_t> bytes) {
    if (sniff_image_format(bytes) != ImageFormat::WebP) return std::nullopt;
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK) return std::nullopt;
    if (!size_ok(f.width, f.height)) return std::nullopt;
    Image img;
    img.width = f.width;
    img.height = f.height;
    img.channels = f.has_alpha ? 4 : 3;
    img.pixels.resize(img.row_bytes() * size_t(img.height));
    // Fits an int easily: at most 16384 * 4 = 65536 bytes a row.
    const int stride = int(img.row_bytes());
    // The channel count chosen above and the function chosen here must agree, since the stride and
    // buffer size were computed from it.
    uint8_t* ok = f.has_alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), img.pixels.data(),
                                                   img.pixels.size(), stride)
                              : WebPDecodeRGBInto(bytes.data(), bytes.size(), img.pixels.data(),
                                                  img.pixels.size(), stride);
    if (!ok) return std::nullopt;
    return img;
}

std::optional<Image> decode_image(std::span<const uint8_t> bytes) {
    switch (sniff_image_format(bytes)) {
        case ImageFormat::Png:
        case ImageFormat::Jpeg:
            return decode_stb(bytes);
        case ImageFormat::WebP:
            return decode_webp(bytes);
        // Svg lands here together with Unknown, as it has no pixel size of its own to decode to.
        default:
            return std::nullopt;
    }
}

#ifdef VELMORA_HAVE_RSVG
bool svg_supported() {
    return true;
}

std::optional<Image> rasterize_svg(std::span<const uint8_t> bytes, int width, int height) {
    if (!size_ok(width, height) || bytes.empty()) return std::nullopt;
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &err);
    if (!handle) {
        if (err) g_error_free(err);
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::optional<Image> out;
    // A failed creation still returns a surface object, in an error state, so the status is tested
    // rather than the pointer and the surface is destroyed on both paths.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, double(width), double(height)};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &err);
        cairo_destroy(cr);
        // Pending drawing must reach memory before the pixels are read directly.
        cairo_surface_flush(surface);
        if (drawn) {
            Image img{width, height, 4, {}};
            img.pixels.resize(size_t(width) * size_t(height) * 4);
            const uint8_t* src = cairo_image_surface_get_data(surface);
            // Rows are stepped by cairo's own stride, which the library decides, and not by width
            // * 4.
            const int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; y < height; ++y) {
                const auto* row =
                    reinterpret_cast<const uint32_t*>(src + size_t(y) * size_t(stride));
                for (int x = 0; x < width; ++x) {
                    // Cairo stores premultiplied ARGB in native-endian words.
                    uint32_t p = row[x];
                    uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                    uint8_t* d = img.at(x, y);
                    // Undoes the premultiplication, rounding to nearest: alpha 128 with stored red
                    // 64 gives (64 * 255 + 64) / 128 = 128. Alpha 255 needs no change, and alpha 0
                    // is left out because it would divide by zero.
                    if (a > 0 && a < 255) {
                        r = (r * 255 + a / 2) / a;
                        g = (g * 255 + a / 2) / a;
                        b = (b * 255 + a / 2) / a;
                    }
                    // A stored colour above its alpha would come out over 255, so it is capped
                    // before narrowing, which would otherwise wrap. Writing single bytes gives R,
                    // G, B, A order on any endianness.
                    d[0] = uint8_t(std::min(r, 255u));
                    d[1] = uint8_t(std::min(g, 255u));
                    d[2] = uint8_t(std::min(b, 255u));
                    d[3] = uint8_t(a);
                }
            }
            out = std::move(img);
        }
    }
    // Set when rendering failed; the error belongs to the caller and is released here with the
    // surface and handle.
    if (err) g_error_free(err);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return out;
}
#else
bool svg_supported() {
    return false;
}

std::optional<Image> rasterize_svg(std::span<const uint8_t>, int, int) {
    return std::nullopt;
}
#endif

}  // namespace vel
