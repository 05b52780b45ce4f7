#pragma once
// Asset packs ("VMP1"): a count of entries, each a relative path, a method (1 = zlib stream,
// other = stored), the unpacked size and the data. Writers stream entries to a file; readers
// stream them from a file or a buffer one entry at a time, so a pack is never held in memory
// whole. No call throws; failures return false / none with an error text in the player-facing
// words the launcher shows. One instance per thread.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vel::pack {

inline constexpr uint8_t METHOD_STORED = 0;
inline constexpr uint8_t METHOD_ZLIB = 1;

// A plain relative path: not empty, at most 65535 bytes, no leading "/", no ".." anywhere, no
// backslash, no NUL, no empty component (so no "//" and no trailing "/").
bool valid_pack_path(std::string_view path);

struct PackEntry {
    std::string path;
    uint8_t method = METHOD_STORED;
    uint32_t unpacked_size = 0;
    uint32_t stored_size = 0;  // bytes of data in the pack
    std::string data;          // as stored in the pack (compressed for METHOD_ZLIB)
};

// Deflate never packs more than 1032 bytes into one, so a method 1 entry of m stored bytes
// cannot unpack to more than this; a larger stated size is a lie told before any inflating.
uint64_t max_unpacked_size(uint64_t stored_size);

// Inflates (method 1) or copies (other methods) the entry's data. For method 1, none when the
// stream does not inflate to exactly unpacked_size bytes. The output grows only with the bytes
// the stream really yields and never past unpacked_size, whatever size the entry states.
std::optional<std::string> entry_contents(const PackEntry& e);

class PackReader;

enum class Unpack { ok, corrupt, sink_failed };

// Streams the data of the entry next_header() just handed out through sink in pieces of at
// most 64 KiB: inflated for method 1 (corrupt unless it yields exactly unpacked_size bytes),
// copied otherwise. Memory stays at a few buffers whatever the sizes; sink returns false to
// stop (sink_failed). A short read of the pack is corrupt.
Unpack unpack_entry(PackReader& reader, const PackEntry& e,
                    const std::function<bool(const char* data, size_t size)>& sink);

// zlib-format stream of bytes (level 6); deterministic for the same input.
std::string zlib_compress(std::string_view bytes);

class PackWriter {
  public:
    PackWriter() = default;
    ~PackWriter();
    PackWriter(const PackWriter&) = delete;
    PackWriter& operator=(const PackWriter&) = delete;

    bool open(const std::string& path);
    // Adds one file; compressed when it gets smaller. False for an invalid path, a file
    // of 4 GiB or more, or a write error.
    bool add(std::string_view path, std::string_view bytes, bool compress = true);
    // Writes the entry count and closes; false on a write error. The destructor closes an
    // unfinished pack without fixing its count.
    bool finish();
    uint32_t count() const { return count_; }

  private:
    std::FILE* f_ = nullptr;
    uint32_t count_ = 0;
    bool ok_ = true;
};

class PackReader {
  public:
    PackReader() = default;
    ~PackReader();
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // Opens a pack file / a pack held in memory (the buffer must outlive the reader). False
    // with error "pacote invalido" when it cannot be opened or the magic is wrong.
    bool open(const std::string& path);
    bool open_memory(std::string_view bytes);
    uint32_t count() const { return count_; }
    // The next entry, or none at the end (error empty) or on a broken entry (error
    // "pacote invalido": short header, data length past the end of the pack, unsafe path).
    // With with_data false the data is skipped (data stays empty): a cheap scan of the paths.
    std::optional<PackEntry> next(bool with_data = true);
    // The next entry with its data left in the pack (data stays empty): read it with
    // read_data() or unpack_entry() before the following call, which skips what is left.
    std::optional<PackEntry> next_header();
    // Up to n bytes of the current entry's data; 0 at its end or on a read error.
    size_t read_data(void* out, size_t n);
    uint64_t data_left() const { return data_left_; }
    // Back to the first entry.
    bool rewind() { return read_head(); }
    const std::string& error() const { return error_; }

  private:
    // Reads the magic and entry count from the start of the opened source.
    bool read_head();
    bool read(void* out, size_t n);
    bool skip(uint64_t n);
    uint64_t left() const;

    std::FILE* f_ = nullptr;
    std::string_view mem_;
    bool in_memory_ = false;
    uint64_t pos_ = 0, size_ = 0;
    uint64_t data_left_ = 0;  // unread data of the entry next_header() handed out
    uint32_t count_ = 0, index_ = 0;
    std::string error_;
};

}  // namespace vel::pack
