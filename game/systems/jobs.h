#pragma once
// Jobs run by the server: the job spot's button, the current route point shown as a tall
// yellow ring and a GPS waypoint, the status line at the bottom right, the arrival reports
// ("job_point", at most one every 1.5 s) and the work car. The client never decides progress.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/json.h"
#include "game/records/economy.h"

namespace vel {

class Button;
class Label;
class Node3D;
class PanelHost;

class Jobs {
  public:
    static constexpr double POINT_INTERVAL_MS = 1500;
    static constexpr double RACE_RADIUS = 12.0, DELIVERY_RADIUS = 9.0;
    // The work car's key among the owned cars, clear of the player's own (0, 1, ...).
    static constexpr int WORK_CAR = 100;

    explicit Jobs(PanelHost& host);

    // Creates the status text in the host's overlay (hidden).
    void setup();
    // The "job" effect: stores the run and shows (or ends) the job display.
    void set_run(const Json& run);
    // The "work_vehicle" effect.
    void work_vehicle(bool out);
    // Step 3 of the systems layer's frame: reports an arrival at the checkpoint. now_ms is a
    // monotonic clock in milliseconds.
    void checkpoint(double now_ms);

    // The job spot's button for a job id: start it, or leave the running one.
    std::unique_ptr<Button> spot_button(const std::string& job_id) const;
    // The spot marker's title of a job ("Emprego" when the job has no name).
    std::string marker_title(const std::string& job_id) const;

    bool running() const { return !run_.is_null() && !run_.empty(); }
    const Json& run() const { return run_; }
    Node3D* marker() const { return marker_; }
    Label* status() const { return status_; }

  private:
    void _place_status();

    PanelHost& host_;
    Json run_ = Json::object();
    Node3D* marker_ = nullptr;
    Label* status_ = nullptr;
    double last_point_ms_ = 0;
    bool sent_point_ = false;  // the first arrival is reported whatever the clock says
    Vec3d point_{};            // the current route point while the marker exists
    bool race_ = false;
};

}  // namespace vel
