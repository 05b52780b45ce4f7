// Jobs on the test host with a real HUD, GPS and player: the run's marker, waypoint and status
// line, the end of a run, the arrival reports and their pace, the spot button and the work car.
#include "game/systems/jobs.h"

#include <gtest/gtest.h>

#include "engine/render/mesh.h"
#include "engine/render/render_nodes.h"
#include "game/core/profile.h"
#include "game/hud/gps.h"
#include "tests/game/systems/commerce_scene.h"
#include "tests/game/systems/health_scene.h"

namespace vel {
namespace {

using test::HealthScene;

// Entries are irregular on purpose: "anonimo" has no name, "semrota" has an empty route, and
// "entrega" appears twice, so a lookup that took the last match would show "Segunda entrada". The
// .5 in the race's timer shows that seconds are cut, not rounded up: 90.5 reads "90s".
const char* ECONOMY = R"({"jobs": [
  {"id": "entrega", "name": "Entregador", "start": [0, 0, 0],
   "route": [[10, 1, 0], [20, 2, 0], [30, 3, -40], [40, 4, 0], [50, 5, 0]]},
  {"id": "corrida", "name": "Corrida da Orla", "start": [0, 0, 5], "race": true, "timer": 90.5,
   "route": [[100, 7, 100], [200, 7, 100], [300, 7, 100]]},
  {"id": "anonimo", "start": [0, 0, 9], "route": [[5, 0, 5]]},
  {"id": "semrota", "name": "Sem rota", "start": [0, 0, 9], "route": []},
  {"id": "entrega", "name": "Segunda entrada", "route": [[1, 1, 1]]}
]})";

// The base scene is built before these members, so host already exists when jobs takes it.
struct JobScene : HealthScene {
    Jobs jobs{host};
    NetSession offline;  // counts the reports through its "no connection" notices
    int reports = 0;
    JobScene() {
        Game().eco = parse_json(ECONOMY);
        Game().account = Json::object();
        // With a session set, the host's net() hands out this one instead of the global Net(), so
        // arrival reports end up at the listener below.
        host.session = &offline;
        // The match is on the exact notice text; if that wording changes, reports stays at 0 and
        // the arrival tests fail although reporting still works.
        offline.notice.connect([this](uint8_t, const std::string& t) {
            if (t == "Sem conexao com o servidor.") ++reports;
        });
        jobs.setup();
    }
    // Game() is shared by the whole test process, so the economy is put back to empty for
    // whichever test runs next.
    ~JobScene() { Game().eco = Json::object(); }
    std::string status() const { return jobs.status()->text(); }
};

// The index wraps for the marker but not for the text: idx 7 on the five-point route gives point 7
// % 5 = 2, {30, 3, -40}, while the line reads 7 + 1 = "8/5". A race shows its timer in place of
// the earnings, and an idx or earned that is no number counts as 0.
TEST(Jobs, RunShowsMarkerWaypointAndStatus) {
    struct Case {
        const char* run;
        glm::vec3 point;
        const char* status;
    } cases[] = {
        {R"({"id": "entrega", "idx": 7, "earned": 350})",
         {30, 3, -40},
         "Entregador\nEntrega 8/5  •  ganho $350  •  /sairemprego"},
        {R"({"id": "entrega", "idx": 0})",
         {10, 1, 0},
         "Entregador\nEntrega 1/5  •  ganho $0  •  /sairemprego"},
        {R"({"id": "corrida", "idx": 1, "earned": 99})",
         {200, 7, 100},
         "Corrida da Orla\nCheckpoint 2/3  •  tempo 90s  •  /sairemprego"},
        {R"({"id": "anonimo", "idx": "x", "earned": "y"})",
         {5, 0, 5},
         "Emprego\nEntrega 1/1  •  ganho $0  •  /sairemprego"},
    };
    for (const Case& c : cases) {
        JobScene s;
        s.jobs.set_run(parse_json(c.run));
        EXPECT_TRUE(s.jobs.running());
        ASSERT_TRUE(s.jobs.marker()) << c.run;
        EXPECT_NEAR(glm::distance(s.jobs.marker()->global_position(), c.point), 0, 1e-4) << c.run;
        EXPECT_TRUE(s.jobs.status()->is_visible());
        EXPECT_EQ(s.status(), c.status);
        Gps& gps = *s.hud->gps();
        EXPECT_TRUE(gps.has_waypoint);
        // The map's second axis is the world's z negated: a point at z -40 becomes waypoint y 40.
        EXPECT_EQ(gps.waypoint, glm::vec2(c.point.x, -c.point.z)) << c.run;
    }
}

TEST(Jobs, MarkerIsATallOpenYellowRing) {
    JobScene s;
    s.jobs.set_run(parse_json(R"({"id": "entrega", "idx": 2})"));
    auto* ring = dynamic_cast<MeshInstance3D*>(s.jobs.marker()->child(0));
    ASSERT_TRUE(ring && ring->mesh);
    // The box is in the mesh's own space, so the vertices themselves have to span y 0 to 8; an
    // offset on a node would not show here.
    const AABB box = ring->mesh->aabb();
    EXPECT_NEAR(box.min.x, -3.0f, 0.01f);
    EXPECT_NEAR(box.max.x, 3.0f, 0.01f);
    EXPECT_NEAR(box.min.y, 0.0f, 1e-4f);  // standing on the point: its centre 4 m up
    EXPECT_NEAR(box.max.y, 8.0f, 1e-4f);
}

// Whether a run exists and whether it can be displayed are separate: an unknown id or an empty
// route still counts as running, so the player can leave the job, but shows nothing. An empty
// object, or JSON that is no object, means no run.
TEST(Jobs, EndingOrUnknownRunHidesTheDisplay) {
    struct Case {
        const char* run;
        bool running;  // for the spot buttons
    } cases[] = {
        {"{}", false},
        {R"({"id": "nenhum", "idx": 0})", true},
        {R"({"id": "semrota", "idx": 0})", true},
        {"[1, 2]", false},
        {"null", false},
    };
    for (const Case& c : cases) {
        JobScene s;
        s.jobs.set_run(parse_json(R"({"id": "entrega", "idx": 0})"));
        s.hud->gps()->set_waypoint({123, 456});  // the player's own waypoint goes too
        s.jobs.set_run(parse_json(c.run));
        EXPECT_EQ(s.jobs.running(), c.running) << c.run;
        EXPECT_EQ(s.jobs.marker(), nullptr) << c.run;
        EXPECT_FALSE(s.jobs.status()->is_visible()) << c.run;
        EXPECT_FALSE(s.hud->gps()->has_waypoint) << c.run;
        // The marker has to leave the world as well as the jobs' own pointer, and at once, without
        // waiting for a frame.
        EXPECT_EQ(s.host.world3d.child_count(), 0u) << c.run;
        EXPECT_EQ(s.jobs.spot_button("entrega")->text(),
                  c.running ? "Sair do emprego" : "Trabalhar: Entregador");
    }
}

// Route points count if they are exactly three numbers: of the four in the third case [1, 2, 3]
// alone survives, hence "1/1". An idx of 1e300 reads as 0, while -3 is kept in the text as -3 + 1
// = -2. The timer of 1e30 is capped at 1e15 before printing.
TEST(Jobs, MalformedEconomyOrRunShowsWhatItCan) {
    struct Case {
        const char* eco;
        const char* run;
        const char* status;  // empty: no job display
    } cases[] = {
        {R"({"jobs": "x"})", R"({"id": "a"})", ""},
        {R"({"jobs": [7, null, {"id": 3}]})", R"({"id": "a"})", ""},
        {R"({"jobs": [{"id": "a", "name": 5, "race": "yes", "timer": "long",
                       "route": [[1, 2], "p", [1, 2, 3], [4, 5, 6, 7]]}]})",
         R"({"id": "a", "idx": 1e300, "earned": 1e300})",
         "Emprego\nEntrega 1/1  •  ganho $0  •  /sairemprego"},
        {R"({"jobs": [{"id": "a", "name": "Taxi", "race": true, "timer": 1e30,
                       "route": [[1, 2, 3]]}]})",
         R"({"id": "a", "idx": -3})",
         "Taxi\nCheckpoint -2/1  •  tempo 1000000000000000s  •  /sairemprego"},
        {R"({"jobs": [{"id": "a", "route": [[1, 2, 3]]}]})", R"({"id": ["a"], "idx": 0})", ""},
    };
    for (const Case& c : cases) {
        JobScene s;
        // This replaces the list after setup() has run, so the case passes only if set_run() looks
        // the job up in the current economy.
        Game().eco = parse_json(c.eco);
        s.jobs.set_run(parse_json(c.run));
        EXPECT_EQ(s.jobs.status()->is_visible(), *c.status != 0) << c.eco;
        if (*c.status) {
            EXPECT_EQ(s.status(), c.status);
            EXPECT_NEAR(glm::distance(s.jobs.marker()->global_position(), glm::vec3(1, 2, 3)), 0,
                        1e-4);
        }
        s.jobs.checkpoint(1e12);  // whatever the clock, nothing breaks
        s.jobs.spot_button("a");
        s.jobs.marker_title("a");
    }
}

// The cases bracket two radii measured on the ground plane: a delivery reports at 8.5 m but not at
// 10, a race at 10 m but not at 12.5. Using one radius for both would fail one of the first two
// cases.
TEST(Jobs, ArrivalReportsByRadius) {
    struct Case {
        const char* run;
        glm::vec3 stand;
        int reports;
    } cases[] = {
        {R"({"id": "corrida", "idx": 0})", {110, 0, 100}, 1},     // 10 m from a race point
        {R"({"id": "entrega", "idx": 0})", {20, 0, 0}, 0},        // 10 m from a delivery point
        {R"({"id": "entrega", "idx": 0})", {10, 0, 8.5f}, 1},     // 8.5 m: inside
        {R"({"id": "entrega", "idx": 0})", {10, 500, 0}, 1},      // height plays no part
        {R"({"id": "corrida", "idx": 0})", {100, 0, 112.5f}, 0},  // 12.5 m from a race point
    };
    for (const Case& c : cases) {
        JobScene s;
        s.jobs.set_run(parse_json(c.run));
        s.player->teleport(c.stand);
        // The clock is in milliseconds. With a single call per scene, the pause between reports
        // plays no part in the count.
        s.jobs.checkpoint(100000);
        EXPECT_EQ(s.reports, c.reports) << c.run << " " << c.stand.x << "," << c.stand.z;
    }
}

TEST(Jobs, StayingInsideReportsEveryOneAndAHalfSeconds) {
    JobScene s;
    s.jobs.set_run(parse_json(R"({"id": "entrega", "idx": 1})"));
    s.player->teleport({20, 2, 3});
    std::vector<double> at;
    double now = 50000;
    // 240 frames at 60 per second cover just under 4 s: reports fall at the start and after about
    // 1.5 and 3 s, and a fourth, near 4.5 s, would come after the loop.
    for (int frame = 0; frame < 240; ++frame, now += 1000.0 / 60.0) {
        const int before = s.reports;
        s.jobs.checkpoint(now);
        if (s.reports > before) at.push_back(now);
    }
    ASSERT_EQ(at.size(), 3u);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GT(at[i] - at[i - 1], 1500);
    // No run, or a run without a marker: nothing is reported.
    s.jobs.set_run(Json::object());
    // Five seconds on, the pause has long run out, so silence here can come only from the missing
    // run.
    s.jobs.checkpoint(now + 5000);
    EXPECT_EQ(s.reports, 3);
}

TEST(Jobs, SpotButtonStartsOrLeaves) {
    JobScene s;
    struct Case {
        const char* id;
        const char* text;
    } cases[] = {
        {"entrega", "Trabalhar: Entregador"},  // the first entry of an id wins
        {"corrida", "Iniciar Corrida da Orla"},
        {"anonimo", "Trabalhar: Emprego"},
    };
    for (const Case& c : cases) {
        auto b = s.jobs.spot_button(c.id);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), c.text);
        EXPECT_GE(b->custom_minimum_size().x, 210);
        EXPECT_GE(b->custom_minimum_size().y, 54);
        b->pressed.emit();
        // Stops the test before back() is called on an empty list, which would be undefined
        // behaviour.
        ASSERT_FALSE(s.host.sent.empty());
        EXPECT_EQ(s.host.sent.back(), (Json{{"a", "job_start"}, {"job", c.id}}));
    }
    EXPECT_EQ(s.jobs.marker_title("anonimo"), "Emprego");
    EXPECT_EQ(s.jobs.marker_title("corrida"), "Corrida da Orla");
    // A button made before the job started keeps its label; the next one offers to leave.
    auto before = s.jobs.spot_button("entrega");
    // The run is for another job than the button asked for next: any running job turns every
    // spot's button into the leaving one.
    s.jobs.set_run(parse_json(R"({"id": "corrida", "idx": 0})"));
    EXPECT_EQ(before->text(), "Trabalhar: Entregador");
    auto leave = s.jobs.spot_button("entrega");
    EXPECT_EQ(leave->text(), "Sair do emprego");
    leave->pressed.emit();
    // The stop request names no job, unlike job_start.
    EXPECT_EQ(s.host.sent.back(), (Json{{"a", "job_stop"}}));
}

TEST(Jobs, WorkCarComesAndGoes) {
    test::CarScene cars;
    test::TestHost host;
    host.player_ = cars.person;
    host.driving_ = cars.driving;
    Jobs jobs(host);
    jobs.work_vehicle(true);
    // Must stop the test on failure, since the lookup below relies on the entry being there.
    ASSERT_EQ(cars.driving->owned.count(100), 1u);
    Vehicle* car = cars.driving->owned[100];
    EXPECT_LT(glm::distance(car->global_position(), cars.person->global_position()), 8.0f);
    // The player sits in the car when it is taken away, so removing it must also end the driving;
    // car is not touched after that.
    cars.driving->enter_car(car);
    jobs.work_vehicle(false);
    EXPECT_EQ(cars.driving->owned.count(100), 0u);
    EXPECT_FALSE(cars.driving->is_driving());
    // Without driving the effect does nothing.
    JobScene plain;
    plain.jobs.work_vehicle(true);
}

}  // namespace
}  // namespace vel
