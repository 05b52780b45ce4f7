// Font files come from resource packs: whatever their bytes, loading, measuring, wrapping and
// rasterising (with outlines) must neither crash nor read out of bounds.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/ui/font.h"

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        if (!bytes.empty()) add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto font = vel::Font::load_memory(std::vector<uint8_t>(data, data + size), 700);
    if (!font) return 0;
    font->clear_fallbacks();
    const char* text = "Ação ✕ AV Wa";
    font->metrics(18);
    font->wrap(text, 18, 40);
    for (int outline : {0, 2}) {
        std::vector<vel::PlacedGlyph> placed;
        font->layout_line(text, 18, &placed);
        for (const auto& g : placed)
            font->glyph(18, outline, g.id);
    }
    return 0;
}
