// Every look the customization screen can produce reaches the other players: each value of
// every row and swatch of every tab of every mode, for both genders, over the whole generated
// catalog, and the largest look the menus can build, pass the server's own look check as the
// session would send them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game/characters/appearance.h"
#include "game/custom/custom_catalog.h"
#include "game/net/protocol.h"
#include "server/look_check.h"
#include "tests/game/custom/custom_fixture.h"

namespace vel {
namespace {

const char* const MODES[] = {"create", "clothing", "acessorie", "barber", "tattoo", "police"};

// What the server makes of the look as the session sends it; "" when accepted.
std::string refusal(const Json& look) {
    std::string why;
    auto got = server::checked_look(proto::make_look(look), &why);
    return got ? "" : why.empty() ? "refused" : why;
}

CatalogState opened(const std::string& mode, const std::string& gender) {
    CatalogState s;
    s.mode = mode;
    s.gender = gender;
    s.opening = Appearance::default_for(gender);
    s.work = s.opening;
    return s;
}

TEST(CustomLooks, EveryRowOfEveryModeIsAccepted) {
    test::use_generated(false);
    size_t checked = 0;
    std::vector<std::string> refused;
    for (const char* g : {"male", "female"}) {
        for (const char* mode : MODES) {
            CatalogState s = opened(mode, g);
            CustomCatalog cat(s, {});
            if (std::string(mode) == "police") cat.enter_police_preview();
            auto tabs = cat._build_tabs();
            EXPECT_FALSE(tabs.empty()) << mode << " " << g;
            for (auto& tab : tabs) {
                for (auto& row : tab.rows) {
                    for (int v = row.none ? 0 : 1; v <= row.count; ++v) {
                        row.set(v);
                        ++checked;
                        const std::string why = refusal(s.work);
                        if (!why.empty())
                            refused.push_back(fmt::format("{} {} {} {}={}: {}", g, mode, tab.name,
                                                          row.label, v, why));
                    }
                }
                for (auto& sw : tab.swatches) {
                    for (int i = 0; i < int(sw.colors.size()); ++i) {
                        sw.set(i);
                        ++checked;
                        if (!refusal(s.work).empty())
                            refused.push_back(fmt::format("{} {} {} {}", g, mode, sw.label, i));
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 300u);
    EXPECT_TRUE(refused.empty()) << fmt::format("{}", fmt::join(refused, "\n"));
}

TEST(CustomLooks, TheLargestLookIsAccepted) {
    // Every slot any menu fills, each with its longest value, every corporation's uniform
    // pieces, every tattoo area, and the purchase list of all of it.
    test::use_generated(false);
    for (const char* g : {"male", "female"}) {
        Json big = Appearance::default_for(g);
        Json owned = Json::array();
        for (const char* mode : MODES) {
            CatalogState s = opened(mode, g);
            s.work = big;
            CustomCatalog cat(s, {});
            if (std::string(mode) == "police") {
                // The longest corporation id is what "corp" can hold.
                for (const auto& c : cat._corps_for(g))
                    if (c.size() > s.corp.size()) s.corp = c;
                s.work["corp"] = s.corp;
                cat.dress_police_defaults();
            }
            auto tabs = cat._build_tabs();
            for (auto& tab : tabs) {
                for (auto& row : tab.rows) {
                    // The value whose look text is the longest.
                    int best = row.none ? 0 : 1;
                    size_t best_len = 0;
                    for (int v = row.none ? 0 : 1; v <= row.count; ++v) {
                        row.set(v);
                        size_t len = json_dump(s.work).size();
                        if (len >= best_len) best = v, best_len = len;
                    }
                    row.set(best);
                }
            }
            for (const auto& l : cat._cart_lines())
                owned.push_back(l.key + "|" + l.value);
            big = s.work;
        }
        big["owned"] = owned;
        big["created"] = true;
        EXPECT_EQ(refusal(big), "") << json_dump(big).size() << " bytes: " << json_dump(big);
        EXPECT_LT(Appearance::to_json(big).size(), server::LOOK_TEXT_MAX);
    }
}

}  // namespace
}  // namespace vel
