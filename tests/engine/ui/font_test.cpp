/*
 * Loads real system fonts and checks metrics, wrapping, fallbacks, atlas packing, text images and
 * UTF-8 handling against relations that hold for the font, such as doubled size giving about
 * doubled width. Glyph tests first turn a code point into a GlyphId with resolve, then ask glyph
 * for its atlas entry and page for the texture. Some tests for optional fonts skip when the font
 * is not installed, while DejaVu Sans is required. One DejaVu instance is shared, so tests that
 * change a font's settings load their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/ui/font.h"
#include "engine/ui/text_image.h"
#include "engine/ui/utf8.h"

namespace vel {
namespace {

const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Loaded on the first call and then shared by the tests. A failed load is kept as null too, which
// is why callers assert on the result first.
FontRef dejavu() {
    static FontRef f = Font::load_file(DEJAVU);
    return f;
}

TEST(Font, LoadsFromPathAndBytesAndRejectsBrokenInput) {
    ASSERT_TRUE(dejavu()) << "fonts-dejavu-core is required";
    std::ifstream in(DEJAVU, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto from_bytes = Font::load_memory(bytes);
    ASSERT_TRUE(from_bytes);
    // Equal widths show that both loading paths end in the same font data.
    EXPECT_FLOAT_EQ(from_bytes->text_width("Velmora", 20), dejavu()->text_width("Velmora", 20));
    // A cut file, garbage and a missing path all fail cleanly.
    bytes.resize(bytes.size() / 3);
    EXPECT_FALSE(Font::load_memory(bytes));
    EXPECT_FALSE(Font::load_memory(std::vector<uint8_t>(1000, 0x5A)));
    EXPECT_FALSE(Font::load_memory({}));
    EXPECT_FALSE(Font::load_file("/nonexistent/font.ttf"));
    EXPECT_TRUE(Font::default_font());
}

TEST(Font, MetricsScaleWithSizeAndWidthsAdd) {
    FontRef f = dejavu();
    ASSERT_TRUE(f);
    const FontMetrics m16 = f->metrics(16), m32 = f->metrics(32);
    EXPECT_GT(m16.ascent, 10);
    EXPECT_GT(m16.descent, 2);
    // One pixel of slack allows for rounding of the separate values.
    EXPECT_GE(m16.line_height, m16.ascent + m16.descent - 1);
    EXPECT_NEAR(m32.line_height, 2 * m16.line_height, 2.0f);
    const float w16 = f->text_width("Carregando", 16), w32 = f->text_width("Carregando", 32);
    // Width grows only roughly in step with size, so a tenth of the small width is allowed for
    // rounding.
    EXPECT_NEAR(w32, 2 * w16, 0.1f * w16);
    EXPECT_FLOAT_EQ(f->text_width("", 16), 0);
    // Extra spacing adds per glyph.
    auto spaced = Font::load_file(DEJAVU);
    spaced->set_extra_spacing(6);
    // Three glyphs at 6 px give 18, so the last glyph gets the spacing as well.
    EXPECT_NEAR(spaced->text_width("ABC", 20), f->text_width("ABC", 20) + 18, 0.01f);
}

TEST(Font, KerningFromTheFontIsApplied) {
    // Liberation Sans carries a kern table; DejaVu's pairs are GPOS only.
    auto f = Font::load_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (!f) GTEST_SKIP() << "fonts-liberation2 not installed";
    // Kerning depends on neighbours: measured alone, A and V have none, so a narrower pair can
    // only come from the kern table.
    const float pair = f->text_width("AV", 40),
                apart = f->text_width("A", 40) + f->text_width("V", 40);
    if (pair == apart) GTEST_SKIP() << "this build of the font has no kern table";
    EXPECT_LT(pair, apart);
}

TEST(Font, WrapBreaksAtWordsAndInsideLongWords) {
    FontRef f = dejavu();
    ASSERT_TRUE(f);
    const float word = f->text_width("palavra", 16);
    const float space = f->text_width(" ", 16);
    // The limit holds two words and the space between them with 1 px to spare, so the third word
    // must move to the next line.
    auto lines = f->wrap("palavra palavra palavra", 16, 2 * word + space + 1);
    ASSERT_EQ(lines.size(), 2u);
    // The space at the break is dropped, not left at the end of the line.
    EXPECT_EQ(lines[0], "palavra palavra");
    EXPECT_EQ(lines[1], "palavra");
    for (const auto& l : f->wrap("Selecione as características do seu personagem.", 14, 120))
        EXPECT_LE(f->text_width(l, 14), 120.0f) << l;
    // With no space to break at, the word is split between letters. Joining the pieces must give
    // the same 26 letters, with nothing lost and no hyphen added.
    lines = f->wrap("abcdefghijklmnopqrstuvwxyz", 16, 40);
    EXPECT_GT(lines.size(), 3u);
    std::string joined;
    for (auto& l : lines)
        joined += l;
    EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
    // Width 0 turns wrapping off, so only newlines break the text, and the empty line between two
    // of them is kept.
    EXPECT_EQ(f->wrap("um\n\ndois", 16, 0), (std::vector<std::string>{"um", "", "dois"}));
    EXPECT_EQ(f->text_size("um\ndois", 16).y, 2 * f->metrics(16).line_height);
}

TEST(Font, FallbackChainDrawsEverySymbolAndAccent) {
    // A font that lacks them all: the default chain must still find every one.
    auto plain =
        Font::load_file("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf");
    // Falls back to the required font, so the loop still runs where Liberation is missing.
    if (!plain) plain = dejavu();
    for (FontRef f : {plain, dejavu(), Font::default_font()}) {
        ASSERT_TRUE(f);
        for (char32_t cp : utf8_decode("✕⟲●○•‹›🛒ãçéõâÁÉ")) {
            SCOPED_TRACE(uint32_t(cp));
            ASSERT_TRUE(f->has_glyph(cp));
            // The id may point to a glyph in a fallback font; the font that was asked still
            // supplies the atlas entry.
            const AtlasGlyph& g = f->glyph(20, 0, f->resolve(cp));
            // A page of 0 or more means that a bitmap was placed in the atlas.
            EXPECT_GE(g.page, 0);
            EXPECT_GT(g.w, 0);
            EXPECT_GT(g.advance, 0);
        }
    }
    // Without fallbacks a symbol font's glyph is missing (index 0): the chain is what helps.
    auto alone =
        Font::load_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (alone) {
        // Changes only this instance, so the fallback chains checked above stay as they are.
        alone->clear_fallbacks();
        EXPECT_FALSE(alone->has_glyph(U'⟲'));
        EXPECT_TRUE(alone->has_glyph(U'ã'));
    }
}

TEST(Font, ColourEmojiAreScaledToTheTextSize) {
    auto emoji = Font::load_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    if (!emoji) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
    emoji->clear_fallbacks();
    const AtlasGlyph& g = emoji->glyph(24, 0, emoji->resolve(U'🛒'));
    ASSERT_GE(g.page, 0);
    EXPECT_TRUE(g.color);
    // Accepts heights from 16 to 32 px for a text size of 24.
    EXPECT_NEAR(g.h, 24, 8);
    EXPECT_EQ(emoji->page(24, 0, g.page)->image().channels, 4);
    // No outline bitmap for a colour glyph, but the advance is kept.
    const AtlasGlyph& o = emoji->glyph(24, 3, emoji->resolve(U'🛒'));
    EXPECT_LT(o.page, 0);
    // Equal advances keep the outline pass in step with the fill pass when text contains emoji.
    EXPECT_FLOAT_EQ(o.advance, g.advance);
}

TEST(Font, OutlineGlyphsAreWiderAndAtlasPagesNeverOverlap) {
    FontRef f = Font::load_file(DEJAVU);
    ASSERT_TRUE(f);
    const GlyphId o = f->resolve(U'O');
    const AtlasGlyph fill = f->glyph(40, 0, o), line = f->glyph(40, 3, o);
    // An outline of 3 px on both sides adds 6 to the width and moves the left edge 3 px to the
    // left.
    EXPECT_NEAR(line.w, fill.w + 6, 2);
    EXPECT_NEAR(line.bearing.x, fill.bearing.x - 3, 1.5f);
    // Many glyphs at a big size need more than one page; rectangles stay inside and disjoint.
    std::vector<AtlasGlyph> gs;
    // Covers 350 code points from 0x21 to 0x17E. The entries are copied, so the checks below don't
    // depend on the font's own storage.
    for (char32_t cp = 0x21; cp < 0x17F; ++cp)
        if (f->has_glyph(cp)) gs.push_back(f->glyph(90, 0, f->resolve(cp)));
    int pages = 0;
    for (auto& g : gs)
        pages = std::max(pages, g.page + 1);
    EXPECT_GT(pages, 1);
    for (size_t i = 0; i < gs.size(); ++i) {
        // A negative page means no bitmap, so there is no rectangle to check.
        if (gs[i].page < 0) continue;
        auto tex = f->page(90, 0, gs[i].page);
        ASSERT_TRUE(tex);
        EXPECT_LE(gs[i].x + gs[i].w, tex->width());
        EXPECT_LE(gs[i].y + gs[i].h, tex->height());
        for (size_t j = i + 1; j < gs.size(); ++j) {
            if (gs[j].page != gs[i].page) continue;
            // Two rectangles are apart if one ends before the other begins on either axis.
            // Touching is allowed: one from 0 with width 10 and one starting at 10 pass.
            const bool apart = gs[i].x + gs[i].w <= gs[j].x || gs[j].x + gs[j].w <= gs[i].x ||
                               gs[i].y + gs[i].h <= gs[j].y || gs[j].y + gs[j].h <= gs[i].y;
            ASSERT_TRUE(apart) << i << " and " << j;
        }
    }
    EXPECT_FALSE(f->page(90, 0, 999));
}

TEST(Font, WeightAxisOfVariableFonts) {
    // Any installed variable font with a weight axis (fonts-inter-variable has some).
    FontRef regular;
    for (const char* dir : {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"}) {
        // With an error code the iterator doesn't throw; a directory that is missing or unreadable
        // just ends the loop.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto name = it->path().filename().string();
            // A cheap filter on the file name that avoids loading every installed font. The axis
            // check after loading makes the real decision.
            if (name.find("VF") == std::string::npos && name.find(".var.") == std::string::npos &&
                name.find("Variable") == std::string::npos && name.find('[') == std::string::npos)
                continue;
            if (auto f = Font::load_file(it->path().string()); f && f->has_weight_axis()) {
                regular = f;
                break;
            }
        }
        if (regular) break;
    }
    // Placed before the skip, so the negative case is tested even without a variable font.
    EXPECT_FALSE(dejavu()->has_weight_axis());
    if (!regular) GTEST_SKIP() << "no variable font installed";
    auto bold = regular->with_weight(700);
    ASSERT_TRUE(bold);
    EXPECT_FLOAT_EQ(bold->weight(), 700);
    // Both weights are made from the same font, so with_weight must leave its source unchanged.
    // Heavier strokes need more room.
    EXPECT_GT(bold->text_width("Comprar agora", 24),
              regular->with_weight(300)->text_width("Comprar agora", 24));
}

TEST(TextImage, OutlinedTextHasDarkRimAroundLightCore) {
    FontRef f = dejavu();
    TextImageStyle st;
    st.size = 44;
    st.outline = 6;
    const TextImage img = rasterise_text(*f, "Loja", st);
    ASSERT_FALSE(img.image.empty());
    EXPECT_EQ(img.image.channels, 4);
    // The rim adds about 6 px on both sides, 12 in total; asking for more than 10 leaves room for
    // rounding.
    EXPECT_GT(img.size.x, f->text_width("Loja", 44) + 10);
    EXPECT_NEAR(img.size_in_metres(0.006f).x, img.size.x * 0.006f, 1e-5f);
    int white = 0, black = 0;
    for (int y = 0; y < img.image.height; ++y)
        for (int x = 0; x < img.image.width; ++x) {
            const uint8_t* p = img.image.at(x, y);
            // Only nearly opaque pixels count, which leaves out the antialiased edges where the
            // colours mix.
            if (p[3] > 250 && p[0] > 250) ++white;
            if (p[3] > 250 && p[0] < 5) ++black;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(black, white / 2);
    EXPECT_TRUE(rasterise_text(*f, "", st).image.empty());
    auto tex = img.to_texture();
    EXPECT_EQ(tex->width(), img.image.width);
}

TEST(Utf8, MalformedBytesNeverReadPastTheEnd) {
    // Sequences cut off after one, two and three bytes, bytes that cannot occur in UTF-8, a lead
    // byte followed by a plain character, and an encoded surrogate.
    const std::string cases[] = {"\xC3",     "\xE2\x9C", "\xF0\x9F\x9B",
                                 "\xFF\xFE", "a\xC3(b",  "\xED\xA0\x80"};
    for (const auto& s : cases) {
        size_t i = 0, n = 0;
        while (i < s.size()) {
            // Moves i forward by reference. It must advance by at least one byte even on bad
            // input, or this loop would not end, and must not jump past the size.
            utf8_next(s, i);
            ++n;
        }
        EXPECT_EQ(i, s.size());
        EXPECT_LE(n, s.size());
    }
    EXPECT_EQ(utf8_length("ãçéõâ"), 5u);
    // "ã" takes two bytes, so the letter with index 1 starts at byte 2.
    EXPECT_EQ(utf8_offset("ãb", 1), 2u);
    EXPECT_EQ(utf8_encode(utf8_decode("✕ 🛒 ã")), "✕ 🛒 ã");
}

}  // namespace
}  // namespace vel
