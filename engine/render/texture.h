#pragma once
// A texture is a CPU-side value that any thread may build; the render device uploads it on
// the main thread the first time it is drawn (within its per-frame upload budget) and again
// whenever its contents are marked changed. Shared by pointer between materials and canvases.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/image/image.h"

namespace vel {

enum class TextureFilter : uint8_t { Nearest, Linear, LinearMipmap };
enum class TextureWrap : uint8_t { Repeat, Clamp };

class Texture {
public:
    Texture() = default;
    explicit Texture(Image image, TextureFilter filter = TextureFilter::LinearMipmap,
                     TextureWrap wrap = TextureWrap::Repeat)
        : image_(std::move(image)), filter_(filter), wrap_(wrap) {}

    int width() const { return image_.width; }
    int height() const { return image_.height; }
    TextureFilter filter() const { return filter_; }
    TextureWrap wrap() const { return wrap_; }

    // The pixels; after changing them call mark_changed() so the GPU copy is refreshed.
    const Image& image() const { return image_; }
    Image& edit_image() { return image_; }
    void set_image(Image image) {
        image_ = std::move(image);
        mark_changed();
    }
    void mark_changed() { version_.fetch_add(1, std::memory_order_release); }
    uint64_t version() const { return version_.load(std::memory_order_acquire); }

    // Keeps only the GPU copy once uploaded (saves memory for world textures).
    void set_discard_after_upload(bool on) { discard_after_upload_ = on; }
    bool discard_after_upload() const { return discard_after_upload_; }

    // Owned by the render device: its handle for this texture and the version it uploaded.
    struct GpuState {
        uint32_t id = 0;
        uint64_t uploaded_version = 0;
        void* device = nullptr;
    };
    GpuState& gpu() { return gpu_; }

private:
    Image image_;
    TextureFilter filter_ = TextureFilter::LinearMipmap;
    TextureWrap wrap_ = TextureWrap::Repeat;
    std::atomic<uint64_t> version_{1};
    bool discard_after_upload_ = false;
    GpuState gpu_;
};

using TextureRef = std::shared_ptr<Texture>;

}  // namespace vel
