#include "tools/citygen/plan.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/os/files.h"
#include "tools/citygen/noise.h"

namespace vel::citygen {
namespace {

bool read_xyz(const Json& v, glm::dvec3& out) {
    if (!v.is_array() || v.size() < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (!v[i].is_number()) return false;
    out = {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

std::optional<Json> load(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto text = os::read_file(path, 64ull << 20);
    if (!text) return std::nullopt;
    Json j = parse_json(*text);
    if (j.is_discarded()) {
        warnf("citygen: {} is not valid JSON; its points are left out", path);
        return std::nullopt;
    }
    return j;
}

void add_economy(CityPlan& plan, const Json& eco) {
    const Json& spots = json_at(eco, "spots");
    if (spots.is_object())
        for (auto it = spots.begin(); it != spots.end(); ++it) {
            plan.spot_kinds.push_back(it.key());
            if (!it.value().is_array()) continue;
            for (const Json& p : it.value()) {
                glm::dvec3 v;
                if (read_xyz(p, v)) plan.points.push_back({v, "spot:" + it.key(), it.key()});
            }
        }
    const Json& jobs = json_at(eco, "jobs");
    if (jobs.is_array())
        for (const Json& job : jobs) {
            glm::dvec3 v;
            std::string name = json_str(job, "name", json_str(job, "id"));
            if (read_xyz(json_at(job, "start"), v)) plan.points.push_back({v, "job", name});
            const Json& route = json_at(job, "route");
            if (route.is_array())
                for (const Json& p : route)
                    if (read_xyz(p, v)) plan.points.push_back({v, "route", name});
        }
    const Json& houses = json_at(eco, "houses");
    if (houses.is_array())
        for (const Json& h : houses) {
            if (!h.is_array() || h.size() < 4) continue;
            Json xyz = Json::array({h[1], h[2], h[3]});
            glm::dvec3 v;
            if (read_xyz(xyz, v))
                plan.points.push_back(
                    {v, "house", h[0].is_string() ? h[0].get<std::string>() : ""});
        }
}

void add_places(CityPlan& plan, const Json& places) {
    if (!places.is_array()) return;
    for (const Json& p : places) {
        glm::dvec3 v;
        if (read_xyz(json_at(p, "pos"), v))
            plan.points.push_back({v, "place:" + json_str(p, "kind"), json_str(p, "kind")});
    }
}

void grid_roads(CityPlan& plan, double x0, double z0, double step, int nx, int nz, double half,
                RoadKind kind) {
    for (int i = 0; i < nx; ++i) {
        double x = x0 + step * i;
        plan.roads.push_back({{{x, z0}, {x, z0 + step * (nz - 1)}}, half, kind, {}});
    }
    for (int j = 0; j < nz; ++j) {
        double z = z0 + step * j;
        plan.roads.push_back({{{x0, z}, {x0 + step * (nx - 1), z}}, half, kind, {}});
    }
}

// A polyline through waypoints, bent a little by seeded noise so highways do not look ruled.
Road highway(const CityPlan& plan, std::vector<glm::dvec2> way, double half, RoadKind kind) {
    Road r;
    r.half_width = half;
    r.kind = kind;
    for (size_t i = 0; i + 1 < way.size(); ++i) {
        glm::dvec2 a = way[i], b = way[i + 1];
        double len = glm::length(b - a);
        int n = std::max(1, int(len / 80.0));
        glm::dvec2 side = glm::dvec2(-(b - a).y, (b - a).x) / std::max(len, 1e-6);
        for (int k = 0; k < n; ++k) {
            double t = double(k) / n;
            double bend = (k == 0) ? 0.0
                                   : 40.0 * std::sin(t * M_PI) *
                                         value_noise(plan.seed + 77 + i, t * 3.0, len * 0.001);
            r.pts.push_back(a + (b - a) * t + side * bend);
        }
    }
    r.pts.push_back(way.back());
    return r;
}

// The avenue along the main beach south of the city: its centre line keeps ORLA_INLAND metres
// behind the shoreline, from x0 to x1 (west to east, so the sea lies on the normal
// (-dir.z, dir.x) of every segment), smoothed so that the small bays of the coast do not kink it.
constexpr double ORLA_INLAND = 175.0;
Road seaside_avenue(uint64_t seed, double x0, double x1) {
    Road r;
    r.half_width = 7.0;
    r.kind = RoadKind::seaside;
    std::vector<double> zs;
    const double STEP = 40.0;
    for (double x = x0; x <= x1 + 1e-6; x += STEP) {
        // The south coast: the distance inland falls as z grows towards the sea.
        double lo = 2800.0, hi = 4200.0;
        for (int i = 0; i < 40; ++i) {
            double m = (lo + hi) / 2;
            (coast_dist(seed, x, m) > ORLA_INLAND ? lo : hi) = m;
        }
        zs.push_back(lo);
    }
    for (size_t i = 0; i < zs.size(); ++i) {
        double sum = 0;
        int n = 0;
        for (size_t k = i > 3 ? i - 3 : 0; k <= std::min(zs.size() - 1, i + 3); ++k)
            sum += zs[k], ++n;
        r.pts.push_back({x0 + STEP * double(i), sum / n});
    }
    return r;
}

double segment_dist(glm::dvec2 p, glm::dvec2 a, glm::dvec2 b) {
    glm::dvec2 ab = b - a;
    double len2 = glm::dot(ab, ab);
    double t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return glm::length(p - (a + ab * t));
}

// Room around a point of the countryside before anything a hill must leave alone: roads with
// the ground levelled beside them, districts and towns (a hill's foot may reach into the
// ground that blends out of them, which flattens it), water with its valley, the coast plain
// and the named points.
double hill_room(const CityPlan& plan, glm::dvec2 p) {
    double room = coast_dist(plan.seed, p.x, p.y) - 620.0;
    for (const Road& r : plan.roads)
        for (size_t s = 0; s + 1 < r.pts.size(); ++s)
            room = std::min(room, segment_dist(p, r.pts[s], r.pts[s + 1]) - r.half_width - 70.0);
    room =
        std::min({room, plan.downtown.dist(p.x, p.y) - 150.0, plan.airport.dist(p.x, p.y) - 150.0});
    for (const Town& t : plan.towns)
        room = std::min(room, glm::length(p - glm::dvec2(t.centre.x, t.centre.z)) - t.radius - 200);
    for (const Lake& l : plan.lakes) {
        if (l.course.empty()) {
            room = std::min(room,
                            glm::length(p - l.centre) - 1.3 * std::max(l.radii.x, l.radii.y) - 260);
            continue;
        }
        for (size_t i = 0; i + 1 < l.course.size(); ++i)
            room = std::min(
                room, segment_dist(p, l.course[i], l.course[i + 1]) - 1.3 * l.half_width - 300.0);
    }
    for (const NamedPoint& n : plan.points)
        room = std::min(room, glm::length(p - glm::dvec2(n.pos.x, n.pos.z)) - 80.0);
    return room;
}

// Morros: candidate sites on a jittered grid, the ones nearest the city first (so that its
// skyline has them), each as big as its room allows, a few overlapping into ridges.
void place_hills(CityPlan& plan) {
    Rng rng(plan.seed * 4099 + 13);
    struct Site {
        glm::dvec2 p;
        double room, order;
    };
    std::vector<Site> sites;
    const double CELL = 260.0;
    const glm::dvec2 city{200.0, 1000.0};
    for (double z = WORLD_Z0; z < WORLD_Z1; z += CELL)
        for (double x = WORLD_X0; x < WORLD_X1; x += CELL) {
            glm::dvec2 p{x + rng.range(0, CELL), z + rng.range(0, CELL)};
            double jitter = rng.range(0, 1800.0);
            double room = hill_room(plan, p);
            if (room < 230.0) continue;
            sites.push_back({p, room, glm::length(p - city) + jitter});
        }
    std::sort(sites.begin(), sites.end(),
              [](const Site& a, const Site& b) { return a.order < b.order; });
    for (const Site& s : sites) {
        if (plan.hills.size() >= 40) break;
        double top = hills_rise(plan.hills, plan.seed, s.p.x, s.p.y);  // raised already
        bool crowded = false;
        for (const Hill& h : plan.hills) {
            crowded =
                crowded || glm::length(s.p - h.centre) < 0.55 * std::max(h.radii.x, h.radii.y);
        }
        if (crowded || top > 60.0) continue;
        Hill h;
        h.centre = s.p;
        double foot = std::min(700.0, s.room / 1.15);
        double stretch = rng.range(1.0, 1.9);
        h.radii = {foot, foot / stretch};
        h.angle = rng.range(0, M_PI);
        h.height = std::clamp(foot / 2.8 * rng.range(0.75, 1.0), 40.0, 135.0);
        plan.hills.push_back(h);
    }
}

}  // namespace

double Hill::rise(double x, double z, uint64_t seed) const {
    double dx = x - centre.x, dz = z - centre.y, rr = reach();
    if (std::abs(dx) > rr || std::abs(dz) > rr) return 0;
    double c = std::cos(angle), s = std::sin(angle);
    double u = (c * dx + s * dz) / radii.x, v = (-s * dx + c * dz) / radii.y;
    double r2 = u * u + v * v;
    if (r2 > 1.35) return 0;
    // A foot that wanders with the direction, and shoulders and gullies on the slopes.
    double a = std::atan2(v, u);
    uint64_t k = seed * 977 + uint64_t(std::llround(centre.x * 7 + centre.y * 13));
    double wob = 1.0 + 0.13 * value_noise(k, std::cos(a) * 1.6 + 5, std::sin(a) * 1.6 + 5);
    double r = std::sqrt(r2) / wob;
    if (r >= 1.0) return 0;
    double q = 1.0 - r * r;
    double bumps = 1.0 + 0.22 * fbm(k + 3, x, z, 420.0, 2);
    return height * q * q * bumps;
}

double hills_rise(const std::vector<Hill>& hills, uint64_t seed, double x, double z,
                  const std::vector<int>* near) {
    // The highest hill, and a part of the others: overlapping hills join into a ridge with
    // saddles rather than piling up.
    double top = 0, sum = 0;
    const size_t n = near ? near->size() : hills.size();
    for (size_t i = 0; i < n; ++i) {
        double r = hills[near ? size_t((*near)[i]) : i].rise(x, z, seed);
        top = std::max(top, r);
        sum += r;
    }
    return top + 0.3 * (sum - top);
}

double Lake::shore_dist(double x, double z, uint64_t seed) const {
    if (!course.empty()) {
        // The course runs west to east in even steps, so only nearby segments can be closest.
        double best = 1e18;
        double step = course.size() > 1 ? std::max(1.0, course[1].x - course[0].x) : 1.0;
        long mid = long(std::floor((x - course[0].x) / step));
        long reach = long((half_width * 1.3 + 200.0) / step) + 1;
        size_t i0 = size_t(std::clamp(mid - reach, 0L, long(course.size()) - 1));
        size_t i1 = size_t(std::clamp(mid + reach, 0L, long(course.size()) - 1));
        for (size_t i = i0; i < i1; ++i) {
            glm::dvec2 a = course[i], ab = course[i + 1] - a, p{x, z};
            double t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0, 1.0);
            best = std::min(best, glm::length(p - (a + ab * t)));
        }
        double w = half_width * (1.0 + 0.25 * value_noise(seed + 601, x / 260.0, 0.5));
        return best - w;
    }
    glm::dvec2 d{(x - centre.x) / radii.x, (z - centre.y) / radii.y};
    double r = glm::length(d);
    double a = std::atan2(d.y, d.x);
    // Shore noise periodic in the angle, so the outline closes.
    double wob = 0.16 * value_noise(seed + 607, std::cos(a) * 2.2 + 9, std::sin(a) * 2.2 + 9) +
                 0.07 * value_noise(seed + 613, std::cos(a) * 6 + 3, std::sin(a) * 6 + 3);
    return (r - (1.0 + wob)) * std::min(radii.x, radii.y);
}

double coast_dist(uint64_t seed, double x, double z) {
    const uint64_t s = seed * 31 + 5;
    double wob = 520.0 * fbm(s, x, z, 3200.0, 2) + 160.0 * fbm(s + 9, x, z, 700.0, 2);
    double dx = std::min(x - (-5400.0), 5400.0 - x);
    double dz = std::min(z - (-7300.0), 3700.0 - z);
    return std::min(dx, dz) + wob;
}

double Rect::dist(double x, double z) const {
    double dx = std::max({x0 - x, 0.0, x - x1});
    double dz = std::max({z0 - z, 0.0, z - z1});
    return std::sqrt(dx * dx + dz * dz);
}

glm::dvec2 point_along(const Road& road, double along) {
    for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
        double len = glm::length(road.pts[s + 1] - road.pts[s]);
        if (along <= len || s + 2 == road.pts.size())
            return road.pts[s] +
                   (road.pts[s + 1] - road.pts[s]) * std::clamp(along / len, 0.0, 1.0);
        along -= len;
    }
    return road.pts.empty() ? glm::dvec2(0) : road.pts.front();
}

int tile_x(double x) {
    return int(std::floor((x - GRID_ORIGIN) / TILE));
}
int tile_y(double z) {
    return int(std::floor((-z - GRID_ORIGIN) / TILE));
}
std::string tile_key(int tx, int ty) {
    return fmt::format("{}_{}", tx, ty);
}
Rect tile_rect(int tx, int ty) {
    double x0 = tx * TILE + GRID_ORIGIN;
    double z1 = -(ty * TILE + GRID_ORIGIN);
    return {x0, z1 - TILE, x0 + TILE, z1};
}

CityPlan make_plan(uint64_t seed, const std::string& economy_path, const std::string& places_path) {
    CityPlan plan;
    plan.seed = seed;
    // Fixed points of the game: spawn places, parked-car spots, the filling station.
    struct Fixed {
        double x, y, z;
        const char* kind;
        const char* label;
    };
    static const Fixed FIXED[] = {
        {178.5, 29.7, 982.1, "spawn", "Praça Central"},
        {-1037.0, 14.0, 2737.0, "spawn", "Aeroporto"},
        {1961.0, 32.3, -3740.0, "spawn", "Dunmar"},
        {-150.0, 31.5, -6390.0, "spawn", "Brevik"},
        {256, 34, 744, "car_spot", ""},
        {262, 34, 744, "car_spot", ""},
        {244, 34, 758, "car_spot", ""},
        {128, 28, 1098, "car_spot", ""},
        {140, 28, 1112, "car_spot", ""},
        {205, 28.5, 1045, "car_spot", ""},
        {133, 28, 1104, "fuel", "Posto de Gasolina"},
    };
    for (const Fixed& f : FIXED)
        plan.points.push_back({{f.x, f.y, f.z}, f.kind, f.label});
    if (auto eco = load(economy_path)) add_economy(plan, *eco);
    if (auto places = load(places_path)) add_places(plan, *places);

    plan.towns = {{"Dunmar", {1961.0, 32.3, -3740.0}, 420.0},
                  {"Brevik", {-150.0, 31.5, -6390.0}, 380.0}};

    // Downtown grid, then the suburbs' coarser grid around it, then the towns.
    grid_roads(plan, DT_X0, DT_Z0, DT_STEP, DT_LINES, DT_LINES, DT_ROAD_HALF, RoadKind::downtown);
    for (int i = 0; i < 7; ++i) {  // suburb avenues east and west of downtown
        double z = 160.0 + 240.0 * i;
        plan.roads.push_back({{{-1640, z}, {-400, z}}, 5.0, RoadKind::street, {}});
        plan.roads.push_back({{{800, z}, {2000, z}}, 5.0, RoadKind::street, {}});
    }
    for (int i = 0; i < 6; ++i) {
        double xw = -1640.0 + 240.0 * i, xe = 1040.0 + 240.0 * i;
        plan.roads.push_back({{{xw, 160}, {xw, 1600}}, 5.0, RoadKind::street, {}});
        plan.roads.push_back({{{xe, 160}, {xe, 1600}}, 5.0, RoadKind::street, {}});
    }
    for (int i = 0; i < 6; ++i) {  // southern suburb between downtown and the airport
        double z = 1840.0 + 120.0 * i;
        if (z > 2350) break;
        plan.roads.push_back({{{-400, z}, {800, z}}, 5.0, RoadKind::street, {}});
    }
    for (int i = 0; i < 6; ++i) {
        double x = -400.0 + 240.0 * i;
        plan.roads.push_back({{{x, 1600}, {x, 2320}}, 5.0, RoadKind::street, {}});
    }
    for (const Town& t : plan.towns)
        grid_roads(plan, t.centre.x - 220, t.centre.z - 220, 110, 5, 5, 6.0, RoadKind::street);

    // Highways linking downtown with the airport and the two towns, and a country loop.
    plan.roads.push_back(highway(plan, {{-400, 1600}, {-550, 2100}, {-700, 2450}, {-700, 2700}},
                                 8.0, RoadKind::highway));
    plan.roads.push_back(
        highway(plan, {{-1900, 2700}, {-200, 2700}}, 7.0, RoadKind::highway));  // airport front
    plan.roads.push_back(highway(
        plan,
        {{800, 400}, {1200, -400}, {1500, -1500}, {1750, -2600}, {1961, -3300}, {1961, -3520}}, 8.0,
        RoadKind::highway));
    plan.roads.push_back(highway(
        plan,
        {{-400, 400}, {-500, -800}, {-900, -2400}, {-700, -4200}, {-350, -5500}, {-150, -6170}},
        8.0, RoadKind::highway));
    plan.roads.push_back(
        highway(plan, {{1741, -3740}, {900, -4300}, {300, -5200}, {-150, -5900}, {-150, -6170}},
                6.0, RoadKind::country));
    plan.roads.push_back(
        highway(plan, {{2181, -3740}, {3300, -2900}, {3900, -1200}, {3200, 600}, {2000, 1120}}, 6.0,
                RoadKind::country));
    plan.roads.push_back(
        highway(plan, {{-1640, 880}, {-2800, 400}, {-3400, -1200}, {-2300, -2600}, {-900, -2400}},
                6.0, RoadKind::country));

    // Water: a river meandering east to the sea, and two still lakes with natural shores.
    Lake river;
    river.name = "rio";
    river.h = 0.0;  // it runs into the sea at sea level
    river.half_width = 26.0;
    for (double x = 900.0; x <= 5700.0; x += 20.0)
        river.course.push_back({x, -900.0 - 150.0 * std::sin(x / 420.0) -
                                       55.0 * std::sin(x / 170.0 + 1.0) - 0.02 * (x - 900.0)});
    plan.lakes.push_back(river);
    Lake north;
    north.name = "lago norte";
    north.h = 26.0;
    north.centre = {-2330, -1430};
    north.radii = {300, 230};
    plan.lakes.push_back(north);
    Lake park;
    park.name = "lago do parque";
    park.h = 24.0;
    park.centre = {1320, 2020};
    park.radii = {130, 100};
    plan.lakes.push_back(park);

    // The seaside avenue on the beach south of the city, reached from the southern suburb's
    // last street in the west and from the eastern suburb in the east.
    Road orla = seaside_avenue(seed, 800.0, 2640.0);
    glm::dvec2 west = orla.pts.front(), east = orla.pts.back();
    plan.roads.push_back(highway(plan, {{800, 2320}, west}, 6.0, RoadKind::country));
    plan.roads.push_back(highway(plan, {east, {2520, 2700}, {2240, 1600}}, 6.0, RoadKind::country));
    plan.roads.push_back(std::move(orla));

    place_hills(plan);
    return plan;
}

}  // namespace vel::citygen
