// The rig's random generator and its particles: emission ranges and order of
// draws, the sparkle burst, the step with gravity and life, the cap, fading
// and the edge skip when drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/mascot/particles.h"
#include "common/render/embedded_fonts.h"

namespace {

// Placed away from the origin so that the range checks below, written against centreX() and y,
// catch any emitter that ignores the panel's offset.
constexpr sv::PanelRect kEditorPanel{272.0f, 240.0f, 316.0f, 290.0f};

// Each call advances the state in place and returns a draw. Both the draw and the new state are
// compared exactly, so changing the multiplier, the increment or the bits kept breaks the replay.
TEST(RigRandom, ReplaysTheSameSequenceFromTheSeed) {
  // Reference values of the 32-bit LCG (x * 1664525 + 1013904223) from seed 7,
  // top 24 bits over 2^24, computed independently.
  const std::uint32_t states[] = {1025555898u, 3923423697u, 2630631676u, 3981355051u, 211918734u};
  const float draws[] = {0.23878079652786255f, 0.9134932160377502f, 0.6124916076660156f, 0.9269814491271973f,
                         0.04934114217758179f};
  std::uint32_t rng = sv::kRigRandomSeed;
  for (int i = 0; i < 5; ++i) {
    // Exact float equality holds because a 24-bit integer divided by 2^24 is exactly representable
    // in a float.
    EXPECT_EQ(sv::nextRigRandom(rng), draws[i]) << i;
    EXPECT_EQ(rng, states[i]) << i;
  }
}

TEST(ParticleEmitters, FirstNoteFromTheSeedUsesTheDrawsInOrder) {
  // Draws from seed 7: r1 0.2388 (left), r2 0.9135, r3 0.6125, r4 0.9270,
  // r5 0.0493, r6 0.8558, r7 0.3610.
  const sv::PanelRect panel{0.0f, 0.0f, 316.0f, 290.0f};
  std::vector<sv::Particle> particles;
  std::uint32_t rng = sv::kRigRandomSeed;
  sv::emitNoteOrHeart(particles, panel, rng, sv::particleNote);
  ASSERT_EQ(particles.size(), 1u);
  const sv::Particle& p = particles[0];
  // The panel starts at the origin and is 316 wide, so centreX is 158. A left-hand note subtracts
  // its offset: 158 - (104 + 30 * 0.9135) gives about 26.60.
  EXPECT_NEAR(p.x, 158.0f - (104.0f + 30.0f * 0.9134932f), 1e-4);
  EXPECT_NEAR(p.y, 120.0f + 40.0f * 0.6124916f, 1e-4);
  // On the left the horizontal speed is 6 * r4 - 9, about -3.44, which falls in [-9, -3] and so
  // points outwards.
  EXPECT_NEAR(p.vx, 6.0f * 0.9269814f - 9.0f, 1e-5);
  EXPECT_NEAR(p.vy, -38.0f - 18.0f * 0.0493411f, 1e-5);
  EXPECT_NEAR(p.spin, 6.0f * 0.8557835f, 1e-5);
  EXPECT_NEAR(p.colour.r, sv::violet.r + (sv::pink.r - sv::violet.r) * 0.3609851f, 1e-6);
  EXPECT_NEAR(p.colour.g, sv::violet.g + (sv::pink.g - sv::violet.g) * 0.3609851f, 1e-6);
  EXPECT_EQ(p.age, 0.0f);
  EXPECT_EQ(p.life, sv::kNoteLifeSec);
  EXPECT_EQ(p.kind, sv::particleNote);
}

TEST(ParticleEmitters, NotesAndHeartsAppearBesideTheHeadDriftingOutwardsAndUp) {
  std::vector<sv::Particle> particles;
  std::uint32_t rng = sv::kRigRandomSeed;
  // Notes and hearts alternate over 400 emissions, so every check below must hold for both kinds.
  for (int i = 0; i < 400; ++i) sv::emitNoteOrHeart(particles, kEditorPanel, rng, i % 2 ? sv::particleHeart : sv::particleNote);
  const float centreX = kEditorPanel.centreX();
  int left = 0;
  int right = 0;
  for (const sv::Particle& p : particles) {
    const float offset = std::fabs(p.x - centreX);
    // The offset from the centre is 104 + 30 * r with r in [0, 1), which keeps it in [104, 134].
    // The vertical speed below is -38 - 18 * r, which keeps it in [-56, -38].
    EXPECT_GE(offset, 104.0f);
    EXPECT_LE(offset, 134.0f);
    EXPECT_GE(p.y, kEditorPanel.y + 120.0f);
    EXPECT_LE(p.y, kEditorPanel.y + 160.0f);
    EXPECT_LE(p.vy, -38.0f);
    EXPECT_GE(p.vy, -56.0f);
    if (p.x < centreX) {
      ++left;
      EXPECT_GE(p.vx, -9.0f);
      EXPECT_LE(p.vx, -3.0f);
    } else {
      ++right;
      EXPECT_GE(p.vx, 3.0f);
      EXPECT_LE(p.vx, 9.0f);
    }
    EXPECT_GE(p.spin, 0.0f);
    EXPECT_LT(p.spin, 6.0f);
    // Between violet and pink.
    EXPECT_GE(p.colour.r, sv::violet.r);
    EXPECT_LE(p.colour.r, sv::pink.r);
    EXPECT_GE(p.colour.b, sv::pink.b);
    EXPECT_LE(p.colour.b, sv::violet.b);
  }
  // About 200 particles per side are expected; a bound of 150 rejects an emitter stuck on one
  // side.
  EXPECT_GT(left, 150);
  EXPECT_GT(right, 150);
  // Seven draws per particle.
  std::uint32_t expected = sv::kRigRandomSeed;
  // Both kinds consume exactly seven draws. A different count would shift every later particle and
  // leave rng away from this replay.
  for (int i = 0; i < 400 * 7; ++i) sv::nextRigRandom(expected);
  EXPECT_EQ(rng, expected);
}

TEST(ParticleEmitters, SparkleBurstFliesOutAndFallsBackUnderGravity) {
  std::vector<sv::Particle> particles;
  std::uint32_t rng = sv::kRigRandomSeed;
  sv::emitSparkleBurst(particles, kEditorPanel, rng);
  ASSERT_EQ(particles.size(), std::size_t(sv::kSparklesPerBurst));
  const sv::RGB gold = sv::rgb8(255, 242, 168);
  std::vector<float> startVy;
  for (std::size_t i = 0; i < particles.size(); ++i) {
    const sv::Particle& p = particles[i];
    EXPECT_EQ(p.kind, sv::particleSparkle);
    EXPECT_EQ(p.x, kEditorPanel.centreX());
    EXPECT_EQ(p.y, kEditorPanel.y + 70.0f);
    EXPECT_EQ(p.life, 1.3f);
    // Adding 60 back removes the common upward lift, leaving each sparkle's own outward speed,
    // which must lie in [60, 130].
    const float speed = std::hypot(p.vx, p.vy + 60.0f);  // the burst is lifted by 60 units/s
    EXPECT_GE(speed, 60.0f - 1e-3f);
    EXPECT_LE(speed, 130.0f + 1e-3f);
    // Colours cycle gold, violet, pink by index mod 3. Only green and blue are compared.
    const sv::RGB expected = i % 3 == 0 ? gold : (i % 3 == 1 ? sv::violet : sv::pink);
    EXPECT_EQ(p.colour.g, expected.g) << i;
    EXPECT_EQ(p.colour.b, expected.b) << i;
    startVy.push_back(p.vy);
  }
  // One second later every sparkle falls 120 units/s faster; all are still alive.
  for (int frame = 0; frame < 100; ++frame) sv::stepParticles(particles, 0.01f);
  ASSERT_EQ(particles.size(), std::size_t(sv::kSparklesPerBurst));
  for (std::size_t i = 0; i < particles.size(); ++i) EXPECT_NEAR(particles[i].vy - startVy[i], 120.0f, 1e-3) << i;
  // Thirty-one more steps take the age to about 1.31, past the 1.3 life, so the whole burst is
  // removed.
  for (int frame = 0; frame < 31; ++frame) sv::stepParticles(particles, 0.01f);
  EXPECT_TRUE(particles.empty());
}

TEST(ParticleStep, MovesWithTheOldVelocityAndKeepsAParticleAtTheEndOfItsLife) {
  std::vector<sv::Particle> particles;
  sv::Particle note;
  note.vx = 10.0f;
  note.vy = -20.0f;
  note.life = 1.6f;
  note.kind = sv::particleNote;
  sv::Particle sparkle = note;
  sparkle.kind = sv::particleSparkle;
  sparkle.life = 5.0f;
  particles = {note, sparkle};
  // 0.8 + 0.8 is exactly 1.6 in float: the note sits at age == life.
  sv::stepParticles(particles, 0.8f);
  // The step moves y by the old vy (-20 * 0.8 = -16) before gravity adds 120 * 0.8 = 96 to vy.
  EXPECT_NEAR(particles[1].y, -16.0f, 1e-5);  // old velocity first, then gravity
  EXPECT_NEAR(particles[1].vy, -20.0f + 96.0f, 1e-4);
  EXPECT_EQ(particles[0].vy, -20.0f);  // notes do not fall
  EXPECT_NEAR(particles[0].spin, 2.4f, 1e-6);
  sv::stepParticles(particles, 0.8f);
  ASSERT_EQ(particles.size(), 2u);
  // With age exactly equal to life the note is still kept, so removal needs age to exceed life.
  // Its fade is already 0.
  EXPECT_EQ(particles[0].age, particles[0].life);
  EXPECT_EQ(sv::particleFade(particles[0]), 0.0f);
  // Another 0.01 pushes the note past its life. It is dropped while the sparkle, with life 5,
  // survives.
  sv::stepParticles(particles, 0.01f);
  ASSERT_EQ(particles.size(), 1u);
  EXPECT_EQ(particles[0].kind, sv::particleSparkle);
}

TEST(ParticleStep, CapKeepsTheNewestSixty) {
  std::vector<sv::Particle> particles(75);
  for (std::size_t i = 0; i < particles.size(); ++i) particles[i].x = float(i);
  // The oldest entries sit at the front: 75 particles cut to 60 leave the ones tagged 15 through
  // 74, in order.
  sv::capParticles(particles);
  ASSERT_EQ(particles.size(), sv::kMaxParticles);
  EXPECT_EQ(particles.front().x, 15.0f);
  EXPECT_EQ(particles.back().x, 74.0f);
}

TEST(ParticleFade, RisesOverTheFirstFifteenPercentThenFallsToZero) {
  struct Case {
    float age;
    float fade;
  };
  // With life 2 the rise lasts 0.3 s, so age 0.15 gives 0.5 and age 0.3 gives 1. The fall then
  // spans 1.7 s, so age 1.15 gives (2 - 1.15) / 1.7 = 0.5.
  const Case cases[] = {{0.0f, 0.0f}, {0.15f, 0.5f}, {0.3f, 1.0f}, {1.15f, 0.5f}, {2.0f, 0.0f}};
  for (const Case& c : cases) {
    sv::Particle p;
    p.life = 2.0f;
    p.age = c.age;
    EXPECT_NEAR(sv::particleFade(p), c.fade, 1e-5) << c.age;
  }
}

TEST(ParticleDrawing, SkipsParticlesNearThePanelEdges) {
  const sv::PanelRect panel{0.0f, 0.0f, 100.0f, 100.0f};
  struct Case {
    float x, y;
    bool drawn;
  };
  // On a 100-unit panel at scale 1 a particle is drawn only when x is in [12, 86] and y is in [18,
  // 90]. Both bounds are inclusive and are probed 0.1 either side.
  const Case cases[] = {{50.0f, 50.0f, true},  {12.0f, 50.0f, true},  {11.9f, 50.0f, false},
                        {86.0f, 50.0f, true},  {86.1f, 50.0f, false}, {50.0f, 18.0f, true},
                        {50.0f, 17.9f, false}, {50.0f, 90.0f, true},  {50.0f, 90.1f, false}};
  for (const Case& c : cases) {
    sv::Canvas canvas;
    canvas.setSize(100, 100, 1.0f);
    sv::Particle p;
    p.x = c.x;
    p.y = c.y;
    p.life = 1.0f;
    p.age = 0.5f;
    p.kind = sv::particleHeart;
    // A fresh blank canvas per case means any non-zero pixel counts as drawn. Age 0.5 of life 1 is
    // well past the fade-in.
    sv::drawParticles(canvas, panel, {p});
    bool touched = false;
    for (std::uint32_t px : canvas.pixels) touched = touched || px != 0;
    EXPECT_EQ(touched, c.drawn) << c.x << "," << c.y;
  }
}

// A Z wears a dark outline on every side, so the pale letter reads even on
// the lavender hair it rises over.
TEST(ParticleDrawing, ZIsOutlinedOnEverySide) {
  constexpr std::uint32_t kLavender = 0xC9A2FFu;
  constexpr std::uint32_t kZFill = 0xBFD8FFu;  // (191, 216, 255)
  sv::Canvas canvas;
  // At scale 2 the particle at logical (50, 50) lands near device pixel (100, 100).
  canvas.setSize(200, 200, 2.0f);
  ASSERT_TRUE(sv::loadFonts(canvas, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold()));
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), kLavender);
  sv::Particle p;
  p.x = 50.0f;
  p.y = 50.0f;
  p.life = 2.0f;
  // Age 0.3 of life 2 is 15%, where the fade reaches 1, so the core shows the exact fill colour.
  p.age = 0.3f;  // fully faded in
  p.kind = sv::particleZ;
  sv::drawParticles(canvas, {0.0f, 0.0f, 100.0f, 100.0f}, {p});

  auto pixel = [&](int i, int j) { return canvas.pixels[std::size_t(j) * std::size_t(canvas.width) + std::size_t(i)]; };
  // A pixel is dark when its channel sum is below 300. Lavender sums to 618 and the Z fill to 662,
  // so neither counts as dark.
  auto dark = [](std::uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 300u; };
  // From every pixel of the letter's solid core, walking out in each of the
  // four directions meets a dark pixel before any untouched lavender.
  int core = 0;
  int open = 0;
  const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  // The 4-pixel margin keeps every walk of up to four steps inside the canvas.
  for (int j = 4; j < canvas.height - 4; ++j) {
    for (int i = 4; i < canvas.width - 4; ++i) {
      if (pixel(i, j) != kZFill) continue;
      ++core;
      for (const auto& step : steps) {
        // Blended edge pixels neither stop nor fail a walk. A walk that finds neither dark nor
        // lavender within four steps is not counted as open.
        for (int k = 1; k <= 4; ++k) {
          const std::uint32_t c = pixel(i + k * step[0], j + k * step[1]);
          if (dark(c)) break;
          if (c == kLavender) {
            ++open;
            break;
          }
        }
      }
    }
  }
  // Requiring more than 40 core pixels stops open == 0 from passing when no Z is drawn.
  EXPECT_GT(core, 40);
  EXPECT_EQ(open, 0);
}

}  // namespace
