#pragma once
// The map blip catalogue: custom/blips/blips.json (categories with priorities and labels, one
// blip per service spot, job, spawn place, shop place and the filling station) and the icon
// atlas custom/blips/atlas.png (64 px cells, 8 per row).
#include "tools/citygen/plan.h"
#include "tools/citygen/world_out.h"

namespace vel::citygen {

bool write_blips(WorldOut& out, const CityPlan& plan);

}  // namespace vel::citygen
