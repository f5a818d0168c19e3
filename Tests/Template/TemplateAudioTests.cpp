// The 4k intro template's debug_audio.so, built from the template's sources and driven
// through the studio's binding the way the engine and the run thread drive it; and the
// template's synthesizer on its own.

#include "Runtime/UAudioDLL.h"

#include "Platform/PlatformThread.h"

extern "C" {
#include "synth.h"
}

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t SongFrames = 8 * 4 * 22050; // 8 bars of 4 beats at 120 BPM
constexpr int16_t GuardSample = 0x5a5a;
constexpr uint32_t GuardFrames = 64;

bool WaitFor(const std::function<bool()>& ACondition, std::chrono::seconds ATimeout = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A render target as the engine makes one: zero-filled room for the song, here followed
// by guard frames that must stay untouched.
struct TRenderTarget {
    explicit TRenderTarget(uint32_t AFrames) : Samples(2 * (AFrames + GuardFrames), 0)
    {
        std::fill(Samples.end() - 2 * GuardFrames, Samples.end(), GuardSample);
    }
    std::vector<int16_t> Song(uint32_t AFrames) const
    {
        return {Samples.begin(), Samples.begin() + 2 * AFrames};
    }
    bool GuardIntact() const
    {
        return std::all_of(Samples.end() - 2 * GuardFrames, Samples.end(), [](int16_t A) { return A == GuardSample; });
    }
    std::vector<int16_t> Samples;
};

double Rms(const int16_t* AFirst, size_t ACount)
{
    double sum = 0;
    for (size_t i = 0; i < ACount; ++i)
        sum += double(AFirst[i]) * AFirst[i];
    return std::sqrt(sum / double(ACount));
}

class TemplateAudioTest : public ::testing::Test {
protected:
    void SetUp() override { UseDevice("none"); }
    void TearDown() override { unsetenv("INTROFORGER_AUDIO_DEVICE"); }

    static void UseDevice(const char* AName) { setenv("INTROFORGER_AUDIO_DEVICE", AName, 1); }

    std::unique_ptr<TAudioDLL> LoadLibrary()
    {
        auto dll = std::make_unique<TAudioDLL>(TEMPLATE_AUDIO_LIBRARY);
        EXPECT_TRUE(dll->Load());
        return dll;
    }

    // Renders the song as the engine does and waits until the handle is signalled.
    static void Render(TAudioDLL& ADll, TRenderTarget& ATarget)
    {
        ADll.FSetRenderedAudioBufferPtr(ATarget.Samples.data());
        ADll.FStartAudioRendererThread();
        const uintptr_t handle = ADll.FGetAudioRendererThreadHandle();
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(WaitFor([&] { return Platform::IsRendererHandleSignalled(handle); }));
        EXPECT_EQ(ADll.FGetAudioRendererThreadHandle(), handle); // unchanged until killed
        ADll.FKillAudioRendererThread();
        EXPECT_EQ(ADll.FGetAudioRendererThreadHandle(), 0u);
    }

    // Starts playing ALengthFrames frames from AFirst and returns when the position has
    // reached the region's end.
    static void PlayToTheEnd(TAudioDLL& ADll, int16_t* AFirst, uint32_t ALengthFrames)
    {
        ADll.FSetAudioPlaybackBufferPtr(AFirst);
        ADll.FSetAudioPlaybackBufferLengthBytes(int32_t(ALengthFrames * 4));
        ADll.FStartAudio();
        int32_t last = 0;
        bool monotonic = true;
        ASSERT_TRUE(WaitFor([&] {
            const int32_t position = ADll.FGetCurrentAudioPosition();
            monotonic = monotonic && position >= last;
            last = position;
            return position >= int32_t(ALengthFrames);
        }, 10s)) << "stuck at " << last;
        EXPECT_TRUE(monotonic);
    }
};

TEST_F(TemplateAudioTest, BindsEveryExportAndReportsTheSong)
{
    auto dll = LoadLibrary();
    ASSERT_TRUE(dll->GetLoaded());
    EXPECT_FLOAT_EQ(dll->FGetMusicBpm(), 120.0f);
    EXPECT_EQ(dll->FGetMusicSampleRate(), 44100u);
    EXPECT_EQ(dll->FGetMusicLengthSamples(), SongFrames);
    EXPECT_EQ(dll->FGetAudioRendererThreadHandle(), 0u);

    int16_t frames[8] = {};
    dll->FSetRenderedAudioBufferPtr(frames);
    dll->FSetAudioPlaybackBufferPtr(frames + 2);
    dll->FSetAudioPlaybackBufferLengthBytes(8);
    EXPECT_EQ(dll->FGetRenderedAudioBufferPtr(), frames);
    EXPECT_EQ(dll->FGetAudioPlaybackBufferPtr(), frames + 2);
    EXPECT_EQ(dll->FGetAudioPlaybackBufferLengthBytes(), 8);
    dll->FStopAudio(); // nothing plays: harmless
    EXPECT_EQ(dll->FGetCurrentAudioPosition(), 0);
}

TEST_F(TemplateAudioTest, RendersTheWholeSongTheSameEveryTime)
{
    auto dll = LoadLibrary();
    TRenderTarget first(SongFrames), second(SongFrames);
    Render(*dll, first);
    Render(*dll, second);

    EXPECT_TRUE(first.GuardIntact());
    EXPECT_TRUE(first.Song(SongFrames) == second.Song(SongFrames));
    // Every bar is audible, and the two sides differ (panning, detuning, echoes).
    const uint32_t bar = SongFrames / 8;
    for (uint32_t b = 0; b < 8; ++b)
        EXPECT_GT(Rms(first.Samples.data() + 2 * b * bar, 2 * bar), 2000.0) << "bar " << b;
    bool stereo = false;
    for (uint32_t f = 0; f < SongFrames && !stereo; ++f)
        stereo = first.Samples[2 * f] != first.Samples[2 * f + 1];
    EXPECT_TRUE(stereo);
}

TEST_F(TemplateAudioTest, KillStopsTheRendererAndAFreshStartRendersEverything)
{
    auto dll = LoadLibrary();
    TRenderTarget target(SongFrames);
    dll->FSetRenderedAudioBufferPtr(target.Samples.data());
    dll->FStartAudioRendererThread();
    ASSERT_NE(dll->FGetAudioRendererThreadHandle(), 0u);
    dll->FKillAudioRendererThread();
    EXPECT_EQ(dll->FGetAudioRendererThreadHandle(), 0u);

    // Stopped early, and nothing writes any more.
    const std::vector<int16_t> afterKill = target.Samples;
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(target.Samples == afterKill);
    EXPECT_EQ(Rms(target.Samples.data() + 2 * (SongFrames - 44100), 2 * 44100), 0.0);

    TRenderTarget reference(SongFrames);
    Render(*dll, target);
    Render(*dll, reference);
    EXPECT_TRUE(target.Song(SongFrames) == reference.Song(SongFrames));
}

TEST_F(TemplateAudioTest, ClockPlaysARegionToItsEndAndRestartsAtZero)
{
    auto dll = LoadLibrary();
    std::vector<int16_t> buffer(2 * 44100, 0);
    constexpr uint32_t region = 44100 / 5;
    PlayToTheEnd(*dll, buffer.data() + 2 * 1000, region);
    EXPECT_EQ(dll->FGetWaveOutHandle(), 0u); // no device: the clock was used
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(dll->FGetCurrentAudioPosition(), int32_t(region)); // stays at the end

    dll->FStartAudio(); // a loop restart
    EXPECT_LT(dll->FGetCurrentAudioPosition(), int32_t(region) / 2);
    std::this_thread::sleep_for(30ms);
    dll->FStopAudio();
    const int32_t stopped = dll->FGetCurrentAudioPosition();
    EXPECT_GT(stopped, 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(dll->FGetCurrentAudioPosition(), stopped);
}

// The ALSA "null" device takes every frame without a sound card: the playback thread and
// the device position run as they would with a real one.
TEST_F(TemplateAudioTest, DevicePlaysARegionToItsEnd)
{
    UseDevice("null");
    auto dll = LoadLibrary();
    std::vector<int16_t> buffer(2 * 44100, 0);
    constexpr uint32_t region = 44100 / 4;
    PlayToTheEnd(*dll, buffer.data(), region);
    EXPECT_NE(dll->FGetWaveOutHandle(), 0u);
    dll->FStopAudio();
    EXPECT_GE(dll->FGetCurrentAudioPosition(), int32_t(region));
}

TEST_F(TemplateAudioTest, UnloadsWhilePlayingAndRendering)
{
    for (const char* device : {"none", "null"}) {
        SCOPED_TRACE(device);
        UseDevice(device);
        TAudioDLL dll(TEMPLATE_AUDIO_LIBRARY);
        ASSERT_TRUE(dll.Load());
        TRenderTarget target(SongFrames);
        dll.FSetRenderedAudioBufferPtr(target.Samples.data());
        dll.FStartAudioRendererThread();
        dll.FSetAudioPlaybackBufferPtr(target.Samples.data());
        dll.FSetAudioPlaybackBufferLengthBytes(int32_t(SongFrames * 4));
        dll.FStartAudio();
        std::this_thread::sleep_for(20ms);
        // Unloaded without KillAudioRendererThread: the library stops its own threads.
        EXPECT_TRUE(dll.Unload());
        const std::vector<int16_t> afterUnload = target.Samples;
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(target.Samples == afterUnload);
        EXPECT_TRUE(target.GuardIntact());
    }
}

TEST_F(TemplateAudioTest, PlaybackCallsRunAlongsideRendering)
{
    UseDevice("null");
    auto dll = LoadLibrary();
    TRenderTarget target(SongFrames);
    std::thread player([&] {
        for (int round = 0; round < 50; ++round) {
            dll->FSetAudioPlaybackBufferPtr(target.Samples.data() + 2 * 4410 * (round % 10));
            dll->FSetAudioPlaybackBufferLengthBytes(4410 * 4);
            dll->FStartAudio();
            for (int i = 0; i < 20; ++i)
                EXPECT_GE(dll->FGetCurrentAudioPosition(), 0);
            EXPECT_EQ(dll->FGetMusicLengthSamples(), SongFrames);
            if (round % 3 == 0)
                dll->FStopAudio();
        }
        dll->FStopAudio();
    });
    Render(*dll, target);
    player.join();
    EXPECT_TRUE(target.GuardIntact());
}

// The synthesizer itself: a frame depends on its index only, so rendering in pieces gives
// the song rendered at once, and nothing is written past the song's end.
TEST(TemplateSynthTest, RendersTheSameInPiecesAsAtOnce)
{
    ASSERT_EQ(SynthLengthFrames(), SongFrames);
    EXPECT_FLOAT_EQ(SynthBpm(), 120.0f);

    TRenderTarget whole(SongFrames), pieces(SongFrames);
    SynthRender(whole.Samples.data(), 0, SongFrames);
    for (uint32_t first = 0; first < SongFrames + 5000; first += 4999)
        SynthRender(pieces.Samples.data() + 2 * std::min(first, SongFrames), first, 4999);
    EXPECT_TRUE(whole.Samples == pieces.Samples);
    EXPECT_TRUE(pieces.GuardIntact());
}

} // namespace
