// Pack reader: bounded reads, only safe paths handed out, inflate never past the stated size,
// streamed unpacking in bounded pieces.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/launcher/pack_format.h"

using namespace vel::pack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackReader r;
    // Input whose header is refused ends the run here, since both walks below need an open reader.
    if (!r.open_memory(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    while (auto e = r.next()) {
        if (!valid_pack_path(e->path)) std::abort();
        auto body = entry_contents(*e);
        // Broken data may fail to unpack, so an empty result is accepted. Once contents do come
        // back from a zlib entry, their length has to equal the size the entry states.
        if (body && e->method == METHOD_ZLIB && body->size() != e->unpacked_size) std::abort();
    }
    // The streaming path the installer takes agrees with the in-memory one.
    if (!r.rewind()) return 0;
    while (auto e = r.next_header()) {
        uint64_t total = 0;
        Unpack u = unpack_entry(r, *e, [&](const char*, size_t n) {
            if (n > 64 * 1024) std::abort();
            total += n;
            return true;
        });
        if (u == Unpack::ok && e->method == METHOD_ZLIB && total != e->unpacked_size) std::abort();
    }
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    char tmpl[] = "/tmp/velmora_fuzz_packXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return;
    // The descriptor only served to reserve a unique name, because PackWriter opens the file by
    // path.
    close(fd);
    std::string path = tmpl;
    PackWriter w;
    if (!w.open(path)) return;
    w.add("world/world.json", "{\"tiles\":[],\"tile_count\":0,\"spawn\":[0,30,0]}");
    w.add("a/b.bin", std::string(300, 'x'));
    w.add("raw.txt", "stored", false);
    w.finish();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::string bytes(4096, '\0');
    // The buffer starts as 4096 zero bytes and is cut to what fread returned, so no padding ends
    // up in the seed.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::remove(path.c_str());
    add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
