#pragma once
// The generator's file sink: writes under the asset root or the packaged resources dir, creating
// folders, and remembers what it wrote (for the contact sheet) and the first failure.
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/image.h"
#include "tools/artgen/catalog.h"

namespace vel::art {

class Output {
  public:
    Output(std::string assets, std::string res);
    std::string path(Root root, std::string_view rel) const;

    bool write(Root root, std::string_view rel, std::string_view bytes);
    bool png(Root root, std::string_view rel, const Image& img);
    bool jpg(Root root, std::string_view rel, const Image& img);
    bool webp(Root root, std::string_view rel, const Image& img);
    void fail(std::string message);

    const std::vector<std::string>& written() const { return written_; }  // full paths
    const std::string& error() const { return error_; }                   // empty = no failure

  private:
    std::string assets_, res_;
    std::vector<std::string> written_;
    std::string error_;
};

}  // namespace vel::art
