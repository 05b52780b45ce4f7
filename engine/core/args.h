#pragma once
// The command-line user arguments: the arguments given to the game itself, without the program
// name (a lone "--" separator is dropped). Set once by main() before anything reads them; then
// read-only, from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class Args {
  public:
    static void set(int argc, const char* const* argv);  // argv[0] is the program and skipped
    static void set(std::vector<std::string> args);      // exactly these user arguments

    static const std::vector<std::string>& all();
    // True when one argument is exactly arg.
    static bool has(std::string_view arg);
    // The text after prefix of the first argument that begins with it ("--hd=" -> "300").
    static std::optional<std::string> value(std::string_view prefix);
    // The same for every argument that begins with prefix, in order.
    static std::vector<std::string> values(std::string_view prefix);
};

}  // namespace vel
