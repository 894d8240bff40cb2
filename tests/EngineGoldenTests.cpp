// Golden renders of the whole audio path (lane chain, step clock, output stage, meters and
// display values). Each scenario drives processBlock through a fixed schedule of blocks, host
// positions and parameter changes and hashes the exact bit patterns of everything the block
// produces.
//
// The expected hashes pin the output so that a change of a single bit of any result fails
// here. They are the renders of the engine's fast formulas (kal::formulas::Fast), which round
// differently from the library's in a few scenarios; the formula tests hold the two side by
// side, sample by sample (EngineFormulaTests.cpp). A deliberate change of the sound needs new
// hashes: run the suite, check the new behaviour with the other tests, and copy the "actual"
// values printed by the failures.
//
// The hashes hold for x86-64 Linux with gcc in every build type, sanitizers included (the
// arithmetic is plain SSE2, with no contraction into fused multiply-adds). They also depend on
// the C library's sin, cos, pow and exp (PAN's law, TAPE's travel, the knob laws), which glibc
// picks by processor (an FMA variant on processors that have FMA): another library, processor
// family or compiler may round those differently, and the hashes then need recording afresh on
// that platform.

#include "GoldenScenarios.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace golden
{
namespace
{
// 64-bit FNV-1a over the bytes of the values fed in.
struct Hash
{
    uint64_t value = 14695981039346656037ull;

    void bytes (const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }

    void add (float x) { bytes (&x, sizeof (x)); }
    void add (int32_t x) { bytes (&x, sizeof (x)); }
    void add (uint32_t x) { bytes (&x, sizeof (x)); }
};

// The hash of everything a scenario's blocks produce: the output samples, the meters and the
// display values.
uint64_t hashOf (const Scenario& sc)
{
    Hash hash;
    ScenarioRun run (sc);
    while (run.next())
    {
        const auto& buffer = run.output();
        const auto& proc = run.processor();
        for (int ch = 0; ch < sc.outputs; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                hash.add (buffer.getSample (ch, i));
        hash.add (proc.inputPeakDb.load());
        hash.add (proc.outputPeakDb.load());
        hash.add (proc.gainMatchDb.load());
        hash.add ((int32_t) proc.displayStep.load());
        hash.add (proc.displayMask.load());
    }
    return hash.value;
}

// Hashes recorded from the engine before its optimisation (see the top of this file). The
// scenarios where a tone lane is heard across a step start that changes its settings (chaos
// wobble, moving knobs) were recorded again once those lanes glided to new settings, and those
// where the fast formulas round differently from the library's (a gliding PITCH, the mono input
// with every lane lit) once the engine took the fast formulas.
struct Recorded
{
    const char* name;
    uint64_t hash;
};

constexpr Recorded kRecorded[] = {
    { "NoLane", 0xe6c1da871c9b9d6bull },
    { "REPEATAloneDefaultKnobs", 0xf33146bd5c441c48ull },
    { "REPEATAloneLowA", 0x20dad8062d703ae9ull },
    { "REPEATAloneHighA", 0xacc432f8094615adull },
    { "REVERSEAloneDefaultKnobs", 0x8d90014482a5456bull },
    { "REVERSEAloneLowA", 0x741aecac385a492eull },
    { "REVERSEAloneHighA", 0xa013d8c29f15d644ull },
    { "SHUFFLEAloneDefaultKnobs", 0xa92771944bd19d77ull },
    { "SHUFFLEAloneLowA", 0xf91fd8aae955493cull },
    { "SHUFFLEAloneHighA", 0xc92349c99715583eull },
    { "TAPEAloneDefaultKnobs", 0xefa836aac3981352ull },
    { "TAPEAloneLowA", 0x312d96a319f81c1eull },
    { "TAPEAloneHighA", 0xd8d2b55731b7785full },
    { "PITCHAloneDefaultKnobs", 0x9ecf54dbd9d7e29eull },
    { "PITCHAloneLowA", 0x96b55aa0976653b4ull },
    { "PITCHAloneHighA", 0xd43097d7dbb868c6ull },
    { "GRAINAloneDefaultKnobs", 0xe83067288b701f65ull },
    { "GRAINAloneLowA", 0x95848c7a5881e64dull },
    { "GRAINAloneHighA", 0x56663deddc7a72ebull },
    { "FILTERAloneDefaultKnobs", 0xa39a68f1efd50829ull },
    { "FILTERAloneLowA", 0xb47e8231e5d0d62cull },
    { "FILTERAloneHighA", 0x30f663c46e8982aeull },
    { "CRUSHAloneDefaultKnobs", 0x3392d2e9b895f63bull },
    { "CRUSHAloneLowA", 0xb5541b27a526f3f3ull },
    { "CRUSHAloneHighA", 0xb3c818f619bba4c1ull },
    { "RINGAloneDefaultKnobs", 0xc3ca588a19f32143ull },
    { "RINGAloneLowA", 0xd45f96055be89a8dull },
    { "RINGAloneHighA", 0x2e40e2e343c37d6ull },
    { "GATEAloneDefaultKnobs", 0x5659a6ebddf44326ull },
    { "GATEAloneLowA", 0x61591fc4b1afa8f4ull },
    { "GATEAloneHighA", 0x99ed53c47055219full },
    { "ECHOAloneDefaultKnobs", 0x9bed63640fc4cfdaull },
    { "ECHOAloneLowA", 0xfa16761e9ca13418ull },
    { "ECHOAloneHighA", 0x172b5a9cd2feb655ull },
    { "PANAloneDefaultKnobs", 0xa21e1b4ebd04cbe1ull },
    { "PANAloneLowA", 0x4d47e9d7ef71d76aull },
    { "PANAloneHighA", 0xf10028af9ef6a8e4ull },
    { "Program1", 0xef9614f55114806aull },
    { "Program2", 0xe8d942fe476fcb25ull },
    { "Program3", 0x35a333d44e22b9ccull },
    { "Program4", 0x13b409d3bbeaa4deull },
    { "Program5", 0xc5dd86b871cf0fd5ull },
    { "Program6", 0xf18b93d812ca19ecull },
    { "Program7", 0xc13d07c2ae7c66eaull },
    { "Program8", 0x3a15cce47da4c511ull },
    { "Program9", 0xe3e418b4fe95cbf1ull },
    { "Program10", 0x88bc4700cf95cc59ull },
    { "AllLanesChaosSwing", 0xaee36d15d8849bb2ull },
    { "AllLanesChaosSwingSmallBlocks", 0x80f9d9f1bb9f5977ull },
    { "AllLanesChaosSwing44k", 0xddcf8c456d2aa004ull },
    { "AllLanesChaosSwing96k", 0xd05d12c48717d920ull },
    { "AllLanesChaosSwing8k", 0xa3f89b3e255c030bull },
    { "Program10At44k", 0xb4a7bedd3ebdd06eull },
    { "Program5At96k", 0xf042606e1ca697afull },
    { "WanderingHostAllLanes", 0xad44532b63c06433ull },
    { "WanderingHostProgram", 0xd6538d3807974e46ull },
    { "WanderingHostNoLane", 0xd9d98ada456ba5cull },
    { "OddBlocksAllLanes", 0xf427feb8e0324c39ull },
    { "OddBlocksProgram", 0xeb6713e396c62738ull },
    { "MovingControls", 0x505f493eb72d17d5ull },
    { "MovingControlsAllLanes", 0xa3790e1760d6abfeull },
    { "MonoToStereo", 0x60c4a7572a4abd02ull },
    { "MonoToMono", 0x8af86a3dfe19d758ull },
    { "NonFiniteInput", 0x62a6046bfed77db9ull },
};

std::optional<uint64_t> recordedHash (const std::string& name)
{
    for (const auto& row : kRecorded)
        if (name == row.name)
            return row.hash;
    return std::nullopt;
}

class EngineGolden : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (EngineGolden, RenderMatchesRecordedHash)
{
    const Scenario& sc = GetParam();
    const auto expected = recordedHash (sc.name);
    const uint64_t actual = hashOf (sc);
    ASSERT_TRUE (expected.has_value()) << "no recorded hash: { \"" << sc.name << "\", 0x" << std::hex << actual << "ull },";
    EXPECT_EQ (actual, *expected) << "actual: { \"" << sc.name << "\", 0x" << std::hex << actual << "ull },";
}

INSTANTIATE_TEST_SUITE_P (Scenarios, EngineGolden, ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

// The same scenario rendered twice gives the same hash: the renders depend on nothing but the
// scenario (no uninitialised state, no time, no randomly seeded generator).
TEST (EngineGoldenRig, RenderIsRepeatable)
{
    Scenario sc { "Twice", wild, wanderingHost, 48000.0, 1.5, { 256 }, 256 };
    EXPECT_EQ (hashOf (sc), hashOf (sc));
}
} // namespace
} // namespace golden
