#pragma once
// Little-endian byte cursor and writer shared by the world file formats. The reader never reads
// past the end of its buffer: every take_* call reports failure instead, and `fits` answers
// whether a count of fixed-size records fits in what is left, without overflow, before anyone
// allocates for it. Plain values; any thread may use its own instances.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vel::world {

class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : data_(bytes) {}

    size_t pos() const { return pos_; }
    size_t left() const { return data_.size() - pos_; }
    bool fits(uint64_t count, uint64_t each) const {
        return each == 0 || count <= uint64_t(left()) / each;
    }
    bool skip(size_t n) {
        if (n > left()) return false;
        pos_ += n;
        return true;
    }
    bool take_bytes(void* out, size_t n) {
        if (n > left()) return false;
        std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool take_u8(uint8_t& v) { return take_bytes(&v, 1); }
    bool take_u16(uint16_t& v) {
        uint8_t b[2];
        if (!take_bytes(b, 2)) return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool take_u32(uint32_t& v) {
        uint8_t b[4];
        if (!take_bytes(b, 4)) return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool take_i32(int32_t& v) {
        uint32_t u;
        if (!take_u32(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool take_f32(float& v) {
        uint32_t u;
        if (!take_u32(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    std::string_view view(size_t n) const { return data_.substr(pos_, n); }

  private:
    std::string_view data_;
    size_t pos_ = 0;
};

class ByteWriter {
  public:
    std::string& out() { return out_; }
    void bytes(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
    void u8(uint8_t v) { out_.push_back(char(v)); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }

  private:
    std::string out_;
};

}  // namespace vel::world
