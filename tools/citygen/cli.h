#pragma once
// Command-line flags of the city tools: a table of flags, each with its value's name, its help
// line and a setter that checks the value. --help prints the table and asks the caller to exit
// with 0; an unknown flag, a missing value or a value the setter refuses gives a message naming
// the flag.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace vel::citygen {

struct Flag {
    std::string name;   // "--seed"
    std::string value;  // "N"; empty for a switch
    std::string help;
    // Takes the value ("" for a switch); returns an error text, or nothing when it is taken.
    std::function<std::optional<std::string>(const std::string&)> set;
};

enum class CliResult { run, help, error };

// Parses argv against flags. Help goes to standard output, errors to standard error.
CliResult parse_cli(int argc, char** argv, const std::vector<Flag>& flags,
                    const std::string& usage);

// Value readers for setters: false when the text is not a whole value of that kind.
bool read_u64(const std::string& text, uint64_t& out);
bool read_int(const std::string& text, int lo, int hi, int& out);
bool read_real(const std::string& text, double lo, double hi, double& out);
bool read_vec3(const std::string& text, glm::vec3& out);  // "x,y,z"
bool read_size(const std::string& text, int& w, int& h);  // "WxH", 1..8192 each

}  // namespace vel::citygen
