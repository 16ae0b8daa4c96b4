// The spatial modes heard: placed sounds through OpenAL Soft's HRTF (their direction, the ears'
// time and level differences, the colour of front and back), unplaced sounds past it, the pools'
// volumes, and the pan law of unplaced sounds against that of placed ones.
#include <complex>

#include "render_fixture.h"

namespace ambiora {
namespace {

using namespace render;

// The lag (in frames) at which the left channel best matches the right one: positive when the
// right ear hears the sound first.
int right_ear_lead(const Heard& heard, int most) {
  const std::vector<float>& l = heard.left.samples;
  const std::vector<float>& r = heard.right.samples;
  int best_lag = 0;
  double best = -1e300;
  for (int lag = -most; lag <= most; ++lag) {
    double sum = 0;
    for (size_t n = size_t(most); n + size_t(most) < r.size(); ++n)
      sum += double(r[n]) * l[size_t(int64_t(n) + lag)];
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  return best_lag;
}

// In place, radix 2.
void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The power of both ears in third-octave bands from 250 Hz to 16 kHz, in decibels (averaged
// over Hann-windowed frames).
std::vector<double> band_levels(const Heard& heard) {
  constexpr size_t kFrame = 2048;
  std::vector<double> power(kFrame / 2, 0);
  for (const Channel* c : {&heard.left, &heard.right}) {
    for (size_t start = 0; start + kFrame <= c->samples.size(); start += kFrame / 2) {
      std::vector<std::complex<double>> a(kFrame);
      for (size_t i = 0; i < kFrame; ++i)
        a[i] = c->samples[start + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFrame));
      fft(a);
      for (size_t k = 0; k < kFrame / 2; ++k) power[k] += std::norm(a[k]);
    }
  }
  std::vector<double> bands;
  for (double low = 250; low < 16000; low *= std::pow(2.0, 1.0 / 3)) {
    const double high = low * std::pow(2.0, 1.0 / 3);
    double sum = 0;
    for (size_t k = 0; k < kFrame / 2; ++k) {
      const double hz = double(k) * kOutputRate / kFrame;
      if (hz >= low && hz < high) sum += power[k];
    }
    bands.push_back(10 * std::log10(std::max(sum, 1e-30)));
  }
  return bands;
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double most = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

class HrtfTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    // Only a set made for the output's rate can be used: the first that the output takes.
    for (const std::string& set : audio->hrtf_sets()) {
      if (pools->use_hrtf(set) == set) {
        hrtf = set;
        break;
      }
    }
    if (hrtf.empty())
      GTEST_SKIP() << "no HRTF set for " << kOutputRate
                   << " Hz (Debian's libopenal-data has one; scripts/install-deps.sh installs it)";
    pools->use_hrtf("");
    write("noise.wav", noise_wav(2));
  }
  // A placed sound of noise, heard from the source tile by a listener at (0, 0, 0) facing north.
  Heard hear_noise_at(Tile source) {
    return hear(0, pools->play_3d(0, {.file = "noise.wav", .loop = true},
                                  {.listener = {0, 0, 0}, .source = source}));
  }
  std::string hrtf;
};

TEST_F(HrtfTest, ASourceToTheRightIsLouderAndEarlierInTheRightEar) {
  ASSERT_EQ(pools->use_hrtf(hrtf), hrtf);
  const Heard right = hear_noise_at({3, 0, 0});
  EXPECT_GT(right.balance_db(), 6);
  const int lead = right_ear_lead(right, 48);  // up to 1 ms
  EXPECT_GT(lead, 8) << "frames at 48 kHz";    // a head's width: some 0.5 ms
  EXPECT_LT(lead, 48);

  // To the left the same, mirrored; in front, neither ear first.
  const Heard left = hear_noise_at({-3, 0, 0});
  EXPECT_LT(left.balance_db(), -6);
  EXPECT_NEAR(right_ear_lead(left, 48), -lead, 2);
  EXPECT_NEAR(right_ear_lead(hear_noise_at({0, 3, 0}), 48), 0, 2);

  // The pan has no time difference at all: the measure tells the modes apart.
  pools->use_hrtf("");
  EXPECT_EQ(right_ear_lead(hear_noise_at({3, 0, 0}), 48), 0);
}

TEST_F(HrtfTest, BehindSoundsUnlikeInFrontWhileThePanHearsThemAlike) {
  pools->set_steps(0, 22, 1, 0);  // no pitch drop behind: only the HRTF can tell them apart
  const Heard front_pan = hear_noise_at({0, 2, 0});
  const Heard behind_pan = hear_noise_at({0, -2, 0});
  EXPECT_LT(largest_difference(band_levels(front_pan), band_levels(behind_pan)), 0.5);

  ASSERT_EQ(pools->use_hrtf(hrtf), hrtf);
  const Heard front = hear_noise_at({0, 2, 0});
  const Heard behind = hear_noise_at({0, -2, 0});
  EXPECT_GT(largest_difference(band_levels(front), band_levels(behind)), 3);
  // The distance volume is the rule's either way (both are 2 tiles off): where the head does not
  // colour a sound, at its lowest band, both are as loud.
  EXPECT_NEAR(band_levels(front)[0], band_levels(behind)[0], 1.5);
  // Above is heard too, in a 3D map.
  const Heard above = hear_noise_at({0, 0, 2});
  EXPECT_GT(largest_difference(band_levels(front), band_levels(above)), 3);
}

TEST_F(HrtfTest, UnplacedSoundsAreTheSameToTheBitInEitherMode) {
  write("click.wav", tone_wav(0.3, 1000));
  write("stereo.wav", tone_wav(0.3, 440, 1000));
  // Every kind of unplaced sound at once: mono, mono panned, stereo, a volume, a pitch.
  auto play_all = [](SoundPools& p) {
    p.play(1, {.file = "click.wav"});
    p.play(1, {.file = "click.wav", .pan = -40, .volume = -6, .pitch = 120});
    p.play(1, {.file = "stereo.wav"});
  };
  play_all(*pools);
  const Heard pan = render(400);

  VirtualClock other_clock;
  std::unique_ptr<OpenALAudio> other = OpenALAudio::loopback(other_clock, kOutputRate, kPoolVoices);
  ASSERT_TRUE(other);
  SoundPools other_pools(*other, PackageKey{});
  other_pools.create(0, kEnvironmentPoolSetup);
  other_pools.create(1, kInterfacePoolSetup);
  other_pools.set_base_folder(1, dir.string());
  ASSERT_EQ(other_pools.use_hrtf(hrtf), hrtf);
  play_all(other_pools);
  const Heard through_hrtf = render_output(*other, other_clock, 400);

  ASSERT_GT(pan.left.rms(), 0.01);
  EXPECT_EQ(through_hrtf.left.samples, pan.left.samples);
  EXPECT_EQ(through_hrtf.right.samples, pan.right.samples);

  // A placed sound is not: it goes through the HRTF.
  pools->play_2d(0, {.file = "click.wav"}, {.listener = {0, 0, 0}, .source = {2, 0, 0}});
  other_pools.play_2d(0, {.file = "click.wav"}, {.listener = {0, 0, 0}, .source = {2, 0, 0}});
  EXPECT_NE(render_output(*other, other_clock, 300).right.samples, render(300).right.samples);
}

TEST_F(HrtfTest, ChangingTheModeKeepsEverySoundPlaying) {
  write("tone.wav", tone_wav(2, 1000));
  const int loop = pools->play_2d(0, {.file = "tone.wav", .loop = true},
                                  {.listener = {0, 0, 0}, .source = {2, 0, 0}});
  const int interface = pools->play(1, {.file = "tone.wav", .loop = true});
  EXPECT_GT(render(200).right.rms(), 0.05);
  for (const std::string& mode : {hrtf, std::string(), hrtf}) {
    ASSERT_EQ(pools->use_hrtf(mode), mode);
    EXPECT_GT(render(200).right.rms(), 0.05) << "after " << (mode.empty() ? "pan" : mode);
    EXPECT_EQ(pools->playing(0, loop), 1);
    EXPECT_EQ(pools->playing(1, interface), 1);
  }
}

TEST_F(HrtfTest, UnknownSetsLeaveThePan) {
  EXPECT_EQ(pools->use_hrtf("no such set"), "");
  write("tone.wav", tone_wav(1, 1000));
  // Still the pan: a source to the right has no lead.
  EXPECT_EQ(right_ear_lead(hear_noise_at({3, 0, 0}), 48), 0);
}

// The pools' own volumes, in both modes, measured.
TEST_F(HrtfTest, PoolVolumesChangeTheLevelByTheirDecibels) {
  write("tone.wav", tone_wav(2, 1000));
  for (const std::string& mode : {std::string(), hrtf}) {
    ASSERT_EQ(pools->use_hrtf(mode), mode);
    auto placed = [&] {
      return hear(0, pools->play_2d(0, {.file = "tone.wav", .loop = true},
                                    {.listener = {0, 0, 0}, .source = {1, 2, 0}}))
          .level_db();
    };
    auto fixed = [&] {
      return hear(1, pools->play(1, {.file = "tone.wav", .loop = true})).level_db();
    };
    const double placed_before = placed(), fixed_before = fixed();
    pools->set_volume(0, -6);
    pools->set_volume(1, 4);
    EXPECT_NEAR(placed() - placed_before, -6, 0.5) << mode;
    EXPECT_NEAR(fixed() - fixed_before, 4, 0.5) << mode;
    // A sound playing while the volume changes follows at once.
    const int slot = pools->play(1, {.file = "tone.wav", .loop = true});
    render(50);
    const double now = render(200).level_db();
    pools->set_volume(1, -10);
    render(50);
    EXPECT_NEAR(render(200).level_db() - now, -14, 0.5) << mode;
    pools->stop(1, slot);
    pools->set_volume(0, 0);
    pools->set_volume(1, 0);
  }
}

// Unplaced sounds are panned by the output's own law for placed ones, so that moving a sound
// between the two never changes its balance or level.
TEST_F(RenderTest, UnplacedPanMatchesThePlacedPanOnEachSide) {
  write("tone.wav", tone_wav(2, 1000));
  for (int pan : {-100, -70, -44, -20, 0, 10, 44, 66, 100}) {
    // One tile to the side with a pan step of the pan itself, no volume step: exactly that pan.
    pools->set_steps(0, float(std::abs(pan)), 0, 6);
    const Heard placed = hear(0, pools->play_2d(0, {.file = "tone.wav", .loop = true},
                                                {.listener = {0, 0, 0},
                                                 .source = {pan < 0   ? -1
                                                            : pan > 0 ? 1
                                                                      : 0,
                                                            0, 0}}));
    const Heard unplaced =
        hear(1, pools->play(1, {.file = "tone.wav", .loop = true, .pan = float(pan)}));
    for (auto side : {&Heard::left, &Heard::right}) {
      const double a = decibels((placed.*side).rms()), b = decibels((unplaced.*side).rms());
      if (a < -50 && b < -50) continue;  // both silent on that side
      EXPECT_NEAR(a, b, 0.3) << "pan " << pan << (side == &Heard::left ? " left" : " right");
    }
  }
}

}  // namespace
}  // namespace ambiora
