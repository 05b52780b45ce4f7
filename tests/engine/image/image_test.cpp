/*
 * Encodes small computed pictures, decodes them again and compares the result, then checks
 * conversion, resizing and mipmaps against pixel values worked out by hand. PNG bytes come from
 * the engine's own encoder, while JPEG and WebP bytes come straight from stb and libwebp, so those
 * decoders are not tested against a matching engine encoder. Lossless formats must give back the
 * same bytes and JPEG only values close to them. Damaged files may still decode, but then the
 * picture must be consistent.
 */
#include <cstdlib>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>

#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/image/png_write.h"
#include "engine/os/files.h"

using namespace vel;

namespace {

// The unequal steps of 40, 17 and 60 make swapped axes or channels show up in a comparison. Sums
// wrap at 256: x = 6, y = 4, k = 3 gives 240 + 68 + 180 = 488, stored as 232.
Image pattern(int w, int h, int c) {
    Image img{w, h, c, std::vector<uint8_t>(size_t(w) * h * c)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                img.at(x, y)[k] = uint8_t(x * 40 + y * 17 + k * 60);
    return img;
}

// stb delivers the JPEG in pieces, which the callback joins. Quality 100 keeps the loss small
// enough for the tight tolerance used below.
std::vector<uint8_t> jpeg_of(const Image& img) {
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int n) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
        },
        &out, img.width, img.height, img.channels, img.pixels.data(), 100);
    return out;
}

// Takes pictures of 3 or 4 channels only, since whatever is not 4 is read as RGB. libwebp
// allocates the output, so it is copied into a vector and then released with WebPFree.
std::vector<uint8_t> webp_lossless_of(const Image& img) {
    uint8_t* data = nullptr;
    size_t n = img.channels == 4 ? WebPEncodeLosslessRGBA(img.pixels.data(), img.width, img.height,
                                                          int(img.row_bytes()), &data)
                                 : WebPEncodeLosslessRGB(img.pixels.data(), img.width, img.height,
                                                         int(img.row_bytes()), &data);
    std::vector<uint8_t> out(data, data + n);
    WebPFree(data);
    return out;
}

}  // namespace

TEST(ImageDecode, PngRoundTripsEveryChannelCount) {
    for (int c = 1; c <= 4; ++c) {
        Image src = pattern(7, 5, c);
        auto png = encode_png(src);
        ASSERT_TRUE(png);
        EXPECT_EQ(sniff_image_format(*png), ImageFormat::Png);
        auto back = decode_png(*png);
        ASSERT_TRUE(back) << c;
        EXPECT_EQ(back->width, 7);
        EXPECT_EQ(back->height, 5);
        EXPECT_EQ(back->channels, c);
        EXPECT_EQ(back->pixels, src.pixels);
        EXPECT_FALSE(decode_jpeg(*png));  // not the format asked for
    }
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::string path = std::string(s ? s : "/tmp/velmora-test") + "/img/out.png";
    Image src = pattern(9, 3, 4);
    // The same round trip through a real file, this time letting decode_image find the format by
    // itself.
    ASSERT_TRUE(write_png(src, path));
    auto bytes = os::read_file(path);
    ASSERT_TRUE(bytes);
    auto back = decode_image(as_bytes(*bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, src.pixels);
    EXPECT_FALSE(encode_png(Image{2, 2, 4, std::vector<uint8_t>(3)}));  // inconsistent size
}

TEST(ImageDecode, JpegAndWebP) {
    // Flat colour blocks survive JPEG at full quality within a few levels.
    Image flat{16, 16, 3, std::vector<uint8_t>(16 * 16 * 3)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = flat.at(x, y);
            p[0] = 200, p[1] = 100, p[2] = 50;
        }
    auto jpg = jpeg_of(flat);
    ASSERT_EQ(sniff_image_format(jpg), ImageFormat::Jpeg);
    auto j = decode_jpeg(jpg);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->width, 16);
    EXPECT_EQ(j->channels, 3);
    // One pixel is enough because the whole picture has a single colour.
    EXPECT_NEAR(j->at(8, 8)[0], 200, 4);
    EXPECT_NEAR(j->at(8, 8)[1], 100, 4);
    EXPECT_NEAR(j->at(8, 8)[2], 50, 4);

    // The exact comparison needs an alpha that is never 0, because libwebp may change the colour
    // of fully transparent pixels. The pattern's alpha, 40x + 17y + 180, first wraps to 0 at x =
    // 13, y = 4 (768), which lies outside 11x6. Check this again before changing the size.
    for (int c : {3, 4}) {
        Image src = pattern(11, 6, c);
        auto webp = webp_lossless_of(src);
        ASSERT_EQ(sniff_image_format(webp), ImageFormat::WebP);
        auto w = decode_image(webp);
        ASSERT_TRUE(w) << c;
        EXPECT_EQ(w->channels, c);
        EXPECT_EQ(w->pixels, src.pixels);
    }
}

TEST(ImageDecode, CorruptInputFailsCleanly) {
    Image src = pattern(32, 32, 4);
    std::vector<std::vector<uint8_t>> goods = {*encode_png(src), jpeg_of(pattern(32, 32, 3)),
                                               webp_lossless_of(src)};
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (const auto& good : goods) {
        // Truncations and random damage: decode or refuse, never crash (ASan watches).
        for (size_t cut : {size_t(0), size_t(4), size_t(12), good.size() / 2, good.size() - 1}) {
            std::vector<uint8_t> t(good.begin(), good.begin() + long(cut));
            auto r = decode_image(t);
            if (r) {
                EXPECT_TRUE(image_valid(*r));
            }
        }
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> d = good;
            // Damage starts at byte 8, which leaves the PNG signature whole so that the decoder
            // gets past it. The XOR value is 1 to 255, never 0, so each hit changes its byte.
            for (int k = 0; k < 4; ++k)
                d[8 + rng() % (d.size() - 8)] ^= uint8_t(1 + rng() % 255);
            auto r = decode_image(d);
            if (r) {
                EXPECT_TRUE(image_valid(*r));
            }
        }
    }
    const std::string junk = "not an image at all";
    EXPECT_FALSE(decode_image(as_bytes(junk)));
    EXPECT_FALSE(decode_webp(as_bytes("RIFF\x10\0\0\0WEBPVP8 ")));
    // A header announcing a giant picture is refused before any allocation.
    auto huge = *encode_png(pattern(1, 1, 1));
    // The PNG width starts at byte 16, after 8 bytes of signature, 4 of chunk length and 4 of
    // chunk type. A width of 1 becomes 0x7f000001, over two billion pixels.
    huge[16] = 0x7f;  // width high byte
    EXPECT_FALSE(decode_png(huge));
}

TEST(ImageDecode, SvgRasterisesWhenSupported) {
    const std::string svg =
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
        "height=\"10\" viewBox=\"0 0 10 10\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"10\" "
        "fill=\"#ff0000\"/></svg>";
    EXPECT_EQ(sniff_image_format(as_bytes(svg)), ImageFormat::Svg);
    auto img = rasterize_svg(as_bytes(svg), 20, 20);
    // A build without SVG support must still recognise the format, as checked above, but return no
    // picture.
    if (!svg_supported()) {
        EXPECT_FALSE(img);
        GTEST_SKIP() << "built without SVG support";
    }
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 20);
    EXPECT_EQ(img->channels, 4);
    // The 10-unit drawing is scaled to 20 pixels, so the red half ends at x = 10. Samples at 4 and
    // 15 stay clear of that edge and its smoothing.
    const uint8_t* left = img->at(4, 10);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(img->at(15, 10)[3], 0);  // transparent right half
    EXPECT_FALSE(rasterize_svg(as_bytes("<svg broken"), 8, 8));
    EXPECT_FALSE(rasterize_svg(as_bytes(svg), 0, 8));
}

TEST(ImageOps, ConversionsResizeAndMipmaps) {
    Image grey{2, 1, 1, {10, 200}};
    Image rgba = to_rgba8(grey);
    EXPECT_EQ(rgba.pixels, (std::vector<uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}));
    Image ga{1, 1, 2, {30, 40}};
    EXPECT_EQ(to_rgba8(ga).pixels, (std::vector<uint8_t>{30, 30, 30, 40}));
    Image rgb{2, 1, 3, {255, 0, 0, 0, 0, 255}};
    // The usual luma weights apply: red gives 255 * 0.299 = 76.2 and blue 255 * 0.114 = 29.1.
    EXPECT_EQ(to_grey8(rgb).pixels, (std::vector<uint8_t>{76, 29}));
    // A 2x2 RGBA picture needs 16 bytes; with only 2 the result is empty.
    EXPECT_TRUE(to_rgba8(Image{2, 2, 4, {1, 2}}).empty());

    // Bilinear: a 2x1 ramp doubled keeps its ends and blends between.
    Image ramp{2, 1, 1, {0, 200}};
    // Pixel centres are mapped, not corners: the four outputs fall at -0.25, 0.25, 0.75 and 1.25
    // in the source. The outer two are clamped to the ends, the inner two give 50 and 150.
    Image wide = resize_bilinear(ramp, 4, 1);
    EXPECT_EQ(wide.pixels, (std::vector<uint8_t>{0, 50, 150, 200}));
    // Shrinking a fine pattern averages it instead of picking some of its stripes: one-pixel
    // black and white columns become even grey at a quarter of the size, and at 1 x 1.
    Image stripes{8, 8, 1, std::vector<uint8_t>(64)};
    for (int i = 0; i < 64; ++i)
        stripes.pixels[size_t(i)] = (i % 2) ? 255 : 0;
    // Each output pixel covers as many black columns as white ones, so the mean is 127.5, and the
    // tolerance allows rounding either way.
    for (int side : {2, 1}) {
        Image small = resize_bilinear(stripes, side, side);
        ASSERT_EQ(small.width, side);
        for (uint8_t v : small.pixels)
            EXPECT_NEAR(v, 128, 1) << side;
    }
    EXPECT_EQ(resize_bilinear(pattern(1024, 512, 3), 256, 128).width, 256);
    EXPECT_TRUE(resize_bilinear(ramp, 0, 4).empty());

    Image flat{5, 3, 4, std::vector<uint8_t>(5 * 3 * 4, 77)};
    // The chain leaves out the base picture. Sides halve rounding down but never go below 1, so
    // 5x3 gives 2x1 and then 1x1.
    auto chain = mipmap_chain(flat);
    ASSERT_EQ(chain.size(), 2u);  // 2x1, 1x1
    EXPECT_EQ(chain[0].width, 2);
    EXPECT_EQ(chain[0].height, 1);
    EXPECT_EQ(chain[1].width, 1);
    EXPECT_EQ(chain[1].pixels, std::vector<uint8_t>(4, 77));
    // The longer side decides the count: 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1.
    EXPECT_EQ(mipmap_chain(pattern(256, 64, 1)).size(), 8u);
    Image checker{2, 2, 1, {0, 255, 255, 0}};
    // The mean of the four pixels is 127.5, which rounds up.
    EXPECT_EQ(mipmap_chain(checker)[0].pixels, std::vector<uint8_t>{128});
    EXPECT_TRUE(mipmap_chain(Image{1, 1, 1, {5}}).empty());
}
