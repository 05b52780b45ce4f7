/*
 * Drives MainLoop with chosen frame durations and checks how many physics steps run, how much time
 * process receives and in which order a frame's stages happen. Recorder nodes, an input layer and
 * the render hook write to one shared Log, so their order can be compared as a single list. Most
 * tests call iteration directly; the last two call run and end it with a quit. The time scale, the
 * quit request and Input outlive a test, so the fixture resets them first.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/app.h"

using namespace vel;

namespace {

struct Log {
    std::vector<std::string> lines;
    // Adds up the deltas of all process calls, so a test that wants one frame's share sets it to 0
    // first.
    double process_dt = 0;
    int physics_steps = 0;
    // Keeps the latest step only, since every step should have the same length.
    double physics_dt = 0;
};

class Recorder : public Node {
  public:
    Recorder(Log& log, std::string name = "rec") : Node(std::move(name)), log_(log) {}
    void process(double dt) override {
        log_.lines.push_back("process");
        log_.process_dt += dt;
    }
    void physics_process(double dt) override {
        log_.lines.push_back("physics");
        log_.physics_steps++;
        log_.physics_dt = dt;
    }
    // Returning true marks the event as handled, so a key is logged by one node only.
    bool unhandled_input(const InputEvent& ev) override {
        log_.lines.push_back("input " + std::to_string(ev.key));
        return true;
    }
    Log& log_;
};

class Layer : public InputLayer {
  public:
    explicit Layer(Log& log) : log_(log) {}
    int input_layer_index() const override { return 10; }
    bool layer_input(const InputEvent& ev) override {
        // Logs before deciding, so events the layer takes appear in the list too.
        log_.lines.push_back("layer " + std::to_string(ev.key));
        return ev.key == SDL_SCANCODE_TAB;  // takes Tab, lets the rest through
    }
    Log& log_;
};

InputEvent key(int k, bool down = true) {
    return InputEvent::key_event(k, down);
}

struct LoopTest : ::testing::Test {
    void SetUp() override {
        set_time_scale(1.0);
        clear_quit_request();
        Input::get().reset();
        tree.set_root(std::make_unique<Recorder>(log));
    }
    void TearDown() override { set_time_scale(1.0); }
    // Declared before tree, so the tree and its nodes, which hold a reference to the log, are
    // destroyed first.
    Log log;
    SceneTree tree;
};

}  // namespace

TEST_F(LoopTest, FixedStepsFollowRealTime) {
    MainLoop loop(tree);
    EXPECT_DOUBLE_EQ(loop.physics_step(), 1.0 / 60);
    int steps = 0;
    // Two frames of 1/120 s make one step of 1/60 s.
    for (int i = 0; i < 120; ++i)
        steps += loop.iteration(1.0 / 120);  // one second at 120 fps
    EXPECT_EQ(steps, 60);
    // Each frame owes two steps, but rounding in the sums may leave the last one just short, hence
    // the tolerance.
    for (int i = 0; i < 30; ++i)
        steps += loop.iteration(1.0 / 30);  // one second at 30 fps
    EXPECT_NEAR(steps, 120, 1);
    EXPECT_DOUBLE_EQ(log.physics_dt, 1.0 / 60);
    EXPECT_NEAR(log.process_dt, 2.0, 1e-9);
    // The fraction is the time left over for the next step, counted in steps, so a value of 1
    // would mean a step was missed.
    EXPECT_GE(loop.physics_fraction(), 0.0);
    EXPECT_LT(loop.physics_fraction(), 1.0);
}

TEST_F(LoopTest, TimeScaleSlowsProcessAndPhysicsAlike) {
    MainLoop loop(tree);
    set_time_scale(0.3);
    int steps = 0;
    for (int i = 0; i < 600; ++i)
        steps += loop.iteration(1.0 / 60);  // ten real seconds
    // Ten real seconds at 0.3 are 3 seconds of game time, or 180 steps.
    EXPECT_NEAR(log.process_dt, 3.0, 1e-9);
    EXPECT_NEAR(steps, 180, 1);
    EXPECT_DOUBLE_EQ(log.physics_dt, 1.0 / 60);  // the step is game time and does not shrink
    set_time_scale(0);
    EXPECT_EQ(loop.iteration(1.0), 0);
    // A negative scale is held at 0, so time cannot run backwards, while NaN falls back to normal
    // speed.
    set_time_scale(-2);
    EXPECT_EQ(time_scale(), 0);
    set_time_scale(std::nan(""));
    EXPECT_EQ(time_scale(), 1);
}

TEST_F(LoopTest, SlowFramesCatchUpBoundedAndDropTheRest) {
    LoopConfig cfg;
    cfg.max_physics_steps = 4;
    cfg.max_frame_delta = 0.5;
    MainLoop loop(tree, cfg);
    // 0.2 s owes 12 steps: only 4 run and the backlog is dropped, not carried over.
    EXPECT_EQ(loop.iteration(0.2), 4);
    EXPECT_LT(loop.physics_fraction(), 1.0);
    // A carried backlog of 12 - 4 = 8 steps would make this frame run 4 again.
    EXPECT_LE(loop.iteration(1.0 / 60), 2);
    // A stall of ten seconds counts as max_frame_delta for process.
    log.process_dt = 0;
    // Process gets the full 0.5 s although the four physics steps cover only 4/60 s: the two
    // limits work separately.
    EXPECT_EQ(loop.iteration(10.0), 4);
    EXPECT_DOUBLE_EQ(log.process_dt, 0.5);
    // Nonsense durations count as zero.
    log.process_dt = 0;
    EXPECT_EQ(loop.iteration(-1.0), 0);
    EXPECT_EQ(loop.iteration(std::nan("")), 0);
    EXPECT_EQ(log.process_dt, 0.0);
}

TEST_F(LoopTest, OneFrameRunsItsStagesInOrder) {
    MainLoop loop(tree);
    Layer layer(log);
    tree.add_input_layer(&layer);
    auto* doomed = tree.root()->emplace<Recorder>(log, "doomed");
    bool doomed_drawn = false;
    loop.render = [&](double) {
        log.lines.push_back("render");
        // Nodes queued for deletion during the frame are still there when it is drawn.
        doomed_drawn = doomed_drawn || tree.root()->find_child("doomed") != nullptr;
    };
    loop.push_event(key(SDL_SCANCODE_TAB));
    loop.push_event(key(SDL_SCANCODE_T));
    // The doomed node shares the log, so the single physics and process lines expected below also
    // show that a queued node stays in the tree but is no longer called.
    doomed->queue_free();
    loop.iteration(1.0 / 60);
    EXPECT_TRUE(doomed_drawn);
    EXPECT_EQ(tree.root()->find_child("doomed"), nullptr);
    const std::vector<std::string> want = {
        "layer " + std::to_string(SDL_SCANCODE_TAB),  // taken by the layer
        "layer " + std::to_string(SDL_SCANCODE_T),
        "input " + std::to_string(SDL_SCANCODE_T),  // then the game
        "physics",
        "process",
        "render"};
    EXPECT_EQ(log.lines, want);
    // The key state follows the events; the press edge lasts one frame.
    EXPECT_TRUE(Input::get().is_key_pressed(SDL_SCANCODE_T));
    EXPECT_TRUE(Input::get().is_key_just_pressed(SDL_SCANCODE_T));
    loop.iteration(1.0 / 60);
    EXPECT_TRUE(Input::get().is_key_pressed(SDL_SCANCODE_T));
    EXPECT_FALSE(Input::get().is_key_just_pressed(SDL_SCANCODE_T));
    // The tree outlives this local layer, so the layer has to be taken out first.
    tree.remove_input_layer(&layer);
}

TEST_F(LoopTest, QuitRequestEndsRun) {
    MainLoop loop(tree);
    int frames = 0;
    loop.event_source = [&](std::vector<InputEvent>& out) {
        // The request comes while the third frame gathers its events, and that frame is still
        // completed and counted.
        if (++frames == 3) request_quit();
        out.push_back(key(SDL_SCANCODE_A));
    };
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(loop.frames(), 3u);
    EXPECT_TRUE(quit_requested());
    clear_quit_request();
}

TEST_F(LoopTest, RunPollsSdlUntilItsQuitEvent) {
    // Both events are queued before the loop starts. No event_source is set, so run takes them
    // from SDL, both in the same frame.
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.scancode = SDL_SCANCODE_R;
    SDL_PushEvent(&down);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    MainLoop loop(tree);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(loop.frames(), 1u);  // the frame that saw the quit still ran to its end
    EXPECT_EQ(log.lines.front(), "input " + std::to_string(SDL_SCANCODE_R));
    EXPECT_TRUE(Input::get().is_key_pressed(SDL_SCANCODE_R));
    clear_quit_request();
    SDL_Quit();
}
