#pragma once
// The list of files one generator run wrote, kept beside the stamp: each file's path, size and
// digest, one per line ("<size> <digest> <path>"). A cached run trusts the tree only while every
// listed file is still there with the same size and digest.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vel::citygen {

// FNV-1a, 64 bits: cheap enough to check a whole city at every start.
uint64_t file_digest(std::string_view bytes);

struct FileMark {
    uint64_t size = 0, digest = 0;
};

std::string manifest_text(const std::map<std::string, FileMark>& files);

// The first listed file under root that is missing or differs, with what is wrong ("models/x.ktm
// is missing", "... has changed"); "the file list is damaged" for text that does not parse, an
// empty text when everything matches.
std::string manifest_problem(const std::string& root, std::string_view text);

}  // namespace vel::citygen
