// Decoders against arbitrary bytes: decode or refuse, never crash; what decodes is consistent.
#include <cstdlib>

#include <stb_image_write.h>
#include <webp/encode.h>

#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/image/png_write.h"

// A decoder that refuses the bytes gives a result that tests false and passes. Only a decoded
// picture that fails image_valid aborts, which the fuzzer records as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    for (auto decoded : {vel::decode_image(bytes), vel::decode_png(bytes), vel::decode_jpeg(bytes),
                         vel::decode_webp(bytes)})
        if (decoded && !vel::image_valid(*decoded)) std::abort();
    return 0;
}

// Gives the fuzzer one PNG, one JPEG and two WebP files of the same 6x4 RGBA picture, so that
// mutation starts from well-formed files.
extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    vel::Image img{6, 4, 4, std::vector<uint8_t>(6 * 4 * 4)};
    for (size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = uint8_t(i * 37);
    if (auto png = vel::encode_png(img)) add(png->data(), png->size());
    std::vector<uint8_t> jpg;
    // stb hands over the file in pieces, so the callback appends each one to the vector passed as
    // ctx.
    stbi_write_jpg_to_func(
        [](void* ctx, void* d, int n) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            v->insert(v->end(), static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + n);
        },
        &jpg, img.width, img.height, 4, img.pixels.data(), 80);
    add(jpg.data(), jpg.size());
    uint8_t* webp = nullptr;
    size_t n =
        WebPEncodeLosslessRGBA(img.pixels.data(), img.width, img.height, img.width * 4, &webp);
    add(webp, n);
    WebPFree(webp);
    // The lossy encoder takes a different path through the WebP format from the lossless one
    // above.
    n = WebPEncodeRGBA(img.pixels.data(), img.width, img.height, img.width * 4, 75, &webp);
    add(webp, n);
    WebPFree(webp);
}
