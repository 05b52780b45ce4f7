/*
 * Pins the wire format of the game's messages by building packets, reading them back and comparing
 * fields and exact byte counts. The raw encodings come first: angles, then counted texts and their
 * cutting. Whole messages follow, where a make function writes a type byte and its fields and the
 * matching read function gives an empty result for a packet it refuses. Damaged packets are made
 * by shrinking valid ones, which separates the damage that is tolerated from the damage that is
 * refused. The tests share no state.
 */
#include "game/net/protocol.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace vel;
using namespace vel::proto;

namespace {
constexpr double PI = std::numbers::pi;
}

// A full turn spans 65535 steps and the fraction is dropped, not rounded: PI gives 32767.5 and so
// 32767, and -PI / 2 wraps to three quarters of a turn, 49151.25 and so 49151. Whole turns fold to
// 0, and NaN must also give 0.
TEST(Protocol, Yaw16) {
    struct Case {
        double rad;
        uint16_t want;
    } cases[] = {{0.0, 0},     {PI, 32767},     {-PI / 2, 49151}, {2 * PI, 0}, {4 * PI + PI, 32767},
                 {-2 * PI, 0}, {PI / 2, 16383}, {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(yaw_to_u16(c.rad), c.want) << c.rad;
    // Half a step was lost on the way in, about 0.00005 rad, so the comparison needs a tolerance.
    EXPECT_NEAR(yaw_from_u16(32767), PI, 1e-4);
    // The decoder does not wrap: the top code reads as a full turn although the encoder turns 2 *
    // PI into 0.
    EXPECT_DOUBLE_EQ(yaw_from_u16(65535), 2 * PI);
}

TEST(Protocol, StrEdgeCases) {
    // Count 0 is the empty text; a count past the end reads empty and consumes only the count,
    // so the following fields are read from just after it.
    std::vector<uint8_t> zero = {0, 0, 7};
    Reader r0(zero);
    EXPECT_EQ(r0.str(), "");
    EXPECT_EQ(r0.u8(), 7);

    // The count is 200 with the low byte first, but two bytes follow. They stay unread and come
    // back as the next u16.
    std::vector<uint8_t> big = {200, 0, 0x34, 0x12};
    Reader r1(big);
    EXPECT_EQ(r1.str(), "");
    EXPECT_EQ(r1.u16(), 0x1234);
    // An overlong count alone does not mark the reader short; running out of bytes for a
    // fixed-size field does.
    EXPECT_TRUE(r1.ok());
    EXPECT_EQ(r1.u8(), 0);  // past the end: zero, marked short
    EXPECT_FALSE(r1.ok());

    std::vector<uint8_t> one = {5};  // a count cut in half
    Reader r2(one);
    EXPECT_EQ(r2.str(), "");
    EXPECT_FALSE(r2.ok());
}

TEST(Protocol, LongTextsAreCutAtUtf8Boundary) {
    // One byte of room is left before the limit, so a plain byte cut would keep the first half of
    // the two-byte character. The cut has to step back to STR_MAX - 1.
    std::string text(STR_MAX - 1, 'a');
    text += "\xC3\xA9";  // "é" straddles the limit
    text += "tail";
    Packet p = make_reject(text);
    auto back = read_reject(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), STR_MAX - 1);
    // The 3 is the type byte plus the two-byte count that precedes the text.
    EXPECT_EQ(p.size(), 3 + STR_MAX - 1);
    // The text has four bytes, one for the letter and three for the sign; a limit of 3 would keep
    // two of those three.
    EXPECT_EQ(cut_utf8("a\xE2\x82\xAC", 3), "a");  // never splits the euro sign
    EXPECT_EQ(cut_utf8("abc", 3), "abc");
}

// The limit counts characters, not bytes: 200 two-byte characters go in, and what remains takes
// exactly twice as many bytes as characters.
TEST(Protocol, ChatIsCutToLimitCharacters) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "\xC3\xA3";  // "ã", two bytes each
    auto back = read_chat(make_chat(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(count_chars_utf8(*back), size_t(CHAT_MAX + 6));
    EXPECT_EQ(back->size(), size_t(2 * (CHAT_MAX + 6)));
}

TEST(Protocol, MessageSizes) {
    PlayerState s{1.5f, -2.0f, 3.25f, 1234, ANIM_RUN, 3};
    Packet st = make_state(s);
    EXPECT_EQ(st.size(), STATE_SIZE);
    auto rs = read_state(st);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->x, 1.5f);
    EXPECT_EQ(rs->z, 3.25f);
    EXPECT_EQ(rs->yaw, 1234);
    EXPECT_EQ(rs->anim, ANIM_RUN);
    EXPECT_EQ(rs->weapon, 3);
    // One byte too many must fail just like one too few, so the reader compares the length exactly
    // rather than reading a prefix.
    st.push_back(0);
    EXPECT_FALSE(read_state(st));  // a state of any other length is refused
    st.resize(16);
    EXPECT_FALSE(read_state(st));

    EXPECT_EQ(make_snap(0, {}).size(), SNAP_HEADER);
    std::vector<SnapEntry> full(MAX_SNAPSHOT, SnapEntry{7, s});
    Packet snap = make_snap(3, full);
    // A literal on purpose: a changed field width or entry limit fails here even if the constants
    // still agree with each other.
    EXPECT_EQ(snap.size(), 1157u);
    auto rsnap = read_snap(snap);
    ASSERT_TRUE(rsnap);
    EXPECT_EQ(rsnap->online, 3);
    ASSERT_EQ(rsnap->entries.size(), size_t(MAX_SNAPSHOT));
    EXPECT_EQ(rsnap->entries[63].id, 7);
    EXPECT_EQ(rsnap->entries[63].state.yaw, 1234);

    // A count larger than the entries present keeps only what is really there.
    snap.resize(SNAP_HEADER + 2 * SNAP_ENTRY + 5);
    rsnap = read_snap(snap);
    ASSERT_TRUE(rsnap);
    EXPECT_EQ(rsnap->entries.size(), 2u);

    // Empty texts still cost their two count bytes: 1 for the type, 2 for the version and 2 + 2
    // for the texts make 7. The notice below is 1 type, 1 kind, 2 count and 2 text bytes, 6 in
    // all.
    EXPECT_EQ(make_hello({VERSION, "", ""}).size(), 7u);
    EXPECT_EQ(make_chat("").size(), 3u);
    EXPECT_EQ(make_leave(9).size(), 3u);
    EXPECT_EQ(make_notice(NOTICE_OK, "ab").size(), 6u);
}

TEST(Protocol, RoundTrips) {
    auto h = read_hello(make_hello({VERSION, "Carlos_Silva", std::string(48, 'a')}));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->version, VERSION);
    EXPECT_EQ(h->name, "Carlos_Silva");
    EXPECT_EQ(h->token.size(), 48u);

    auto w = read_welcome(make_welcome({42, "Velmora RP", 500, -1.0f}));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->id, 42);
    EXPECT_EQ(w->server_name, "Velmora RP");
    EXPECT_EQ(w->max_players, 500);
    EXPECT_EQ(w->time_of_day, -1.0f);

    std::vector<std::pair<uint16_t, std::string>> players = {{1, "Ana_Souza"}, {2, "Bo_Li"}};
    Packet jp = make_join(players);
    auto j = read_join(jp);
    ASSERT_TRUE(j);
    EXPECT_EQ(*j, players);
    // The last name has 5 bytes and loses 3, so its count of 5 exceeds the 2 left and it reads
    // empty by the rule for overlong counts. The entry itself is kept with its id.
    jp.resize(jp.size() - 3);  // second entry cut: its name reads empty, nothing past the end
    j = read_join(jp);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->size(), 2u);
    EXPECT_EQ((*j)[1].second, "");

    auto c = read_server_chat(make_server_chat({5, CHAT_ME, "Ana_Souza", "acena"}));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, CHAT_ME);
    EXPECT_EQ(c->text, "acena");

    Json look = {{"gender", "male"}, {"owned", {"a|b"}}};
    auto lk = read_look(make_look(look));
    ASSERT_TRUE(lk);
    // The "owned" key must not survive the trip from a client, while the other keys do.
    EXPECT_FALSE(lk->contains("owned"));
    EXPECT_EQ((*lk)["gender"], "male");

    auto sl = read_server_look(make_server_look(3, look));
    ASSERT_TRUE(sl);
    EXPECT_EQ(sl->id, 3);

    auto acc = read_account(make_account({{"wallet", 10}, {"fx", {{"revive", true}}}}));
    ASSERT_TRUE(acc);
    EXPECT_EQ((*acc)["wallet"], 10);

    auto n = read_notice(make_notice(NOTICE_ERROR, "Dinheiro insuficiente."));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->kind, NOTICE_ERROR);
    EXPECT_EQ(n->text, "Dinheiro insuficiente.");
}

TEST(Protocol, ReadersRefuseWrongOrShortPackets) {
    std::vector<uint8_t> empty;
    EXPECT_EQ(message_type(empty), 0);
    EXPECT_FALSE(read_hello(empty));
    // A leave is a type byte and a two-byte id. It is first refused for its type, then by its own
    // reader once the id is cut in half.
    std::vector<uint8_t> wrong = make_leave(3);
    EXPECT_FALSE(read_notice(wrong));
    wrong.pop_back();
    EXPECT_FALSE(read_leave(wrong));
    // JSON texts that are not objects are refused.
    EXPECT_FALSE(read_action(Writer(C_ACTION).str("[1,2]").take()));
    EXPECT_FALSE(read_action(Writer(C_ACTION).str("{broken").take()));
    EXPECT_FALSE(read_account(Writer(S_ACCOUNT).str("").take()));
    EXPECT_TRUE(read_action(make_action({{"a", "pay"}, {"amount", 5}})));
}

// The messages that carry a single str share one reader: each must still take only its own type.
TEST(Protocol, SingleStrReadersTakeOnlyTheirType) {
    struct Case {
        uint8_t type;
        bool (*reads)(Bytes);
    };
    // Lambdas without captures convert to plain function pointers, so readers with different
    // result types fit one table.
    const Case cases[] = {
        {C_CHAT, [](Bytes p) { return read_chat(p).has_value(); }},
        {S_REJECT, [](Bytes p) { return read_reject(p).has_value(); }},
        {C_LOOK, [](Bytes p) { return read_look(p).has_value(); }},
        {C_ACTION, [](Bytes p) { return read_action(p).has_value(); }},
        {S_ACCOUNT, [](Bytes p) { return read_account(p).has_value(); }},
    };
    for (const Case& reader : cases)
        for (const Case& packet : cases) {
            // The body is a JSON object so that the JSON readers accept it too; the type byte is
            // then the only reason for a refusal across the 25 pairs.
            std::vector<uint8_t> p = Writer(packet.type).str(R"({"k":1})").take();
            EXPECT_EQ(reader.reads(p), reader.type == packet.type)
                << int(reader.type) << " reading " << int(packet.type);
            p.resize(2);  // type byte and half a length
            EXPECT_FALSE(reader.reads(p)) << int(reader.type);
        }
}

// A name is two parts joined by exactly one underscore, each of 2 to 16 unaccented letters and
// starting with a capital. Capitals later in a part are allowed, as the 16-letter case shows.
TEST(Protocol, ValidName) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"Carlos_Silva", true},
        {"Ab_Cd", true},
        {"AbcdefghijklmnoP_Xy", true},
        {"AbcdefghijklmnopQ_Xy", false},  // 16 / 17 letters
        {"carlos_Silva", false},
        {"Carlos Silva", false},
        {"C_Silva", false},
        {"Carlos_Silva_Neto", false},
        {"Carl0s_Silva", false},
        {"Jos\xC3\xA9_Silva", false},
        {"Carlos_silva", false},
        {"_Silva", false},
        {"Carlos_", false},
        {"", false},
        {"Carlos__Silva", false},
        {" Carlos_Silva", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_name(c.name), c.ok) << c.name;
}
