// The settings parser against arbitrary text: whatever parses writes back to text that parses
// to the same settings.
#include <cstdlib>
#include <string_view>

#include "engine/os/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto f = vel::os::SettingsFile::parse(text);
    if (!f) return 0;
    std::string out = f->to_text();
    auto g = vel::os::SettingsFile::parse(out);
    if (!g || g->to_text() != out) std::abort();
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    static const char* seeds[] = {
        "[graphics]\nperformance=true\n[launcher]\nserver=2\n[player]\nname=\"Ana_Souza\"\n",
        "top=1.5e3\n; note\n[a]\nt=\"x\\ty\\x01\\\"\"\nr=-0.0\nn=nan\ni=-inf\n",
    };
    for (const char* s : seeds)
        add(reinterpret_cast<const uint8_t*>(s), std::string_view(s).size());
}
