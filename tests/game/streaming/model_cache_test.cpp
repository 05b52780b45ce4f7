#include "game/streaming/model_cache.h"

#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "engine/image/png_write.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "tests/game/streaming/city_fixture.h"

using namespace vel;
using namespace vel::streaming;
using vel::test::CityFixture;

namespace {

struct CacheTest : ::testing::Test {
    CityFixture city;
    ModelCache cache;

    void ready(int tex_max = 256, int lod_tex = 64) {
        city.write();
        WorldTables t = load_world_tables();
        cache.configure(t.materials, tex_max, lod_tex);
        ASSERT_TRUE(cache.create_resources(os::res_path("shaders/world.glsl")));
    }
    static bool has_define(const MaterialRef& m, const std::string& d) {
        const auto& defs = m->shader()->defines();
        return std::find(defs.begin(), defs.end(), d) != defs.end();
    }
    static const MaterialRef& surface_material(const ModelEntryRef& e, int i = 0) {
        return e->mesh->surface(i).material;
    }
};

TEST(ModelCacheRules, LimitedSize) {
    struct Case {
        int w, h, limit, ew, eh;
    } cases[] = {
        {1024, 512, 256, 256, 128}, {300, 1, 256, 256, 1}, {1, 300, 256, 1, 256},
        {256, 256, 256, 256, 256},  {64, 32, 32, 32, 16},  {100, 50, 64, 64, 32},
    };
    for (const Case& c : cases) {
        Size2 s = limited_size(c.w, c.h, c.limit);
        EXPECT_EQ(s.w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(s.h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(ModelCacheRules, SafeAssetNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"bld_16x12_2", true}, {"sub/wall", true},     {"a..b", true},
                 {"", false},           {"/etc/passwd", false}, {"../x", false},
                 {"a/../../x", false},  {"a/..", false},        {"a\\b", false}};
    for (const Case& c : cases)
        EXPECT_EQ(is_safe_asset_name(c.name), c.safe) << c.name;
}

TEST(ModelCacheRules, AlphaModeForLodUse) {
    struct Case {
        MaterialInfo info;
        int normal, lod;
    } cases[] =
        {
            {{0, 0.0f, {}}, 0, 0}, {{1, 0.0f, {}}, 1, 1}, {{2, 0.0f, {}}, 2, 1},
            {{2, 1.5f, {}}, 2, 0}, {{3, 0.0f, {}}, 3, 0}, {{2, 0.0f, 2}, 2, 2},
            {{1, 0.0f, 0}, 1, 1},  // an explicit 0 still falls back to alpha cut
        };
    for (const Case& c : cases) {
        EXPECT_EQ(alpha_mode_for(c.info, false), c.normal);
        EXPECT_EQ(alpha_mode_for(c.info, true), c.lod);
    }
}

TEST_F(CacheTest, SharedResources) {
    ready();
    EXPECT_EQ(cache.far_material()->render_priority, -100);
    EXPECT_TRUE(has_define(cache.far_material(), "LOD"));
    EXPECT_TRUE(has_define(cache.far_material(), "VCOLOR"));
    EXPECT_EQ(cache.grey_texture()->width(), 4);
    EXPECT_EQ(cache.grey_texture()->image().channels, 3);
    EXPECT_EQ(cache.grey_texture()->image().pixels[0], 140);
    EXPECT_EQ(cache.grey_texture()->filter(), TextureFilter::LinearMipmap);
    const char* alpha[] = {nullptr, "ALPHA_CUT", "ALPHA_BLEND", "WATER"};
    for (int v = 0; v < 8; ++v) {
        const auto& defs = cache.variant(v)->defines();
        std::vector<std::string> want;
        if (alpha[v % 4]) want.push_back(alpha[v % 4]);
        if (v >= 4) want.push_back("LOD");
        EXPECT_EQ(defs, want) << v;
        EXPECT_TRUE(cache.variant(v)->valid()) << cache.variant(v)->error();
    }
}

TEST_F(CacheTest, NormalAndLodMaterialsOfOneTexture) {
    city.materials["glass"] = {2, 0.0};
    city.texture("glass", 8, 8);
    city.flat("tower", 5.0f, "glass");
    city.flat("lod_tower", 5.0f, "glass");
    ready();
    ModelEntryRef normal = cache.obtain_model("tower");
    ModelEntryRef lod = cache.obtain_model("lod_tower");
    ASSERT_TRUE(normal && lod);
    EXPECT_EQ(normal->material_keys, std::vector<std::string>{"glass"});
    EXPECT_EQ(lod->material_keys, std::vector<std::string>{"lod:glass"});
    EXPECT_EQ(cache.material_count(), 2u);

    const MaterialRef& n = surface_material(normal);
    EXPECT_TRUE(has_define(n, "ALPHA_BLEND"));
    EXPECT_EQ(n->render_priority, 0);
    ASSERT_NE(n->param("alpha_scale"), nullptr);
    EXPECT_FLOAT_EQ(std::get<float>(*n->param("alpha_scale")), 0.55f);
    EXPECT_TRUE(n->blended());

    const MaterialRef& l = surface_material(lod);
    EXPECT_TRUE(has_define(l, "ALPHA_CUT"));
    EXPECT_TRUE(has_define(l, "LOD"));
    EXPECT_EQ(l->render_priority, -50);
    EXPECT_EQ(l->param("alpha_scale"), nullptr);
    ASSERT_NE(l->param("emit"), nullptr);
    EXPECT_FALSE(l->blended());
}

TEST_F(CacheTest, TextureNamesSizesAndFallbacks) {
    const std::string name16 = "abcdefghijklmnop";
    city.texture(name16, 300, 1);
    city.texture("big", 1024, 512);
    city.texture("tiny", 100, 50);
    world::ModelData m = CityFixture::flat_model(3.0f, name16);
    m.surfaces.push_back(CityFixture::flat_model(3.0f, "big").surfaces[0]);
    m.surfaces.push_back(CityFixture::flat_model(3.0f, "missing").surfaces[0]);
    m.surfaces.push_back(CityFixture::flat_model(3.0f, "").surfaces[0]);
    city.model("house", m);
    city.flat("lod_house", 3.0f, "tiny");
    ready(256, 32);

    ModelEntryRef e = cache.obtain_model("house");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->mesh->surface_count(), 4);
    EXPECT_EQ(e->material_keys, (std::vector<std::string>{name16, "big", "missing"}));
    auto tex = [&](const MaterialRef& mat) {
        return std::get<TextureRef>(*mat->param("albedo_tex"));
    };
    EXPECT_EQ(tex(surface_material(e, 0))->width(), 256);
    EXPECT_EQ(tex(surface_material(e, 0))->height(), 1);
    EXPECT_EQ(tex(surface_material(e, 1))->width(), 256);
    EXPECT_EQ(tex(surface_material(e, 1))->height(), 128);
    EXPECT_EQ(tex(surface_material(e, 1))->image().channels, 4);
    // A missing texture is grey, and cached like any other.
    EXPECT_EQ(tex(surface_material(e, 2)), cache.grey_texture());
    EXPECT_EQ(cache.material_users("missing"), 1);
    EXPECT_EQ(surface_material(e, 3), cache.plain_material());

    ModelEntryRef l = cache.obtain_model("lod_house");
    ASSERT_TRUE(l);
    EXPECT_EQ(tex(surface_material(l))->width(), 32);  // LOD texture limit
    EXPECT_EQ(tex(surface_material(l))->height(), 16);
    EXPECT_NE(cache.take_report().find("png="), std::string::npos);
    EXPECT_EQ(cache.take_report(), "");  // cleared by the first report
}

TEST_F(CacheTest, FarModelTakesOnlyTheFarMaterial) {
    city.texture("hills", 8, 8);
    world::ModelData m = CityFixture::flat_model(50.0f, "hills");
    m.surfaces.push_back(CityFixture::flat_model(50.0f, "").surfaces[0]);
    city.model("lod_far_hills", m);
    ready();
    ModelEntryRef e = cache.obtain_model("lod_far_hills");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->material_keys.empty());
    EXPECT_EQ(cache.material_count(), 0u);
    for (int i = 0; i < e->mesh->surface_count(); ++i)
        EXPECT_EQ(surface_material(e, i), cache.far_material());
}

TEST_F(CacheTest, BrokenAndEmptyModels) {
    city.texture("brick", 4, 4);
    const std::string good = world::write_model(CityFixture::flat_model(2.0f, "brick"));
    city.file("models/short.ktm", good.substr(0, 11));
    city.file("models/cut.ktm", good.substr(0, good.size() - 1));
    city.file("models/magic.ktm", "KTM2" + good.substr(4));
    // Every surface empty: no model, and the material users it took are given back.
    world::ModelData empty = CityFixture::flat_model(2.0f, "brick");
    empty.surfaces[0].indices.clear();
    city.model("empty", empty);
    // An index outside the vertices drops that surface only.
    world::ModelData bad = CityFixture::flat_model(2.0f, "brick");
    bad.surfaces.push_back(bad.surfaces[0]);
    bad.surfaces[0].indices = {0, 1, 7};
    city.model("bad", bad);
    // A reduced list pointing outside its surface is dropped; a good one is kept.
    city.flat("reduced", 2.0f, "brick");
    std::vector<world::LodTable> tables{{{0.5f, {0, 1, 9}}, {1.0f, {0, 1, 2}}}};
    city.file("models/reduced.lod", world::write_lod(tables));
    ready();

    // A name reaching outside its folder is never joined into a path.
    city.flat("a", 2.0f);
    EXPECT_EQ(cache.obtain_model("../models/a"), nullptr);
    for (const char* name : {"short", "cut", "magic", "absent", "empty"})
        EXPECT_EQ(cache.obtain_model(name), nullptr) << name;
    EXPECT_EQ(cache.material_count(), 0u);
    ModelEntryRef b = cache.obtain_model("bad");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mesh->surface_count(), 1);
    ModelEntryRef l = cache.obtain_model("reduced");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->mesh->surface(0).lods.size(), 1u);
}

TEST_F(CacheTest, ReferenceCountsEvictionAndPutBack) {
    city.texture("brick", 4, 4);
    city.flat("a", 2.0f, "brick");
    city.flat("b", 2.0f, "brick");
    ready();
    ModelEntryRef a = cache.obtain_model("a");
    ASSERT_TRUE(a && cache.obtain_model("b"));
    EXPECT_EQ(cache.material_users("brick"), 2);
    EXPECT_EQ(cache.obtain_model("a"), a);  // cached: same entry
    EXPECT_EQ(cache.material_users("brick"), 2);

    cache.retain_model("a", a);
    cache.retain_model("a", a);
    cache.release_model("a");
    EXPECT_EQ(cache.model_refs("a"), 1);
    const std::string names[] = {"a", "b"};
    cache.evict_idle(names);  // only b is idle
    EXPECT_EQ(cache.model_refs("a"), 1);
    EXPECT_FALSE(cache.is_cached("b"));
    EXPECT_EQ(cache.material_users("brick"), 1);
    cache.release_model("a");
    EXPECT_FALSE(cache.is_cached("a"));
    EXPECT_EQ(cache.material_count(), 0u);

    // Retaining an evicted entry puts it and its materials back.
    MaterialRef before = a->mesh->surface(0).material;
    cache.retain_model("a", a);
    EXPECT_EQ(cache.model_refs("a"), 1);
    EXPECT_EQ(cache.material_users("brick"), 1);
    ModelEntryRef b2 = cache.obtain_model("b");
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->mesh->surface(0).material, before);  // shared again
}

TEST_F(CacheTest, ConcurrentDecodesCacheOneEntry) {
    city.texture("brick", 16, 16);
    city.flat("a", 2.0f, "brick");
    ready();
    std::vector<ModelEntryRef> got(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = cache.obtain_model("a"); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(cache.model_count(), 1u);
    for (const auto& e : got)
        EXPECT_EQ(e, got[0]);
    EXPECT_EQ(cache.material_users("brick"), 1);
}

// Workers asking at once for a material nobody has made yet wait for the first one instead of
// decoding its texture again each.
TEST_F(CacheTest, ConcurrentMaterialsDecodeTheTextureOnce) {
    city.texture("brick", 1024, 1024);
    ready();
    cache.log_reads(true);
    std::vector<MaterialRef> got(8);
    std::latch start(int(got.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = cache.obtain_material("brick", false);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& m : got)
        EXPECT_EQ(m, got[0]);
    EXPECT_EQ(cache.material_users("brick"), int(got.size()));
    const std::vector<std::string> reads = cache.take_read_log();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "textures/brick.png"), 1);
}

// The decoded, shrunk texture with its levels is kept in the per-user cache and read back
// instead of the PNG while the PNG stays the same. A changed PNG, or a cache file that is cut
// short or damaged, sends it back to the PNG, and the file is written again. A PNG changed in
// the last seconds is not cached at all.
TEST_F(CacheTest, TextureCacheFollowsItsSource) {
    namespace fs = std::filesystem;
    ready(4);
    const std::string png = city.root + "textures/brick.png";
    auto write_brick = [&](uint8_t value, std::chrono::hours age) {
        write_png(Image{8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, value)}, png);
        fs::last_write_time(png, fs::file_time_type::clock::now() - age);
    };
    // A cache of its own per use, as each run of the game has; what it read and the pixels.
    struct Got {
        bool read_png = false;
        int width = 0;
        uint8_t value = 0;
        size_t levels = 0;
    };
    auto obtain = [&] {
        ModelCache c;
        c.configure({}, 4, 2);
        c.create_resources(os::res_path("shaders/world.glsl"));
        c.log_reads(true);
        const MaterialRef m = c.obtain_material("brick", false);
        const auto* v = m->param("albedo_tex");
        const TextureRef t = v ? std::get<TextureRef>(*v) : nullptr;
        const std::vector<std::string> reads = c.take_read_log();
        Got g;
        g.read_png = std::count(reads.begin(), reads.end(), "textures/brick.png") == 1;
        if (t && !t->image().pixels.empty()) {
            g.width = t->width();
            g.value = t->image().pixels[0];
            g.levels = t->mip_levels().size();
        }
        return g;
    };
    const std::string file = cache.texture_cache_path("brick", false);
    ASSERT_EQ(file, os::user_path("cache/textures/4/brick.vmip"));
    os::remove_file(file);

    write_brick(50, std::chrono::hours(3));
    Got g = obtain();
    EXPECT_TRUE(g.read_png);
    EXPECT_EQ(g.width, 4);  // shrunk to the limit, with 2x2 and 1x1 below
    EXPECT_EQ(g.levels, 2u);
    EXPECT_EQ(g.value, 50);
    ASSERT_TRUE(os::file_exists(file));
    g = obtain();
    EXPECT_FALSE(g.read_png);
    EXPECT_EQ(g.value, 50);
    EXPECT_EQ(g.levels, 2u);

    write_brick(90, std::chrono::hours(2));  // same size, other pixels
    g = obtain();
    EXPECT_TRUE(g.read_png);
    EXPECT_EQ(g.value, 90);
    g = obtain();
    EXPECT_FALSE(g.read_png);
    EXPECT_EQ(g.value, 90);

    const std::string good = *os::read_file(file);
    const std::string damaged[] = {good.substr(0, good.size() / 2), good.substr(0, 10), "",
                                   good.substr(0, good.size() - 1) + char(good.back() ^ 1)};
    for (const std::string& bytes : damaged) {
        ASSERT_TRUE(os::write_file(file, bytes));
        g = obtain();
        EXPECT_TRUE(g.read_png) << bytes.size();
        EXPECT_EQ(g.value, 90) << bytes.size();
        EXPECT_EQ(*os::read_file(file), good) << bytes.size();  // written again
    }

    os::remove_file(file);
    write_brick(120, std::chrono::hours(0));  // just written: its time cannot be trusted yet
    g = obtain();
    EXPECT_EQ(g.value, 120);
    EXPECT_FALSE(os::file_exists(file));
}

}  // namespace

namespace {

// Textures that left the packs lose their cache files, in every size folder; textures still
// installed keep theirs, and so does a write another run may still be making.
TEST_F(CacheTest, TrimRemovesFilesOfTexturesNoLongerInstalled) {
    namespace fs = std::filesystem;
    city.texture("brick", 4, 4);
    ready(4, 2);
    const std::string dir = os::user_path("cache/textures/");
    fs::remove_all(dir);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct File {
        const char* rel;
        bool old_time;
        bool kept;
    } files[] = {
        {"4/brick.vmip", true, true},        // installed
        {"2/brick.vmip", true, true},        // installed, another quality level's size
        {"4/gone.vmip", true, false},        // its PNG left the packs
        {"2/sub/gone.vmip", true, false},    // the same in a folder
        {"4/brick.vmip.77.1", true, false},  // a write that was never renamed
        {"4/brick.vmip.78.2", false, true},  // one that may be in progress now
        {"4/notes.txt", true, true},         // not a cache file
    };
    for (const File& f : files) {
        ASSERT_TRUE(os::write_file(dir + f.rel, "12345678"));
        if (f.old_time) fs::last_write_time(dir + f.rel, old);
    }
    const ModelCache::Trimmed t = cache.trim_texture_cache();
    EXPECT_EQ(t.files, 3);
    EXPECT_EQ(t.bytes, 24u);
    for (const File& f : files)
        EXPECT_EQ(os::file_exists(dir + f.rel), f.kept) << f.rel;
    EXPECT_EQ(cache.trim_texture_cache().files, 0);  // nothing more on a second pass

    cache.set_texture_cache("");
    EXPECT_EQ(cache.trim_texture_cache().files, 0);  // no cache, nothing touched
    EXPECT_TRUE(os::file_exists(dir + "4/brick.vmip"));
}

}  // namespace

namespace {

// Past the texture budget a new texture drops its largest levels until it fits; once the
// textures holding the memory are gone, textures come whole again.
TEST_F(CacheTest, TextureBudgetShrinksNewTextures) {
    for (const char* name : {"brick", "stone", "sand"})
        city.texture(name, 8, 8);
    ready(4, 2);
    cache.set_texture_cache("");
    // 4 x 4 RGBA with its 2 x 2 and 1 x 1 levels: 84 bytes; without the 4 x 4 level, 20.
    cache.set_texture_budget(110);
    auto width = [&](const MaterialRef& m) {
        const auto* v = m->param("albedo_tex");
        return v ? std::get<TextureRef>(*v)->width() : 0;
    };
    MaterialRef brick = cache.obtain_material("brick", false);
    EXPECT_EQ(width(brick), 4);
    EXPECT_EQ(cache.texture_bytes(), 84u);
    MaterialRef stone = cache.obtain_material("stone", false);
    EXPECT_EQ(width(stone), 2);  // 84 + 84 is over, 84 + 20 fits
    EXPECT_EQ(cache.texture_bytes(), 84u + 20u);
    const std::string keys[] = {"brick", "stone"};
    cache.release_materials(keys);
    brick.reset();
    stone.reset();
    EXPECT_EQ(cache.texture_bytes(), 0u);
    EXPECT_EQ(width(cache.obtain_material("sand", false)), 4);
}

}  // namespace
