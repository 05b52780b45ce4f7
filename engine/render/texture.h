#pragma once
// A texture is a CPU-side value that any thread may build; the render device uploads it on
// the main thread the first time it is drawn (within its per-frame upload budget) and again
// whenever its contents are marked changed. Shared by pointer between materials and canvases.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/image/image.h"
#include "engine/render/gpu_release.h"

namespace vel {

enum class TextureFilter : uint8_t { Nearest, Linear, LinearMipmap };
enum class TextureWrap : uint8_t { Repeat, Clamp };

class Texture {
  public:
    Texture() = default;
    explicit Texture(Image image, TextureFilter filter = TextureFilter::LinearMipmap,
                     TextureWrap wrap = TextureWrap::Repeat)
        : image_(std::move(image)), filter_(filter), wrap_(wrap) {}
    ~Texture() {
        if (gpu_.release) gpu_.release->push({GpuObject::Texture, gpu_.id, gpu_.bytes});
    }

    // A table of float RGBA pixels (light slots, bone palettes): width x height x 4 floats,
    // sampled with texelFetch and nearest filtering. image() then holds only the size.
    static std::shared_ptr<Texture> make_float(int width, int height, std::vector<float> rgba) {
        auto t = std::make_shared<Texture>(Image{}, TextureFilter::Nearest, TextureWrap::Clamp);
        t->set_float_pixels(width, height, std::move(rgba));
        return t;
    }
    bool is_float() const { return is_float_; }
    const std::vector<float>& float_pixels() const { return float_pixels_; }
    std::vector<float>& edit_float_pixels() { return float_pixels_; }
    // Sizes that do not match the data are rejected (returns false, nothing changes).
    bool set_float_pixels(int width, int height, std::vector<float> rgba) {
        if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
            return false;
        image_ = Image{width, height, 4, {}};
        float_pixels_ = std::move(rgba);
        is_float_ = true;
        mark_changed();
        return true;
    }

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

    // The levels below the base, each half the previous one down to 1 x 1, made ahead (any
    // thread) so the device uploads them instead of building them on the main thread. Empty:
    // a mipmapped texture gets its levels built by the device.
    const std::vector<Image>& mip_levels() const { return mip_levels_; }
    void set_mip_levels(std::vector<Image> levels) {
        mip_levels_ = std::move(levels);
        mark_changed();
    }
    // Drops the CPU pixels (base and levels) once they are on the GPU.
    void discard_pixels() {
        image_.pixels = {};
        mip_levels_ = {};
    }

    // Keeps only the GPU copy once uploaded (saves memory for world textures).
    void set_discard_after_upload(bool on) { discard_after_upload_ = on; }
    bool discard_after_upload() const { return discard_after_upload_; }

    // Owned by the render device: its handle for this texture and the version it uploaded.
    struct GpuState {
        uint32_t id = 0;
        uint64_t uploaded_version = 0;
        void* device = nullptr;
        GpuReleaseQueueRef release;  // where id goes when the texture dies
        bool render_target = false;  // a viewport's picture: drawn by the device, never uploaded
        uint64_t bytes = 0;
    };
    GpuState& gpu() { return gpu_; }

  private:
    Image image_;
    std::vector<Image> mip_levels_;
    TextureFilter filter_ = TextureFilter::LinearMipmap;
    TextureWrap wrap_ = TextureWrap::Repeat;
    std::atomic<uint64_t> version_{1};
    bool discard_after_upload_ = false;
    bool is_float_ = false;
    std::vector<float> float_pixels_;
    GpuState gpu_;
};

using TextureRef = std::shared_ptr<Texture>;

}  // namespace vel
