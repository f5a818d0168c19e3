// Packing and unpacking speed of the release packer on the frozen template release (a
// trimmed 4k intro program) and the template's shader text. Run by hand:
//   build/benchmarks/IntroPackBenchmarks
#include "ContextMixing.h"

#include "Common/UTextFiles.h"

#include <benchmark/benchmark.h>

namespace {

IntroPack::TBytes Input(const std::string& AFileName)
{
    const std::string text = LoadFileToString(AFileName);
    return {text.begin(), text.end()};
}

const IntroPack::TBytes& TemplateRelease()
{
    // Read on the first call and kept until the program ends, so the repeated calls the benchmark
    // library makes to settle its iteration count don't read the file again.
    static const IntroPack::TBytes bytes = Input(INTROPACK_TEMPLATE_RELEASE);
    return bytes;
}

const IntroPack::TBytes& TemplateShader()
{
    static const IntroPack::TBytes bytes = Input(INTROPACK_TEMPLATE_SHADER);
    return bytes;
}

void Pack(benchmark::State& AState, const IntroPack::TBytes& AInput)
{
    const IntroPack::TModelSet set = IntroPack::DefaultModelSet();
    for (auto _ : AState)
        benchmark::DoNotOptimize(IntroPack::Pack(AInput, set));
    // Counts input bytes, not packed ones. Unpack counts the same way, so the two rates can be
    // compared directly.
    AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations() * AInput.size()));
}

void Unpack(benchmark::State& AState, const IntroPack::TBytes& AInput)
{
    // Packed once ahead of the loop, so only the unpacking is timed.
    const IntroPack::TBytes packed = IntroPack::Pack(AInput, IntroPack::DefaultModelSet());
    for (auto _ : AState)
        benchmark::DoNotOptimize(IntroPack::Unpack(packed));
    AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations() * AInput.size()));
    // A plain counter, shown as it is and not divided by time or iterations: the packed size to
    // hold against the input's.
    AState.counters["packed bytes"] = static_cast<double>(packed.size());
}

// The model set search as a build runs it, with the given number of tries.
void Search(benchmark::State& AState)
{
    // The number of tries comes from the Arg values of the registration.
    for (auto _ : AState)
        benchmark::DoNotOptimize(IntroPack::SearchModelSet(TemplateRelease(), static_cast<int>(AState.range(0))));
}

// BENCHMARK takes functions of the state alone, so these wrappers bind the input. It is loaded as
// the argument is evaluated, before the timed loop starts.
void PackTemplateRelease(benchmark::State& AState) { Pack(AState, TemplateRelease()); }
void UnpackTemplateRelease(benchmark::State& AState) { Unpack(AState, TemplateRelease()); }
void PackTemplateShader(benchmark::State& AState) { Pack(AState, TemplateShader()); }
void UnpackTemplateShader(benchmark::State& AState) { Unpack(AState, TemplateShader()); }

} // namespace

BENCHMARK(PackTemplateRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(UnpackTemplateRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(PackTemplateShader)->Unit(benchmark::kMillisecond);
BENCHMARK(UnpackTemplateShader)->Unit(benchmark::kMillisecond);
// A fixed single iteration for 10 and for 75 tries, in place of repeating the search until a
// minimum time is reached.
BENCHMARK(Search)->Arg(10)->Arg(75)->Unit(benchmark::kMillisecond)->Iterations(1);
