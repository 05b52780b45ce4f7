// The snapshot builder against a plain scan of every source, over layouts that stress its grid
// (crowds, sparse players, cell edges, receivers outside the crowd), and the newcomers' roster.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "server/snapshot.h"
#include "test_support.h"

namespace vel::test {
namespace {

using namespace vel::proto;

// Squared distances of the max nearest within range, by a scan of all sources.
std::vector<float> brute(const std::vector<SnapSource>& src, uint16_t self, float x, float z,
                         float range, int max) {
    std::vector<float> d;
    for (const auto& s : src) {
        float ex = s.x - x, ez = s.z - z, d2 = ex * ex + ez * ez;
        if (s.id != self && d2 <= range * range) d.push_back(d2);
    }
    std::sort(d.begin(), d.end());
    if (d.size() > size_t(max)) d.resize(size_t(max));
    return d;
}

TEST(SnapshotBuilder, PicksTheNearestWithinRange) {
    struct Case {
        const char* what;
        int count;
        float spread;   // side of the square the sources are scattered over
        float cx, cz;   // its centre
        bool on_edges;  // positions on whole multiples of 75 m (cell edges)
    };
    const Case cases[] = {
        {"a town of walkers", 1500, 1500, 180, 980, false},
        {"a crowd in one square", 400, 30, -50, 20, false},
        {"a few far apart", 12, 4000, 0, 0, false},
        {"on cell edges", 600, 900, 0, 0, true},
        {"around the origin, negative too", 800, 1200, 0, 0, false},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> u(-c.spread / 2, c.spread / 2);
        std::vector<SnapSource> src;
        for (int i = 0; i < c.count; ++i) {
            float x = c.cx + u(rng), z = c.cz + u(rng);
            if (c.on_edges) {
                x = std::round(x / 75) * 75;
                z = std::round(z / 150) * 75;
            }
            PlayerState st{x, 30, z, uint16_t(i * 7), uint8_t(i % 7), uint8_t(i % 5)};
            src.push_back({uint16_t(i + 1), st, x, z});
        }
        SnapshotBuilder b(src, 300.0f);
        SnapshotBuilder::Scratch scratch;
        // Receivers: every tenth source, and points beside and beyond the crowd.
        std::vector<std::pair<uint16_t, std::pair<float, float>>> at;
        for (size_t i = 0; i < src.size(); i += 10)
            at.push_back({src[i].id, {src[i].x, src[i].z}});
        at.push_back({0, {c.cx + c.spread / 2 + 290, c.cz}});
        at.push_back({0, {c.cx - c.spread / 2 - 150, c.cz - c.spread / 2 - 150}});
        at.push_back({0, {c.cx + 5000, c.cz}});
        for (int max : {64, 5}) {
            for (auto& [self, pos] : at) {
                Packet pk;
                std::vector<uint32_t> chosen;
                b.snapshot(321, self, pos.first, pos.second, max, pk, chosen, scratch);
                auto want = brute(src, self, pos.first, pos.second, 300.0f, max);
                auto snap = read_snap(pk);
                ASSERT_TRUE(snap) << c.what;
                EXPECT_EQ(pk.size(), SNAP_HEADER + want.size() * SNAP_ENTRY) << c.what;
                EXPECT_EQ(snap->online, 321);
                ASSERT_EQ(snap->entries.size(), want.size())
                    << c.what << " at " << pos.first << ", " << pos.second;
                std::vector<float> got;
                for (size_t k = 0; k < chosen.size(); ++k) {
                    const SnapSource& s = src[chosen[k]];
                    const SnapEntry& e = snap->entries[k];
                    EXPECT_NE(e.id, self);
                    EXPECT_EQ(e.id, s.id);
                    EXPECT_EQ(e.state.x, s.state.x);
                    EXPECT_EQ(e.state.z, s.state.z);
                    EXPECT_EQ(e.state.yaw, s.state.yaw);
                    EXPECT_EQ(e.state.anim, s.state.anim);
                    EXPECT_EQ(e.state.weapon, s.state.weapon);
                    float ex = s.x - pos.first, ez = s.z - pos.second;
                    got.push_back(ex * ex + ez * ez);
                }
                std::sort(got.begin(), got.end());
                for (size_t k = 0; k < got.size(); ++k)
                    EXPECT_NEAR(got[k], want[k], 1e-3f * std::max(1.0f, want[k])) << c.what;
            }
        }
    }
    // Listing an earlier pick again: those still there and within range, never self, at
    // their current states.
    {
        std::vector<SnapSource> src;
        for (int i = 0; i < 6; ++i) {
            float x = float(i) * 100;  // 0, 100 ... 500 m from the receiver at the origin
            src.push_back({uint16_t(i + 1), {x, 30, 0, uint16_t(i), 2, 1}, x, 0});
        }
        SnapshotBuilder b(src, 300.0f);
        Packet pk;
        std::vector<uint32_t> chosen;
        const uint16_t ids[] = {1, 2, 6, 4, 999, 3};  // self, near, far, at range, gone, near
        b.again(6, 1, 0, 0, ids, pk, chosen);
        auto snap = read_snap(pk);
        ASSERT_TRUE(snap);
        std::vector<uint16_t> got;
        for (const auto& e : snap->entries)
            got.push_back(e.id);
        EXPECT_EQ(got, (std::vector<uint16_t>{2, 4, 3}));
        EXPECT_EQ(snap->entries[1].state.x, 300.0f);
    }
    // No sources at all: an empty snapshot, 5 bytes.
    std::vector<SnapSource> none;
    SnapshotBuilder empty(none, 300.0f);
    Packet pk;
    std::vector<uint32_t> chosen;
    SnapshotBuilder::Scratch scratch;
    empty.snapshot(1, 1, 0, 0, 64, pk, chosen, scratch);
    EXPECT_EQ(pk.size(), 5u);
}

TEST(ServerCore, NewcomersOfATickShareOneRosterInDatagramSizedParts) {
    CoreRig rig;
    std::vector<PeerId> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(rig.join(std::string("Antes_") + char('A' + i) + "aaaa"));
    rig.advance(0.2);
    size_t m = rig.mark();
    // Forty arrivals in one tick, with the longest names there are.
    std::vector<PeerId> crowd;
    for (int i = 0; i < 40; ++i) {
        std::string first = std::string(1, char('A' + i % 26)) + std::string(15, 'a');
        std::string last = std::string(1, char('A' + i / 26)) + std::string(15, 'b');
        crowd.push_back(rig.join(first + "_" + last));
        ASSERT_TRUE(rig.player(crowd.back())) << i;
    }
    rig.advance(0.1);
    std::set<uint16_t> everyone;
    for (PeerId p : before)
        everyone.insert(rig.player(p)->id);
    for (PeerId p : crowd)
        everyone.insert(rig.player(p)->id);
    for (PeerId p : crowd) {
        std::set<uint16_t> heard;
        auto joins = rig.of(p, S_JOIN, m);
        EXPECT_GT(joins.size(), 1u);  // 43 names of 33 letters do not fit one datagram
        for (auto msg : joins) {
            EXPECT_LE(msg.size(), 1200u);
            auto list = read_join(msg);
            ASSERT_TRUE(list);
            for (auto& [id, name] : *list)
                EXPECT_TRUE(heard.insert(id).second) << "listed twice: " << name;
        }
        EXPECT_EQ(heard, everyone);
    }
    // Those already in hear of the forty in one message.
    for (PeerId p : before) {
        auto joins = rig.of(p, S_JOIN, m);
        ASSERT_EQ(joins.size(), 1u);
        EXPECT_EQ(read_join(joins[0])->size(), 40u);
    }
    // A later tick without arrivals sends no list.
    m = rig.mark();
    rig.advance(0.5);
    EXPECT_TRUE(rig.of(before[0], S_JOIN, m).empty());
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

TEST(ServerCore, SnapshotAfterATeleportListsThePlayersThere) {
    // Receivers pick their nearest afresh every other tick; one moved away by the server sees
    // the players at its new place in the very next snapshot, whichever tick it is.
    CoreRig rig;
    std::vector<PeerId> home, away, movers;
    for (int i = 0; i < 4; ++i) {
        home.push_back(rig.join(std::string("Casa_") + char('A' + i) + "aaa"));
        rig.state(home.back(), 5.0 * i, 30, 5);
        away.push_back(rig.join(std::string("Longe_") + char('A' + i) + "aaa"));
        rig.state(away.back(), 5.0 * i, 30, 5);
        rig.walk(away.back(), 1000 + 5.0 * i, 5);  // a session starts near the spawn
    }
    for (int i = 0; i < 2; ++i) {  // two receivers, so both kinds of tick are met
        movers.push_back(rig.join(std::string("Viaja_") + char('A' + i) + "aaa"));
        rig.state(movers.back(), 1, 30, 1);
    }
    rig.advance(0.5);
    auto last_ids = [&](PeerId p, size_t from) {
        std::set<uint16_t> ids;
        auto snaps = rig.of(p, S_SNAP, from);
        if (snaps.empty()) return ids;
        auto snap = read_snap(snaps.back());
        if (snap)
            for (const auto& e : snap->entries)
                ids.insert(e.id);
        return ids;
    };
    std::set<uint16_t> home_ids, away_ids;
    for (PeerId p : home)
        home_ids.insert(rig.player(p)->id);
    for (PeerId p : away)
        away_ids.insert(rig.player(p)->id);
    for (PeerId p : movers) {
        auto seen = last_ids(p, 0);
        for (uint16_t id : home_ids)
            EXPECT_TRUE(seen.count(id));
    }
    for (PeerId p : movers)
        rig.core->teleport(*rig.player(p), {1001, 30, 1});
    size_t m = rig.mark();
    rig.advance(0.1);
    for (PeerId p : movers) {
        auto seen = last_ids(p, m);
        for (uint16_t id : away_ids)
            EXPECT_TRUE(seen.count(id)) << "mover " << p;
        for (uint16_t id : home_ids)
            EXPECT_FALSE(seen.count(id)) << "mover " << p;
    }
}

}  // namespace
}  // namespace vel::test
