#include "engine/physics/vehicle_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace vel {
namespace {

constexpr float DT = 1.0f / 60.0f;

// A small hatchback: 1000 kg, low centre of mass, a box above the wheels, front-wheel drive,
// suspension rest 0.2 m, wheels 0.34 m; it rests with its origin about 0.71 m up.
struct Car {
    BodyId body;
    std::unique_ptr<VehicleBody> vehicle;
};

Car make_car(PhysicsWorld& w, glm::vec3 at) {
    RigidBodyDesc d;
    d.shape = CollisionShape::box({0.74f, 0.5f, 1.82f});
    d.shape_offset = {0, 0.25f, 0};
    d.mass = 1000;
    d.center_of_mass = {0, -0.42f, 0.05f};
    d.continuous = true;
    d.angular_damping = 1.2f;
    d.transform = Transform3D(at);
    Car car;
    car.body = w.add_rigid_body(d);
    std::vector<WheelSettings> wheels;
    for (glm::vec3 p : {glm::vec3(-0.7f, -0.2f, -1.25f), glm::vec3(0.7f, -0.2f, -1.25f),
                        glm::vec3(-0.7f, -0.2f, 1.25f), glm::vec3(0.7f, -0.2f, 1.25f)}) {
        WheelSettings ws;
        ws.position = p;
        bool front = p.z < 0;
        ws.friction_slip = front ? 4.2f : 3.8f;
        ws.steers = ws.driven = front;
        wheels.push_back(ws);
    }
    car.vehicle = std::make_unique<VehicleBody>(w, car.body, wheels);
    return car;
}

TEST(VehicleBody, SettlesOnFourWheelsAndDrivesForward) {
    PhysicsWorld w;
    w.set_gravity({0, -9.8f, 0});
    test::Soup s;
    test::add_floor(s, 400);
    test::add_static(w, s);
    Car car = make_car(w, {0, 0.86f, 0});
    ASSERT_TRUE(car.vehicle->valid());
    ASSERT_EQ(car.vehicle->wheel_count(), 4u);

    for (int i = 0; i < 180; ++i)
        w.step(DT);
    Transform3D t = w.body_transform(car.body);
    EXPECT_NEAR(t.origin.y, 0.71f, 0.1f);
    EXPECT_GT(t.basis[1].y, 0.995f);  // level
    // (The velocity read between steps holds the suspension's push against the next step's
    // gravity, 9.8 / 60 m/s upwards; the position is what stands still.)
    glm::vec3 v0 = w.linear_velocity(car.body);
    EXPECT_LT(glm::length(glm::vec2(v0.x, v0.z)), 0.05f);
    w.step(DT);
    EXPECT_NEAR(w.body_transform(car.body).origin.y, t.origin.y, 1e-3f);
    for (size_t i = 0; i < 4; ++i) {
        WheelState ws = car.vehicle->wheel(i);
        EXPECT_TRUE(ws.in_contact) << i;
        EXPECT_NEAR(ws.contact_point.y, 0.0f, 0.01f) << i;
        EXPECT_NEAR(ws.grip, 1.0f, 1e-3f) << i;
        EXPECT_NEAR(ws.transform.origin.y, 0.34f, 0.03f) << i;  // wheel centre one radius up
    }

    // Full drive force for three seconds: forward is -z, and it keeps a straight line.
    car.vehicle->set_engine_force(5200);
    for (int i = 0; i < 180; ++i)
        w.step(DT);
    float v = car.vehicle->forward_speed();
    EXPECT_GT(v, 8.0f);
    EXPECT_LT(w.body_transform(car.body).origin.z, -10.0f);
    EXPECT_NEAR(w.body_transform(car.body).origin.x, 0.0f, 0.3f);
    EXPECT_GT(car.vehicle->wheel(0).rotation, 10.0f);  // rolling forward

    // Steering left (positive) turns the heading toward -x.
    car.vehicle->set_steering(0.3f);
    float x0 = w.body_transform(car.body).origin.x;
    for (int i = 0; i < 60; ++i)
        w.step(DT);
    EXPECT_LT(w.body_transform(car.body).origin.x, x0 - 1.0f);
    EXPECT_FLOAT_EQ(car.vehicle->wheel(0).steering, 0.3f);
    EXPECT_FLOAT_EQ(car.vehicle->wheel(2).steering, 0.0f);

    // Brakes bring it to a stop.
    car.vehicle->set_steering(0);
    car.vehicle->set_engine_force(0);
    car.vehicle->set_brake(40);
    for (int i = 0; i < 240; ++i)
        w.step(DT);
    EXPECT_LT(std::abs(car.vehicle->forward_speed()), 0.3f);

    // Slippery front tyres under full drive force: the wheels spin and report lost grip.
    car.vehicle->set_brake(0);
    car.vehicle->set_wheel_friction_slip(0, 0.3f);
    car.vehicle->set_wheel_friction_slip(1, 0.3f);
    car.vehicle->set_engine_force(5200);
    w.step(DT);
    w.step(DT);
    EXPECT_LT(car.vehicle->wheel(0).grip, 0.5f);
    EXPECT_LT(car.vehicle->min_grip(), 0.5f);
    EXPECT_NEAR(car.vehicle->wheel(2).grip, 1.0f, 1e-3f);  // the undriven rear rolls freely
    car.vehicle->set_engine_force(0);

    // Frozen, the car holds still and the vehicle stays sane; thawed, it rests on its wheels.
    w.set_body_transform(car.body, Transform3D(glm::vec3(0, 3, 0)));
    w.set_frozen(car.body, true);
    for (int i = 0; i < 30; ++i)
        w.step(DT);
    EXPECT_NEAR(w.body_transform(car.body).origin.y, 3.0f, 1e-4f);
    w.set_frozen(car.body, false);
    for (int i = 0; i < 240; ++i)
        w.step(DT);
    EXPECT_NEAR(w.body_transform(car.body).origin.y, 0.71f, 0.1f);
    EXPECT_TRUE(std::isfinite(car.vehicle->forward_speed()));
}

TEST(VehicleBody, WheelRaysIgnoreTheChassisAndOtherLayers) {
    PhysicsWorld w;
    w.set_gravity({0, -9.8f, 0});
    test::Soup ground, plate;
    test::add_floor(ground, 50);
    test::add_static(w, ground);
    test::add_box(plate, {-3, 0, -3}, {3, 0.3f, 3});
    test::add_static(w, plate, LAYER_OTHER);  // not on the car's mask: the wheels pass through
    Car car = make_car(w, {0, 0.86f, 0});
    for (int i = 0; i < 120; ++i)
        w.step(DT);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(car.vehicle->wheel(i).contact_point.y, 0.0f, 0.01f);
    // A chassis that is not a dynamic body gives an invalid vehicle that ignores every call.
    VehicleBody bad(w, BodyId{}, std::vector<WheelSettings>(4));
    EXPECT_FALSE(bad.valid());
    bad.set_engine_force(100);
    EXPECT_FALSE(bad.wheel(0).in_contact);
}

}  // namespace
}  // namespace vel
