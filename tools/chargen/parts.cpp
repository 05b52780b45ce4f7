/*
 * Builds a whole character as skinned surfaces: body regions, heads, facial overlays, hair,
 * clothes and tattoo patches. build_model makes the rig first, make_body shapes lofts around it,
 * and many later surfaces are the same lofts emitted with grown radii, so they follow the body's
 * proportions. Measurements are largely written for a height factor of 1 and multiplied by h. Loft
 * rows sit at even steps of v, so places on the head are written as row / 9. Layering rests on the
 * inflate values: what must lie outside needs the larger one.
 */
#include "tools/chargen/parts.h"

#include <cmath>

#include "tools/chargen/loft.h"

namespace vel::chargen {

namespace {

using Bones = std::vector<BoneCandidate>;

const Bones TORSO = {{"pelvis"},           {"spine_01"},         {"spine_02"},
                     {"spine_03"},         {"neck_01", 1.2f},    {"clavicle_l", 2.0f},
                     {"clavicle_r", 2.0f}, {"upperarm_l", 4.5f}, {"upperarm_r", 4.5f}};
const Bones HIPS = {{"pelvis"}, {"spine_01"}, {"thigh_l", 1.3f}, {"thigh_r", 1.3f}};
const Bones NECK = {{"spine_03"}, {"neck_01"}, {"head"}};
const Bones HEAD = {{"head"}, {"neck_01", 1.5f}};
const Bones HAIR_LONG = {{"head"}, {"neck_01", 1.4f}, {"spine_03", 1.8f}};
const Bones PACK = {{"spine_02"}, {"spine_03"}};

// A trailing underscore asks for the side letter: thigh_ becomes thigh_l or thigh_r. Names without
// one pass through unchanged, and a name must not be empty because back() is called on it.
Bones side_bones(std::initializer_list<const char*> names, bool left) {
    Bones b;
    for (const char* n : names) {
        std::string s = n;
        if (s.back() == '_') s += left ? "l" : "r";
        b.push_back({s, 1.0f});
    }
    return b;
}

// Index 0 is left and 1 is right in the paired arrays, and a limb's bone list has the same index
// as its loft.
struct Body {
    BodyType type;
    Loft torso, hips, neck;
    Loft upperarm[2], forearm[2], hand[2], thigh[2], calf[2], foot[2];
    Loft head[HEAD_SHAPES];
    Bones arm_up[2], arm_fore[2], arm_hand[2], leg_thigh[2], leg_calf[2], leg_foot[2];
};

float gauss(float du, float dv, float su, float sv) {
    return std::exp(-(du * du) / (su * su) - (dv * dv) / (sv * sv));
}
float wrapd(float a, float b) {  // shortest distance between two u values
    // Both inputs must lie in 0..1: 0.98 and 0.02 are 0.96 apart directly but 0.04 across the seam
    // at the back.
    float d = std::abs(a - b);
    return std::min(d, 1.0f - d);
}

// A row is height, lateral radius, forward radius, forward offset and exponent; the exponent alone
// is not scaled. Callers list rows from bottom to top, so v grows upward.
Loft vertical(const std::vector<std::array<float, 5>>& rows, float h) {
    Loft l;
    for (const auto& r : rows)
        l.sections.push_back({glm::vec3(0, r[0], r[3]) * h, r[1] * h, r[2] * h, r[4]});
    return l;
}

Body make_body(const BodyType& b, const Rig& rig) {
    Body B;
    B.type = b;
    float h = b.height, w = b.waist, sh = b.shoulders, hp = b.hips;
    // The top row repeats the torso's bottom row, so the skin meets at the waist without a step.
    // Change the two together.
    B.hips = vertical({{0.845f, 0.03f, 0.03f, 0, 2},
                       {0.87f, 0.12f * hp, 0.085f, 0, 2},
                       {0.91f, 0.158f * hp, 0.103f, -0.005f, 2.2f},
                       {0.96f, 0.165f * hp, 0.108f, -0.005f, 2.2f},
                       {1.00f, 0.158f * (hp + w) / 2, 0.103f, 0, 2.2f},
                       {1.03f, 0.150f * w, 0.100f, 0, 2.2f}},
                      h);
    float bust = b.bust;
    // At the 1.28 row bust goes fully into the depth and half into the forward offset: a bust of
    // 0.02 moves the front out by 0.03 and the back by 0.01, before the height factor.
    B.torso = vertical({{1.03f, 0.150f * w, 0.100f, 0, 2.2f},
                        {1.10f, 0.150f * w, 0.105f, 0, 2.2f},
                        {1.19f, 0.160f * (w + sh) / 2, 0.112f + bust * 0.4f, 0.005f, 2.3f},
                        {1.28f, 0.172f * sh, 0.118f + bust, 0.01f + bust * 0.5f, 2.4f},
                        {1.36f, 0.180f * sh, 0.112f + bust * 0.5f, 0.0f, 2.5f},
                        {1.42f, 0.170f * sh, 0.095f, -0.012f, 2.6f},
                        {1.465f, 0.120f * sh, 0.075f, -0.015f, 2.2f},
                        {1.495f, 0.062f, 0.056f, -0.018f, 2}},
                       h);
    if (b.female) {  // rounder seat and chest
        // The bulge is centred on u = 0, the back, so it needs the wrapped distance to reach both
        // sides of the seam.
        B.hips.bump = [](float u, float v) {
            return 0.012f * gauss(wrapd(u, 0.0f), v - 0.55f, 0.12f, 0.25f);
        };
    }
    // Starts below the torso's top (1.45 against 1.495) and ends above the head's first row (1.585
    // against 1.54), so the pieces overlap instead of meeting edge to edge.
    B.neck = vertical({{1.45f, 0.056f, 0.058f, -0.02f, 2},
                       {1.52f, 0.050f * b.build, 0.052f * b.build, -0.015f, 2},
                       {1.585f, 0.048f * b.build, 0.050f * b.build, -0.005f, 2}},
                      h);
    // Scales thickness only; limb lengths come from the rig's joints. Arms get a further fifth.
    float k = b.build * h;
    float ka = k * 1.2f;  // arms
    for (int s = 0; s < 2; s++) {
        bool left = s == 0;
        auto P = [&](const char* n) {
            return rig.heads[rig.find(std::string(n) + (left ? "_l" : "_r"))];
        };
        auto T = [&](const char* n) {
            return rig.tails[rig.find(std::string(n) + (left ? "_l" : "_r"))];
        };
        glm::vec3 up = P("upperarm"), lo = P("lowerarm"), ha = P("hand");
        glm::vec3 d = glm::normalize(lo - up);
        // The arm begins 0.04 h back from the shoulder joint, toward the body, to overlap the
        // torso. Its last radii equal the forearm's first, so the width carries on through the
        // elbow.
        B.upperarm[s] = limb(up - d * 0.04f * h, lo,
                             {{0, .055f * ka, .058f * ka},
                              {.3f, .05f * ka, .052f * ka},
                              {.7f, .043f * ka, .045f * ka},
                              {1, .037f * ka, .039f * ka}},
                             {0, 1, 0});
        B.forearm[s] = limb(lo, ha,
                            {{0, .037f * ka, .039f * ka},
                             {.25f, .040f * ka, .038f * ka},
                             {.7f, .031f * ka, .027f * ka},
                             {1, .025f * ka, .021f * ka}},
                            {0, 1, 0});
        // The forward side vector turns the broad radius front to back and leaves the thin one for
        // the thickness of the palm. The last key nearly closes the fingertips.
        B.hand[s] = limb(ha, T("middle_01"),
                         {{0, .022f * k, .02f * k},
                          {.2f, .04f * k, .016f * k},
                          {.55f, .043f * k, .015f * k},
                          {.85f, .035f * k, .012f * k},
                          {1, .004f * k, .004f * k}},
                         {0, 0, 1}, 2.4f);
        glm::vec3 th = P("thigh"), ca = P("calf"), fo = P("foot");
        // The extra thigh width must fade out by the knee, so the last key uses k and matches the
        // calf's first.
        float kl = k * (b.female ? 1.04f : 1.0f);
        // The side vector points away from the body on either leg, so u = 0.25 is the outer face
        // of both and one patch mirrors correctly.
        B.thigh[s] = limb(th + glm::vec3(0, 0.05f, 0) * h, ca,
                          {{0, .088f * kl, .09f * kl},
                           {.3f, .083f * kl, .086f * kl},
                           {.7f, .066f * kl, .068f * kl},
                           {1, .052f * k, .054f * k}},
                          {left ? 1.0f : -1.0f, 0, 0});
        B.calf[s] = limb(ca, fo,
                         {{0, .052f * k, .054f * k},
                          {.25f, .056f * k, .06f * k},
                          {.6f, .045f * k, .046f * k},
                          {.9f, .034f * k, .034f * k},
                          {1, .032f * k, .032f * k}},
                         {left ? 1.0f : -1.0f, 0, 0});
        Loft f;
        f.e1 = {1, 0, 0};
        f.e2 = {0, 1, 0};
        float x = fo.x;
        // Rows here are forward position, height, two radii and exponent, from heel to toe, with
        // e2 pointing up so that u = 0.5 is the top of the foot. Height less vertical radius stays
        // at 0.002 to 0.005 along the middle rows, before scaling, which keeps the sole nearly
        // flat.
        const float rows[][5] = {
            {-0.088f, 0.05f, .005f, .005f, 2},   {-0.08f, 0.045f, .032f, .04f, 2.2f},
            {-0.03f, 0.06f, .036f, .055f, 2.4f}, {0.05f, 0.04f, .042f, .038f, 2.6f},
            {0.12f, 0.03f, .046f, .028f, 2.8f},  {0.18f, 0.025f, .04f, .02f, 2.6f},
            {0.195f, 0.025f, .01f, .008f, 2}};
        for (const auto& r : rows)
            f.sections.push_back({glm::vec3(x, r[1] * h, r[0] * h), r[2] * k, r[3] * k, r[4]});
        B.foot[s] = f;
        // Neighbouring lists share bones across the joint, so skin on both sides of an elbow or
        // knee can bend with the same bones.
        B.arm_up[s] = side_bones({"clavicle_", "upperarm_", "lowerarm_"}, left);
        B.arm_up[s].push_back({"spine_03", 2.0f});
        B.arm_fore[s] = side_bones({"upperarm_", "lowerarm_", "hand_"}, left);
        B.arm_hand[s] = side_bones({"lowerarm_", "hand_", "middle_01_"}, left);
        B.leg_thigh[s] = side_bones({"thigh_", "calf_"}, left);
        B.leg_thigh[s].push_back({"pelvis", 1.3f});
        B.leg_calf[s] = side_bones({"thigh_", "calf_", "foot_"}, left);
        B.leg_foot[s] = side_bones({"calf_", "foot_", "ball_"}, left);
    }
    // Heads: the cranium (rows 5 and up) is shared so hair and hats fit every shape; the jaw,
    // cheeks and chin differ.
    for (int hs = 0; hs < HEAD_SHAPES; hs++) {
        // Offsets left at zero give the oval. Jaw, cheek and depth change radii, chin moves the
        // jaw row forward, drop lowers it and ex squares it.
        float jaw = 0, chin = 0, ex = 2.0f, cheek = 0, drop = 0, depth = 0;
        switch (hs) {
            case 1:
                jaw = 0.008f;
                depth = -0.004f;
                break;  // round
            case 2:
                jaw = 0.006f;
                ex = 2.7f;
                break;  // square
            case 3:
                jaw = -0.004f;
                drop = 0.012f;
                break;  // long
            case 4:
                jaw = -0.012f;
                cheek = 0.004f;
                chin = 0.004f;
                break;  // heart
            default:
                break;  // oval
        }
        float g = b.female ? 0.96f : 1.0f;
        // Ten rows put row k at v = k / 9. The fourth row averages ex with 2, so a square jaw of
        // 2.7 eases through 2.35 to the 2.1 above it.
        Loft l =
            vertical({{1.54f, 0.045f, 0.045f, 0.0f, 2},
                      {1.57f - drop, (0.060f + jaw) * g, (0.070f + depth) * g, 0.02f + chin, ex},
                      {1.60f - drop * 0.5f, (0.068f + jaw) * g, (0.085f + depth) * g, 0.025f, ex},
                      {1.645f, (0.075f + jaw * 0.5f + cheek) * g, 0.095f * g, 0.02f, (ex + 2) / 2},
                      {1.69f, 0.080f * g, 0.100f * g, 0.01f, 2.1f},
                      {1.73f, 0.081f * g, 0.100f * g, 0.0f, 2.1f},
                      {1.765f, 0.074f * g, 0.090f * g, -0.005f, 2},
                      {1.79f, 0.055f * g, 0.068f * g, -0.01f, 2},
                      {1.805f, 0.02f * g, 0.025f * g, -0.01f, 2},
                      {1.81f, 0.001f, 0.001f, -0.01f, 2}},
                     h);
        float hh = h * g;
        // hh is captured by value because the bump outlives this call. Bumps add to both radii,
        // but at u = 0.5 the lateral term is zero, so the nose grows straight forward.
        l.bump = [hh](float u, float v) {
            float r = 0.018f * hh * gauss(u - 0.5f, v - 3.1f / 9, 0.03f, 0.045f);    // nose
            r += 0.011f * hh * gauss(wrapd(u, 0.25f), v - 3.9f / 9, 0.025f, 0.05f);  // ears
            r += 0.011f * hh * gauss(wrapd(u, 0.75f), v - 3.9f / 9, 0.025f, 0.05f);
            r += 0.006f * hh * gauss(u - 0.5f, v - 1.0f / 9, 0.06f, 0.04f);  // chin
            r += 0.004f * hh * gauss(u - 0.5f, v - 4.8f / 9, 0.12f, 0.03f);  // brow
            return r;
        };
        B.head[hs] = l;
    }
    return B;
}

void add_both(MeshSurface& s, const Loft (&l)[2], const Patch& p, const Rig& rig,
              const Bones (&b)[2]) {
    emit(s, l[0], p, rig, b[0]);
    emit(s, l[1], p, rig, b[1]);
}

// Aggregate initialisation: the values must stay in the order of Patch's fields. The empty last
// one selects the constant v0 instead of an edge function.
Patch patch(float u0, float u1, float v0, float v1, int nu, int nv, float inflate) {
    return {u0, u1, v0, v1, nu, nv, inflate, {}};
}
Patch ring(float v0, float v1, int nv, float inflate, int nu = 20) {
    return patch(0, 1, v0, v1, nu, nv, inflate);
}

// Hairline: lowest v of the hair around the head, from the front, sides and back heights.
std::function<float(float)> hairline(float front, float side, float back) {
    return [=](float u) {
        // Heights are in head rows. For 5.3, 4.4 and 2.8 the edge is at row 5.3 in front, 4.4 at
        // the sides and 2.8 behind, and at u = 0.125 it is 4.4 - 1.6 * 0.707, about 3.27.
        float a = std::cos(6.2831853f * (u - 0.5f));  // 1 front, -1 back, 0 sides
        float f = a > 0 ? side + (front - side) * a : side + (side - back) * a;
        return f / 9.0f;
    };
}

void build_hair(MeshSurface& s, const std::string& kind, const Body& B, const Rig& rig) {
    const Loft& head = B.head[0];
    float h = B.type.height;
    auto cap = [&](float front, float side, float back, float inflate, float extra = 0,
                   float noise = 0) {
        Loft l = head;
        auto base = head.bump;
        l.bump = [=](float u, float v) {
            // Keep only 30 percent of the face relief, so ears and brow barely show through the
            // hair.
            float r = base ? base(u, v) * 0.3f : 0.0f;
            r += extra * gauss(u - 0.5f, v - 6.4f / 9, 0.12f, 0.12f);
            r += noise * std::sin(u * 60.0f) * std::sin(v * 40.0f);
            return r;
        };
        Patch p;
        p.nu = 28;
        p.nv = 10;
        p.inflate = inflate * h;
        // The grid rows are squeezed between this edge and the crown, so the vertex count is the
        // same for a high or a low hairline.
        p.v_from = hairline(front, side, back);
        emit(s, l, p, rig, HEAD);
    };
    auto curtain = [&](float bottom_y, float fullness) {
        const float rows[] = {6.0f, 5.0f, 4.0f, 3.0f};
        Loft l;
        for (float r : rows) {
            float v = r / 9.0f;
            glm::vec3 c = head.center(v);
            // Half-widths are measured on the head's surface at the side (u = 0.25) and the back
            // (u = 0), so the curtain starts as wide as the head it hangs from.
            glm::vec3 px = head.point(0.25f, v) - c, pz = head.point(0.0f, v) - c;
            l.sections.push_back(
                {c, glm::length(px) + fullness * h, glm::length(pz) + fullness * h, 2});
        }
        glm::vec3 c = head.center(3.0f / 9);
        // Copied before the loop, so both lower sections widen from the same base rather than
        // adding up.
        Section last = l.sections.back();
        for (float y : {(c.y / h + bottom_y) / 2, bottom_y}) {
            Section s2 = last;
            s2.center = {0, y * h, c.z - 0.01f * h};
            s2.r1 += 0.006f * h;
            s2.r2 += 0.004f * h;
            l.sections.push_back(s2);
        }
        // Seen from above, the sections run downward: reverse so v grows upward.
        std::reverse(l.sections.begin(), l.sections.end());
        // Runs through the back from 0.63 to 1.37, leaving 0.26 of a turn, about 94 degrees, open
        // for the face.
        Patch p = patch(0.63f, 1.37f, 0, 1, 22, 10, 0);
        emit(s, l, p, rig, HAIR_LONG);
    };
    if (kind == "crop")
        cap(5.3f, 4.4f, 2.8f, 0.008f);
    else if (kind == "medium")
        cap(5.1f, 4.0f, 2.3f, 0.018f, 0.008f);
    else if (kind == "quiff")
        cap(5.2f, 4.3f, 2.8f, 0.010f, 0.035f);
    else if (kind == "afro")
        cap(5.0f, 3.9f, 2.4f, 0.04f, 0.01f, 0.004f);
    else if (kind == "long") {
        cap(5.3f, 4.2f, 3.4f, 0.012f);
        curtain(1.34f, 0.016f);
    } else if (kind == "bob") {
        cap(5.2f, 4.2f, 3.4f, 0.016f);
        curtain(1.57f, 0.022f);
    } else if (kind == "ponytail" || kind == "bun") {
        cap(5.3f, 4.3f, 3.2f, 0.010f);
        if (kind == "bun") {
            emit_ellipsoid(s, glm::vec3(0, 1.795f, -0.075f) * h,
                           glm::vec3(0.045f, 0.04f, 0.045f) * h, rig, HEAD);
        } else {
            glm::vec3 pts[] = {
                {0, 1.72f, -0.085f}, {0, 1.67f, -0.125f}, {0, 1.57f, -0.135f}, {0, 1.47f, -0.125f}};
            float radii[] = {0.03f, 0.028f, 0.02f, 0.008f};
            for (int i = 0; i < 3; i++) {
                Loft l =
                    limb(pts[i] * h, pts[i + 1] * h,
                         {{0, radii[i] * h, radii[i] * h}, {1, radii[i + 1] * h, radii[i + 1] * h}},
                         {1, 0, 0});
                emit(s, l, patch(0, 1, 0, 1, 10, 4, 0), rig, HAIR_LONG);
            }
        }
    }
}

void build_garment(MeshSurface& s, const std::string& shape, const Body& B, const Rig& rig) {
    float h = B.type.height;
    auto shirt = [&](float inf, bool sleeves_long, bool sleeves, bool collar) {
        emit(s, B.torso, ring(0, 0.93f, 14, inf * h, 24), rig, TORSO);
        // The tail is 0.002 h looser than the torso piece and hangs outside it; on a T-shirt that
        // makes 0.012, just clear of the jeans at 0.010.
        emit(s, B.hips, ring(0.5f, 1, 4, (inf + 0.002f) * h, 24), rig, HIPS);
        if (sleeves) {
            add_both(s, B.upperarm, ring(0, sleeves_long ? 1.0f : 0.55f, 6, (inf + 0.002f) * h, 14),
                     rig, B.arm_up);
        }
        if (sleeves_long) add_both(s, B.forearm, ring(0, 0.92f, 6, inf * h, 14), rig, B.arm_fore);
        if (collar) emit(s, B.neck, ring(0, 0.35f, 2, 0.018f * h, 16), rig, NECK);
    };
    if (shape == "tshirt" || shape == "police_shirt_short")
        shirt(0.010f, false, true, false);
    else if (shape == "longsleeve")
        shirt(0.010f, true, true, false);
    else if (shape == "police_shirt")
        shirt(0.012f, true, true, true);
    else if (shape == "tanktop")
        shirt(0.008f, false, false, false);
    else if (shape == "jacket")
        shirt(0.026f, true, true, true);
    else if (shape == "jeans" || shape == "police_pants") {
        emit(s, B.hips, ring(0, 0.9f, 8, 0.010f * h, 24), rig, HIPS);
        // Each thigh runs on a little way down the leg, inside the looser piece below: ending
        // edge to edge at the knee, where the two pieces meet at an angle, they left a thin
        // gap that showed the street through the leg.
        for (int side = 0; side < 2; ++side) {
            Loft thigh = B.thigh[side];
            // A copy, not a reference: push_back may move the vector's storage.
            const Section knee = thigh.sections.back();
            // With a fifth section the old knee moves from v = 1 to 0.75, so the full ring below
            // takes in the added length.
            thigh.sections.push_back({B.calf[side].center(0.12f), knee.r1, knee.r2, knee.exponent});
            emit(s, thigh, ring(0, 1, 12, 0.012f * h, 16), rig, B.leg_thigh[side]);
        }
        // At 0.014 h against 0.012, the lower leg covers the end of the thigh piece.
        add_both(s, B.calf, ring(0, 0.93f, 10, 0.014f * h, 16), rig, B.leg_calf);
    } else if (shape == "shorts") {
        emit(s, B.hips, ring(0, 0.9f, 8, 0.012f * h, 24), rig, HIPS);
        add_both(s, B.thigh, ring(0, 0.62f, 6, 0.018f * h, 16), rig, B.leg_thigh);
    } else if (shape == "skirt") {
        // One tube spans both legs, widening from 0.168 at the hip to 0.215 at the hem before the
        // body factors; the HIPS list includes both thighs, so the cloth can follow either leg.
        Loft l = vertical({{0.60f, 0.215f, 0.165f, 0, 2},
                           {0.80f, 0.19f * B.type.hips, 0.14f, 0, 2},
                           {0.97f, 0.168f * B.type.hips, 0.112f, -0.005f, 2.2f},
                           {1.03f, 0.153f * B.type.waist, 0.103f, 0, 2.2f}},
                          h);
        emit(s, l, ring(0, 1, 8, 0, 28), rig, HIPS);
    } else if (shape == "sneakers" || shape == "boots" || shape == "police_boots") {
        add_both(s, B.foot, ring(0, 1, 12, 0.009f * h, 16), rig, B.leg_foot);
        // Calf v runs downward from the knee, so 0.86 stops a little above the ankle while 0.45
        // reaches about halfway up.
        float top = shape == "sneakers" ? 0.86f : 0.45f;
        add_both(s, B.calf, ring(top, 1, 4, 0.012f * h, 16), rig, B.leg_calf);
    } else if (shape == "cap" || shape == "police_cap" || shape == "beanie" ||
               shape == "police_beret") {
        Loft l = B.head[0];
        // Without this the brow, centred on row 4.8, would print through a band as low as the
        // beanie's at row 5.
        l.bump = nullptr;
        float lo = shape == "beanie" ? 5.0f : 5.7f;
        float inflate = (shape == "beanie" ? 0.026f : 0.02f) * h;
        if (shape == "police_beret") {
            // Slouch toward one side: u = 0.2 is the left, slightly behind the ear, and row 7.6 is
            // near the crown.
            l.bump = [](float u, float v) {
                return 0.025f * gauss(wrapd(u, 0.2f), v - 7.6f / 9, 0.25f, 0.12f);
            };
        }
        emit(s, l, ring(lo / 9, 1, 6, inflate, 28), rig, HEAD);
        if (shape == "cap" || shape == "police_cap") {  // brim toward the front
            // Front centre of the band. The brim starts 0.02 h behind this point, so its open end
            // is tucked inside the hat.
            glm::vec3 c = l.point(0.5f, lo / 9, inflate);
            // The brim is a flattened loft lying forward: treat its v as the forward direction.
            Loft flat =
                limb(c + glm::vec3(0, -0.006f, -0.02f) * h, c + glm::vec3(0, -0.018f, 0.075f) * h,
                     {{0, 0.078f * h, 0.004f * h},
                      {0.7f, 0.07f * h, 0.004f * h},
                      {1, 0.01f * h, 0.003f * h}},
                     {1, 0, 0});
            emit(s, flat, patch(0, 1, 0, 1, 16, 4, 0), rig, HEAD);
        }
    } else if (shape == "glasses") {
        const Loft& l = B.head[0];
        float v = 3.75f / 9;
        for (float du : {-0.055f, 0.055f}) {
            glm::vec3 c = l.point(0.5f + du, v, 0.012f * h);
            std::vector<glm::vec3> loop;
            // Thirteen points for twelve segments: the last repeats the first and closes the rim.
            for (int i = 0; i <= 12; i++) {
                float a = 6.2831853f * float(i) / 12.0f;
                loop.push_back(c + glm::vec3(std::cos(a) * 0.022f, std::sin(a) * 0.016f, 0) * h);
            }
            emit_tube(s, loop, 0.0025f * h, rig, HEAD, 5);
            emit_ellipsoid(s, c, glm::vec3(0.02f, 0.014f, 0.002f) * h, rig, HEAD, 8);  // lens
        }
        glm::vec3 a = l.point(0.445f, v, 0.012f * h), b = l.point(0.555f, v, 0.012f * h);
        emit_tube(s, {a, b}, 0.002f * h, rig, HEAD, 5);
        for (float side : {0.38f, 0.62f}) {  // temples back to the ears
            glm::vec3 f = l.point(side, v, 0.012f * h),
                      e = l.point(side < 0.5f ? 0.25f : 0.75f, v, 0.014f * h);
            emit_tube(s, {f, e}, 0.002f * h, rig, HEAD, 5);
        }
    } else if (shape == "bandana") {
        // Built on head shape 2, whose jaw is wider and squarer than the oval's. Covering u from
        // 0.16 to 0.84 leaves the back of the head bare.
        for (int hs = 0; hs < 1; hs++)
            emit(s, B.head[2], patch(0.16f, 0.84f, 0.3f / 9, 3.4f / 9, 20, 8, 0.014f * h), rig,
                 HEAD);
    } else if (shape == "chain") {
        std::vector<glm::vec3> loop;
        for (int i = 0; i <= 24; i++) {
            float a = 6.2831853f * float(i) / 24.0f;
            // front is zero over the back half and 1 at the middle of the chest. Squaring it
            // starts the drop gently at the sides: the chain hangs at 1.465 behind and 1.415 in
            // front.
            float front = std::max(0.0f, std::sin(a));
            loop.push_back(glm::vec3(std::cos(a) * 0.075f, 1.465f - 0.05f * front * front,
                                     -0.015f + std::sin(a) * 0.07f + 0.02f * front) *
                           h);
        }
        emit_tube(s, loop, 0.004f * h, rig, {{"spine_03"}, {"neck_01", 1.3f}}, 5);
    } else if (shape == "watch") {
        emit(s, B.forearm[0], ring(0.84f, 0.94f, 2, 0.008f * h, 12), rig, B.arm_fore[0]);
        // The arm's side vector points up, so u = 0.25 is the upper side of the wrist.
        glm::vec3 c = B.forearm[0].point(0.25f, 0.89f, 0.012f * h);
        emit_ellipsoid(s, c, glm::vec3(0.014f, 0.006f, 0.014f) * h, rig, B.arm_fore[0], 8);
    } else if (shape == "earrings") {
        for (float u : {0.25f, 0.75f}) {
            glm::vec3 c = B.head[0].point(u, 3.3f / 9, 0.006f * h);
            emit_ellipsoid(s, c, glm::vec3(0.006f) * h, rig, HEAD, 6);
        }
    } else if (shape == "backpack") {
        // The near-zero first and last rows close the box; between 1.10 and 1.11 it opens to
        // almost full size, which gives a nearly flat base.
        Loft l = vertical({{1.10f, 0.003f, 0.003f, -0.17f, 2},
                           {1.11f, 0.13f, 0.05f, -0.17f, 3.5f},
                           {1.25f, 0.14f, 0.06f, -0.175f, 3.5f},
                           {1.38f, 0.13f, 0.05f, -0.165f, 3.5f},
                           {1.40f, 0.003f, 0.003f, -0.16f, 2}},
                          h);
        emit(s, l, ring(0, 1, 8, 0, 20), rig, PACK);
        for (float x : {-0.09f, 0.09f}) {  // straps over the shoulders
            std::vector<glm::vec3> strap = {{x, 1.38f, -0.13f},
                                            {x * 1.1f, 1.47f, -0.03f},
                                            {x * 1.1f, 1.40f, 0.10f},
                                            {x, 1.20f, 0.115f}};
            for (auto& p : strap)
                p *= h;
            emit_tube(s, strap, 0.008f * h, rig, TORSO, 5);
        }
    } else if (shape == "vest" || shape == "police_vest") {
        Loft l = B.torso;
        for (auto& sec : l.sections)
            sec.exponent += 0.6f;
        float inflate = (shape == "vest" ? 0.022f : 0.035f) * h;
        emit(s, l, ring(0.05f, 0.88f, 10, inflate, 24), rig, TORSO);
        if (shape == "police_vest") {  // pouches across the front
            for (float u : {0.42f, 0.5f, 0.58f}) {
                // Measured with the vest's own inflate plus 0.015 h, so the pouches sit on its
                // outer face.
                glm::vec3 c = l.point(u, 0.3f, inflate + 0.015f * h);
                emit_ellipsoid(s, c, glm::vec3(0.022f, 0.03f, 0.014f) * h, rig, TORSO, 8);
            }
        }
    } else if (shape == "belt" || shape == "police_belt") {
        emit(s, B.hips, ring(0.8f, 0.97f, 2, 0.02f * h, 24), rig, HIPS);
        if (shape == "police_belt") {  // holster on the right hip
            // u = 0.8 is the right side, a little to the back; the centre then drops 0.06 h so the
            // holster hangs below the belt.
            glm::vec3 c = B.hips.point(0.8f, 0.8f, 0.04f * h) - glm::vec3(0, 0.06f, 0) * h;
            emit_ellipsoid(s, c, glm::vec3(0.02f, 0.07f, 0.04f) * h, rig, {{"pelvis"}, {"thigh_r"}},
                           8);
        }
    }
}

}  // namespace

std::string head_part(int h) {
    return "head_" + std::to_string(h);
}
// Class beards with shape 3 gives beard_h3; other classes keep their name, as in makeup_h3.
std::string feature_part(const std::string& cls, int h) {
    return (cls == "beards" ? std::string("beard") : cls) + "_h" + std::to_string(h);
}
std::string body_part(const std::string& cls) {
    return "body." + cls;
}

ModelParts build_model(const ModelSpec& spec, bool reduced) {
    ModelParts out;
    BodyType type = body_type(spec.female);
    out.rig = make_rig(type);
    const Rig& rig = out.rig;
    // The rig must come first, since the limb lofts are placed on its joints.
    Body B = make_body(type, rig);
    float h = type.height;
    out.mesh.name = "character";
    auto add = [&](MeshSurface s) {
        // Record the name before the surface is moved from. Names and surfaces are pushed in step,
        // so they share one index.
        out.parts.push_back(s.name);
        out.mesh.surfaces.push_back(std::move(s));
    };
    auto part = [&](const std::string& name) { return new_part(name, "character"); };

    for (const char* cls : BODY_CLASSES) {
        MeshSurface s = part(body_part(cls));
        std::string c = cls;
        if (c == "torso") emit(s, B.torso, ring(0, 1, 16, 0, 24), rig, TORSO);
        if (c == "hips") emit(s, B.hips, ring(0, 1, 10, 0, 24), rig, HIPS);
        if (c == "neck") emit(s, B.neck, ring(0, 1, 4, 0, 16), rig, NECK);
        if (c == "upperarms") add_both(s, B.upperarm, ring(0, 1, 8, 0, 14), rig, B.arm_up);
        if (c == "forearms") add_both(s, B.forearm, ring(0, 1, 8, 0, 14), rig, B.arm_fore);
        if (c == "hands") {
            add_both(s, B.hand, ring(0, 1, 8, 0, 12), rig, B.arm_hand);
            for (int side = 0; side < 2; side++) {  // thumbs, toward the front of the palm
                const char* hand = side == 0 ? "hand_l" : "hand_r";
                glm::vec3 base = rig.heads[size_t(rig.find(hand))];
                glm::vec3 d = glm::normalize(rig.tails[size_t(rig.find(hand))] - base);
                // The thumb starts 0.02 h forward of the hand's axis and leaves along equal parts
                // of hand direction and forward, 45 degrees when the two are perpendicular.
                glm::vec3 a = base + d * 0.012f * h + glm::vec3(0, 0, 0.02f) * h;
                glm::vec3 b = a + glm::normalize(d * 0.7f + glm::vec3(0, 0, 0.7f)) * 0.06f * h;
                Loft thumb = limb(a, b,
                                  {{0, .012f * h, .011f * h},
                                   {.6f, .010f * h, .009f * h},
                                   {1, .003f * h, .003f * h}},
                                  {0, 1, 0});
                emit(s, thumb, ring(0, 1, 3, 0, 8), rig, B.arm_hand[side]);
            }
        }
        if (c == "thighs") add_both(s, B.thigh, ring(0, 1, 10, 0, 16), rig, B.leg_thigh);
        if (c == "calves") add_both(s, B.calf, ring(0, 1, 10, 0, 16), rig, B.leg_calf);
        if (c == "feet") add_both(s, B.foot, ring(0, 1, 12, 0, 16), rig, B.leg_foot);
        add(std::move(s));
    }
    for (int hs = 1; hs <= HEAD_SHAPES; hs++) {
        MeshSurface s = part(head_part(hs));
        // 27 grid steps over nine section intervals make three per interval, so every section lies
        // on a grid row and its shape is kept.
        emit(s, B.head[hs - 1], ring(0, 1, 27, 0, 32), rig, HEAD);
        add(std::move(s));
    }
    for (const char* cls : {"beards", "eyebrown", "makeup"}) {
        // One copy per head shape, because the jaw and cheeks under the overlay differ. Inflate
        // stacks them: makeup at 0.0025, eyebrows at 0.0035, beard at 0.004.
        for (int hs = 1; hs <= HEAD_SHAPES; hs++) {
            MeshSurface s = part(feature_part(cls, hs));
            std::string c = cls;
            const Loft& l = B.head[hs - 1];
            if (c == "beards")
                emit(s, l, patch(0.14f, 0.86f, 0.4f / 9, 3.4f / 9, 22, 10, 0.004f * h), rig, HEAD);
            if (c == "eyebrown")
                emit(s, l, patch(0.4f, 0.6f, 4.05f / 9, 4.7f / 9, 12, 3, 0.0035f * h), rig, HEAD);
            if (c == "makeup")
                emit(s, l, patch(0.36f, 0.64f, 1.2f / 9, 4.9f / 9, 12, 12, 0.0025f * h), rig, HEAD);
            add(std::move(s));
        }
    }
    auto styles = hair_styles(spec.female, reduced);
    for (size_t i = 0; i < styles.size(); i++) {
        std::string name = "hair_" + std::to_string(i + 1);
        MeshSurface s = part(name);
        build_hair(s, styles[i].kind, B, rig);
        out.hairs.push_back(name);
        add(std::move(s));
    }
    for (const auto& sh : shapes()) {
        if (sh.police != spec.police) continue;
        // Gender 1 shapes go to male models and 2 to female ones; other values go to both.
        if (sh.gender == 2 && !spec.female) continue;
        if (sh.gender == 1 && spec.female) continue;
        MeshSurface s = part(sh.part);
        build_garment(s, sh.part, B, rig);
        add(std::move(s));
    }
    for (const auto& a : tattoo_areas()) {
        MeshSurface s = part(a.part);
        // Just off the skin, and less than the thinnest shirt at 0.008, so clothing covers a
        // tattoo.
        float inf = 0.0015f * h;
        if (a.id == "arm_l")
            emit(s, B.upperarm[0], patch(0.05f, 0.55f, 0.15f, 0.85f, 8, 8, inf), rig, B.arm_up[0]);
        if (a.id == "arm_r")
            emit(s, B.upperarm[1], patch(0.05f, 0.55f, 0.15f, 0.85f, 8, 8, inf), rig, B.arm_up[1]);
        if (a.id == "chest")
            emit(s, B.torso, patch(0.36f, 0.64f, 0.5f, 0.8f, 10, 8, inf), rig, TORSO);
        // A negative start works because u wraps: -0.16 to 0.16 is centred on the back with no
        // seam down the middle.
        if (a.id == "back")
            emit(s, B.torso, patch(-0.16f, 0.16f, 0.4f, 0.85f, 10, 10, inf), rig, TORSO);
        if (a.id == "leg_l")
            emit(s, B.thigh[0], patch(0.36f, 0.64f, 0.15f, 0.7f, 8, 10, inf), rig, B.leg_thigh[0]);
        if (a.id == "leg_r")
            emit(s, B.thigh[1], patch(0.36f, 0.64f, 0.15f, 0.7f, 8, 10, inf), rig, B.leg_thigh[1]);
        if (a.id == "neck") emit(s, B.neck, patch(0.58f, 0.9f, 0.1f, 0.9f, 8, 6, inf), rig, NECK);
        add(std::move(s));
    }
    return out;
}

}  // namespace vel::chargen
