#pragma once
// A scratch packaged-resources folder for car tests: the source tree's shaders and
// configuration linked in, and the demo car written by the art generator.
#include <string>

namespace vel::test {

// Points VELMORA_RES_DIR at the folder (made once per process) and returns it.
std::string use_car_res();

}  // namespace vel::test
