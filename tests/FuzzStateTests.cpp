// Mutational fuzzing of setStateInformation: real blobs (every factory program, a randomized
// state, a state with all 32 steps lit) mutated byte by byte and as XML, each restored into one
// processor and checked with kalfuzz::checkRestore. Deterministic: the same seed gives the
// same inputs. KAL_FUZZ_INPUTS sets the number of inputs (default 200000), KAL_FUZZ_SEED the
// seed; a failing input is written to the test output folder for replay.

#include "FuzzStateCheck.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// std::mt19937 with 32-bit results.
struct Rng
{
    explicit Rng (uint32_t seed) : engine (seed) {}
    uint32_t operator()() { return (uint32_t) engine(); }
    std::mt19937 engine;
};

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes stateOf (MorphProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return bytesOf (block);
}

Bytes blobOfText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return bytesOf (block);
}

std::string textOf (const Bytes& blob)
{
    if (blob.size() <= 9)
        return {};
    return std::string (blob.begin() + 8, blob.end() - 1);
}

long envNumber (const char* name, long fallback)
{
    if (const char* text = std::getenv (name); text != nullptr && *text != 0)
        return std::strtol (text, nullptr, 10);
    return fallback;
}

// Whether a document is a plain state: a root whose children have no children of their own, no
// element with an attribute written twice. Only such documents must come back from a save
// exactly: JUCE's XML reader keeps a repeated attribute and the parameter tree then reads the
// first copy but saves the last, and nested junk counts towards the size limit of the reader
// once the save has added the missing parameters.
bool isPlainDocument (const void* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    if (xml == nullptr)
        return false;
    auto repeats = [] (const juce::XmlElement& e)
    {
        std::set<juce::String> names;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (! names.insert (e.getAttributeName (i)).second)
                return true;
        return false;
    };
    if (repeats (*xml))
        return false;
    for (auto* child : xml->getChildIterator())
        if (repeats (*child) || child->getNumChildElements() > 0)
            return false;
    return true;
}

void writeReplayFile (const Bytes& input, const std::string& name)
{
    const char* folder = std::getenv ("KAL_TEST_OUTPUT_DIR");
    const juce::File file (juce::String (folder != nullptr ? folder : KAL_TEST_OUTPUT_DIR) + "/" + name);
    file.replaceWithData (input.data(), input.size());
    std::fprintf (stderr, "input written to %s\n", file.getFullPathName().toRawUTF8());
}

//==============================================================================
// The seed blobs: every factory program, a randomized state and a state with all 32 steps lit.
std::vector<Bytes> seedBlobs()
{
    std::vector<Bytes> seeds;
    MorphProcessor p;
    for (int program = 0; program < p.getNumPrograms(); ++program)
    {
        p.setCurrentProgram (program);
        seeds.push_back (stateOf (p));
    }

    p.rng.setSeed (77);
    p.randomize (kal::RandomizeMode::newPatternAndSounds);
    kal::setPlain (p.parameters.pattern.steps, 23);
    kal::setPlain (p.parameters.pattern.rate, 2);
    kal::setPlain (p.parameters.pattern.swing, 71.3f);
    kal::setPlain (p.parameters.random.chaos, 38.9f);
    kal::setPlain (p.parameters.master.mix, 44.4f);
    kal::setPlain (p.parameters.master.output, -13.7f);
    kal::setPlain (p.parameters.master.gainMatch, 1);
    kal::setPlain (p.parameters.master.compare, 1);
    seeds.push_back (stateOf (p));

    p.setCurrentProgram (0);
    kal::setPlain (p.parameters.pattern.steps, 32);
    for (auto& word : p.pattern)
        word.store (0xffffffffu);
    seeds.push_back (stateOf (p));
    return seeds;
}

//==============================================================================
// Odd values and tokens that the XML mutations put into attributes.
const std::vector<std::string> kOddValues {
    "&#xFFFFFFFF;", "&#4294967296;", "&#x", "&#", "&#1", "&#x41;", "&#65;",
    "", " ", "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e39", "-1e39", "1e309", "-1e309", "1e-46",
    "4.9e-324", "-0", "0x10", "abc", "1,5", " 7 ", "+3", "--1", "1e", ".", "-", "99999999999999999999",
    "-2147483648", "2147483647", "2147483648", "-9223372036854775808", "18446744073709551616", "1e9", "-1e9",
    "100.05", "-24.05", "32.5", "3.999", "1e2147483648", "-1e-99999999999", "5E0000000000012", "1e+999999",
    "123456789012345678901234567890e2147483647", "1e5e99999999999", "\xc3\xa9", "\xff\xfe", "&amp;", "&lt;", "&#0;", "&#x110000;", "&bogus;",
};

const std::vector<std::string> kOddTokens {
    "", "0", "ffffffff", "FFFFFFFF", "80000000", "0x1f", "zz", "g", "-1", " 1", "1 ", "ffffffffff",
    "123456789abcdef0123", "\xe2\x82\xac", "&amp;", "0,0", ",,,,", "1e5", "-", "deadbeef", "00000000000000000001",
};

const std::vector<std::string> kTagNames {
    "TAVROKaleidomorphState", "tavrokaleidomorphstate", "TAVROKALEIDOMORPHSTATE", "TAVROKaleidomorphStat",
    "TAVROKaleidomorphStateX", "PARAM", "param", "x", "a:b", "_", "\xc3\xa9l\xc3\xa9ment", "1abc",
};

const std::vector<std::string> kParamIDs {
    "steps", "rate", "swing", "chaos", "lane0_a", "lane5_b", "lane11_b", "mix", "output", "gain_match",
    "compare", "lane12_a", "STEPS", "", "lane-1_a", "bypass",
};

// Whole documents of odd XML, built from scratch rather than from a seed.
std::string oddDocument (Rng& rng)
{
    auto pick = [&rng] (const std::vector<std::string>& list) { return list[rng() % list.size()]; };
    auto count = [&rng] (uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); };
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string root = "TAVROKaleidomorphState";
    std::string doc = header;

    switch (rng() % 10)
    {
        case 0: // deep nesting, inside the root or as the document itself
        {
            const uint32_t depth = rng() % 4 == 0 ? count (50000, 200000) : count (2, 3000);
            const std::string tag = rng() % 2 ? "PARAM" : "a";
            const std::string open = "<" + tag + (rng() % 2 ? " id=\"mix\" value=\"5\">" : ">");
            doc += "<" + root + " pattern=\"1\">";
            doc.reserve (doc.size() + depth * (open.size() + tag.size() + 3));
            for (uint32_t i = 0; i < depth; ++i)
                doc += open;
            if (rng() % 2)
                for (uint32_t i = 0; i < depth; ++i)
                    doc += "</" + tag + ">";
            doc += "</" + root + ">";
            break;
        }
        case 1: // one huge attribute
        {
            const std::string name = rng() % 2 ? "pattern" : "junk";
            // Sizes spread over 1 kB..128 kB, with the odd one of 2 MB.
            const uint32_t size = rng() % 32 == 0 ? 2000000 : 1u << (10 + rng() % 8);
            std::string value (size, "f,0x<&\"'"[rng() % 8]);
            if (value[0] == '<' || value[0] == '&' || value[0] == '"')
                value.assign (value.size(), 'f');
            doc += "<" + root + " " + name + "=\"" + value + "\" program=\"3\"><PARAM id=\"mix\" value=\"50\"/></" + root + ">";
            break;
        }
        case 2: // many duplicate PARAM elements
        {
            doc += "<" + pick (kTagNames) + " pattern=\"" + pick (kOddTokens) + "\">";
            for (uint32_t i = count (1, 2000); i > 0; --i)
                doc += "<PARAM id=\"" + pick (kParamIDs) + "\" value=\"" + pick (kOddValues) + "\"/>";
            doc += "</" + root + ">";
            break;
        }
        case 3: // a DOCTYPE whose entity names itself, or one that multiplies
            doc += rng() % 2 ? "<!DOCTYPE x [<!ENTITY a \"&?a;\">]><" + root + " pattern=\"&a;\">&a;</" + root + ">"
                             : "<!DOCTYPE " + root + " [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">"
                                   "<!ENTITY c \"&b;&b;&b;&b;\">]><" + root + " pattern=\"&c;\">&c;</" + root + ">";
            break;
        case 4: // entity references, comments, CDATA and processing instructions in odd places
            doc += "<" + root + " pattern=\"&#x31;,&amp;2\" program=\"&#50;\"><!-- <PARAM id=\"mix\" value=\"1\"/> -->"
                   "<![CDATA[<PARAM id=\"mix\" value=\"2\"/>]]><?pi <x> ?>&<PARAM id=\"mix\" value=\"3\"/>;"
                   "<PARAM id=\"swing\" value=\"" + pick (kOddValues) + "\"/></" + root + ">";
            break;
        case 5: // unterminated pieces
        {
            const std::vector<std::string> cuts { "<" + root + " pattern=\"1", "<" + root + " pattern=\"1\"",
                                                  "<" + root + "><PARAM id=\"mix\"", "<" + root + "><!-- ",
                                                  "<" + root + "><![CDATA[", "<" + root + ">&amp", "<", "<>", "</" + root + ">" };
            doc += pick (cuts);
            break;
        }
        case 6: // no header, or text around the root
            doc = pick ({ "", "  ", "junk", "\xef\xbb\xbf" }) + "<" + root + " program=\"" + pick (kOddValues) + "\"/>"
                  + pick ({ "", "<extra/>", "trailing", "<" + root + "/>" });
            break;
        case 7: // PARAM elements with nested children, unknown attributes and no id
            doc += "<" + root + "><PARAM id=\"mix\" value=\"20\"><PARAM id=\"output\" value=\"5\"/><x><y/></x></PARAM>"
                   "<PARAM value=\"7\"/><PARAM id=\"steps\"/><PARAM id=\"rate\" value=\"1\" extra=\"" + pick (kOddValues)
                   + "\"/><other id=\"chaos\" value=\"100\"/></" + root + ">";
            break;
        case 8: // every parameter with an odd value
        {
            doc += "<" + pick (kTagNames) + " pattern=\"";
            for (uint32_t i = count (0, 40); i > 0; --i)
                doc += pick (kOddTokens) + (rng() % 8 ? "," : "");
            doc += "\" program=\"" + pick (kOddValues) + "\">";
            for (const auto& id : kParamIDs)
                doc += "<PARAM id=\"" + id + "\" value=\"" + pick (kOddValues) + "\"/>";
            doc += "</" + root + ">";
            break;
        }
        default: // a root of another case, with an attribute of its own
            doc += "<" + pick (kTagNames) + " " + pick ({ "pattern", "program", "Pattern", "id", "value" }) + "=\""
                   + pick (kOddValues) + "\"></" + root + ">";
            break;
    }
    return doc;
}

//==============================================================================
// Mutations of a seed's XML text that keep it mostly well-formed, so that the reader gets past
// the parser and the parameter tree and pattern reader see the odd content.
std::string mutateXml (std::string text, Rng& rng)
{
    auto pick = [&rng] (const std::vector<std::string>& list) { return list[rng() % list.size()]; };
    auto replaceNth = [&rng] (std::string& s, const std::string& what, const std::function<std::string()>& with)
    {
        std::vector<size_t> hits;
        for (size_t at = s.find (what); at != std::string::npos; at = s.find (what, at + 1))
            hits.push_back (at);
        if (! hits.empty())
        {
            const size_t at = hits[rng() % hits.size()];
            s.replace (at, what.size(), with());
        }
    };

    switch (rng() % 9)
    {
        case 0: // a parameter value replaced by an odd one
        {
            const auto at = text.find ("value=\"", rng() % std::max<size_t> (1, text.size()));
            if (at != std::string::npos)
            {
                const auto end = text.find ('"', at + 7);
                if (end != std::string::npos)
                    text.replace (at + 7, end - at - 7, pick (kOddValues));
            }
            break;
        }
        case 1: // the pattern attribute replaced by junk tokens
        {
            std::string junk;
            for (uint32_t i = rng() % 30; i > 0; --i)
                junk += pick (kOddTokens) + (rng() % 6 ? "," : "");
            const auto at = text.find ("pattern=\"");
            if (at != std::string::npos)
                text.replace (at + 9, text.find ('"', at + 9) - at - 9, junk);
            break;
        }
        case 2: // the program number replaced
        {
            const auto at = text.find ("program=\"");
            if (at != std::string::npos)
                text.replace (at + 9, text.find ('"', at + 9) - at - 9, pick (kOddValues));
            break;
        }
        case 3: // the root tag renamed (both ends)
        {
            const auto tag = pick (kTagNames);
            replaceNth (text, "<TAVROKaleidomorphState", [&] { return "<" + tag; });
            replaceNth (text, "</TAVROKaleidomorphState", [&] { return "</" + tag; });
            break;
        }
        case 4: // a PARAM element duplicated with another value
        {
            const auto at = text.find ("<PARAM", rng() % std::max<size_t> (1, text.size()));
            if (at != std::string::npos)
            {
                const auto end = text.find ("/>", at);
                if (end != std::string::npos)
                {
                    std::string copy = text.substr (at, end + 2 - at);
                    const auto v = copy.find ("value=\"");
                    if (v != std::string::npos)
                        copy.replace (v + 7, copy.find ('"', v + 7) - v - 7, pick (kOddValues));
                    for (uint32_t n = 1 + rng() % 4; n > 0; --n)
                        text.insert (rng() % 2 ? at : end + 2, copy);
                }
            }
            break;
        }
        case 5: // a parameter id changed
            replaceNth (text, "id=\"", [&] { return "id=\"" + pick (kParamIDs) + (rng() % 2 ? "\" x=\"" : ""); });
            break;
        case 6: // an attribute or element removed
            if (rng() % 2)
                replaceNth (text, "pattern=\"", [] { return "patern=\""; });
            else
                replaceNth (text, "<PARAM", [] { return "<!--P"; });
            break;
        case 7: // markup characters dropped in
            for (uint32_t n = 1 + rng() % 4; n > 0; --n)
                text.insert (rng() % (text.size() + 1), pick ({ "<", ">", "\"", "'", "&", "/>", "</", "<!--", "]]>", "<a>", "&#", "&#x", "&#x7fffffff;", "\0" }));
            break;
        default: // nested elements inside a PARAM
        {
            std::string nest;
            for (uint32_t d = 1 + rng() % 20; d > 0; --d)
                nest += "<n" + std::to_string (d) + ">";
            replaceNth (text, "/>", [&] { return ">" + nest + "</PARAM>"; });
            break;
        }
    }
    return text;
}

// Mutations of the binary blob: bit flips, byte overwrites, truncation, extension, a changed
// length field or magic number, chunks deleted, repeated or spliced in from another seed.
void mutateBytes (Bytes& blob, Rng& rng, const std::vector<Bytes>& seeds)
{
    auto position = [&] { return blob.empty() ? size_t { 0 } : rng() % blob.size(); };
    auto setLength = [&] (uint32_t length)
    {
        if (blob.size() >= 8)
            for (int i = 0; i < 4; ++i)
                blob[(size_t) (4 + i)] = (uint8_t) (length >> (8 * i));
    };

    switch (rng() % 10)
    {
        case 0:
            for (uint32_t n = 1 + rng() % 8; n > 0 && ! blob.empty(); --n)
                blob[position()] ^= (uint8_t) (1u << (rng() % 8));
            break;
        case 1:
        {
            static const uint8_t interesting[] { 0, '<', '>', '"', '/', '&', ',', '=', '0', 'f', 0x80, 0xc0, 0xe2, 0xf0, 0xff };
            for (uint32_t n = 1 + rng() % 8; n > 0 && ! blob.empty(); --n)
                blob[position()] = rng() % 2 ? interesting[rng() % sizeof (interesting)] : (uint8_t) rng();
            break;
        }
        case 2:
            blob.resize (rng() % 4 == 0 ? rng() % 12 : position());
            break;
        case 3:
            for (uint32_t n = rng() % 64; n > 0; --n)
                blob.push_back ((uint8_t) rng());
            break;
        case 4:
        {
            const uint32_t size = (uint32_t) blob.size();
            const uint32_t choices[] { 0u, 1u, 0xffffffffu, 0x80000000u, 0x7fffffffu, size - 9, size - 8, size - 10, size * 2, rng() };
            setLength (choices[rng() % std::size (choices)]);
            break;
        }
        case 5:
            if (blob.size() >= 4)
                blob[rng() % 4] = (uint8_t) rng();
            break;
        case 6:
            if (! blob.empty())
            {
                const size_t at = position();
                blob.erase (blob.begin() + (long) at, blob.begin() + (long) std::min (blob.size(), at + 1 + rng() % 64));
            }
            break;
        case 7:
            if (! blob.empty())
            {
                const size_t at = position();
                const size_t length = std::min (blob.size() - at, (size_t) (1 + rng() % 256));
                const Bytes chunk (blob.begin() + (long) at, blob.begin() + (long) (at + length));
                for (uint32_t n = 1 + rng() % 8; n > 0; --n)
                    blob.insert (blob.begin() + (long) at, chunk.begin(), chunk.end());
            }
            break;
        default:
        {
            const auto& other = seeds[rng() % seeds.size()];
            const size_t from = rng() % other.size();
            const size_t length = std::min (other.size() - from, (size_t) (1 + rng() % 512));
            blob.insert (blob.begin() + (long) (blob.empty() ? 0 : position()), other.begin() + (long) from,
                         other.begin() + (long) (from + length));
            break;
        }
    }
}

Bytes nextInput (Rng& rng, const std::vector<Bytes>& seeds)
{
    const auto& seed = seeds[rng() % seeds.size()];
    Bytes input;
    switch (rng() % 4)
    {
        case 0: input = seed; break;
        case 1: input = blobOfText (mutateXml (textOf (seed), rng)); break;
        case 2: input = blobOfText (mutateXml (mutateXml (textOf (seed), rng), rng)); break;
        default: input = blobOfText (oddDocument (rng)); break;
    }

    // Half the inputs are also damaged as bytes, most of those only once.
    const uint32_t roll = rng() % 10;
    const uint32_t byteMutations = roll < 5 ? 0 : roll < 8 ? 1 : 2 + rng() % 2;
    for (uint32_t n = 0; n < byteMutations; ++n)
        mutateBytes (input, rng, seeds);
    return input;
}

// Aborts the test run, after writing the input being restored, when a single input does not
// finish for two minutes: a hang would otherwise show only as a CTest timeout.
class HangWatch
{
public:
    HangWatch()
    {
        watcher = std::thread ([this]
        {
            auto lastSeen = done.load();
            auto lastChange = std::chrono::steady_clock::now();
            while (! stop.load())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
                const auto now = std::chrono::steady_clock::now();
                if (done.load() != lastSeen)
                {
                    lastSeen = done.load();
                    lastChange = now;
                }
                else if (now - lastChange > std::chrono::seconds (120) && current.load() != nullptr)
                {
                    std::fprintf (stderr, "one state input has not finished for two minutes\n");
                    writeReplayFile (*current.load(), "fuzz-state-hang.bin");
                    std::abort();
                }
            }
        });
    }

    ~HangWatch()
    {
        stop.store (true);
        watcher.join();
    }

    void starting (const Bytes& input) { current.store (&input); }
    void finished()
    {
        current.store (nullptr);
        done.fetch_add (1);
    }

private:
    std::atomic<const Bytes*> current { nullptr };
    std::atomic<uint64_t> done { 0 };
    std::atomic<bool> stop { false };
    std::thread watcher;
};
} // namespace

//==============================================================================
TEST (StateFuzz, MutatedBlobsAreRefusedOrTakenSafely)
{
    const long inputs = envNumber ("KAL_FUZZ_INPUTS", 200000);
    const auto seed = (uint32_t) envNumber ("KAL_FUZZ_SEED", 20240611);
    Rng rng (seed);
    const auto seeds = seedBlobs();

    MorphProcessor p;
    MorphProcessor roundTrip;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    HangWatch watch;
    long accepted = 0, failures = 0;

    for (long i = 0; i < inputs && failures < 3; ++i)
    {
        const Bytes input = nextInput (rng, seeds);
        watch.starting (input);

        auto [problem, changed] = kalfuzz::checkRestore (p, input.data(), input.size());
        accepted += changed ? 1 : 0;

        // An accepted state saved and restored into another instance gives the same values,
        // and the audio path runs on it with finite output.
        if (problem.empty() && changed && accepted % 16 == 0 && isPlainDocument (input.data(), input.size()))
        {
            const auto saved = stateOf (p);
            roundTrip.setStateInformation (saved.data(), (int) saved.size());
            if (kalfuzz::snapshotOf (roundTrip) != kalfuzz::snapshotOf (p))
                problem = "saving an accepted state and restoring it elsewhere gives other values";

            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < block.getNumSamples(); ++s)
                    block.setSample (ch, s, 0.5f * std::sin (0.05f * (float) s));
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2 && problem.empty(); ++ch)
                for (int s = 0; s < block.getNumSamples(); ++s)
                    if (! std::isfinite (block.getSample (ch, s)))
                        problem = "output not finite after an accepted state";
        }

        if (! problem.empty())
        {
            ++failures;
            writeReplayFile (input, "fuzz-state-failure-" + std::to_string (i) + ".bin");
            ADD_FAILURE() << "input " << i << " (" << input.size() << " bytes): " << problem;
        }
        watch.finished();
    }

    std::printf ("state fuzz: %ld inputs, %ld changed the state, seed %u\n", inputs, accepted, seed);
    // Both branches of the reader must have been exercised for the run to mean anything.
    EXPECT_GT (accepted, inputs / 20);
    EXPECT_LT (accepted, inputs);
}

// Documents that JUCE's XML reader cannot survive: bytes that are not UTF-8 make it read past
// the end of its text, it recurses once per nesting level, it expands a DOCTYPE's entities
// without limit, and a processing instruction followed by text inside an element loops for
// ever. Each is refused and changes nothing; a real state with its elements repeated many times
// is still read.
TEST (StateFuzz, DocumentsThatWouldBreakTheParserAreRefused)
{
    const std::string root = "TAVROKaleidomorphState";
    auto nested = [&] (int depth, const std::string& open, const std::string& close)
    {
        std::string doc = "<" + root + " pattern=\"1\" program=\"4\">";
        for (int i = 0; i < depth; ++i)
            doc += open;
        for (int i = 0; i < depth; ++i)
            doc += close;
        return doc + "</" + root + ">";
    };

    const struct
    {
        const char* name;
        std::string text;
    } refused[] = {
        { "200000 nested elements", nested (200000, "<a>", "</a>") },
        { "nesting with attributes that hold '/>' and '</'", nested (100000, "<a x=\"/></a>\">", "</a>") },
        { "nesting behind entity names", nested (100000, "&<a>;<a>", "</a>") },
        { "nesting with spaces after '<'", nested (100000, "< a>", "</a>") },
        { "a self-referencing entity", "<!DOCTYPE x [<!ENTITY a \"&?a;\">]><" + root + " pattern=\"1\">&a;</" + root + ">" },
        { "an entity that expands to markup", "<!DOCTYPE x [<!ENTITY e \"<PARAM id='mix' value='1'/>\">]><" + root + ">&e;</" + root + ">" },
        { "text ending inside a four-byte character", "<" + root + " pattern=\"1\"><PARAM id=\"mix\" value=\"1\"/>ab\xf0" },
        { "a two-byte character cut short", "<" + root + " pattern=\"1\" program=\"\xc3\">x</" + root + ">" },
        { "a hexadecimal character reference at the end of the text", "<" + root + " pattern=\"1\"><PARAM id=\"mix\" value=\"1\"/>&#xA" },
        { "a character reference of too many digits", "<" + root + " pattern=\"&#xFFFFFFFF;\">&#99999999999;</" + root + ">" },
        { "a processing instruction before text", "<" + root + " pattern=\"1\"><?p?>x</" + root + ">" },
        { "a processing instruction before an entity", "<" + root + " pattern=\"1\"><PARAM id=\"mix\" value=\"1\"/><? ?>&amp;</" + root + ">" },
    };

    MorphProcessor p;
    p.setCurrentProgram (7);
    const auto before = kalfuzz::snapshotOf (p);
    for (const auto& c : refused)
    {
        const auto blob = blobOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + c.text);
        p.setStateInformation (blob.data(), (int) blob.size());
        EXPECT_TRUE (kalfuzz::snapshotOf (p) == before) << c.name;
    }

    // Ten copies of every PARAM of a saved state: the last copy of each wins, as the parameter
    // tree reads its children in order.
    MorphProcessor source;
    source.setCurrentProgram (10);
    auto xml = juce::parseXML (juce::String (textOf (stateOf (source))));
    ASSERT_NE (xml, nullptr);
    juce::XmlElement repeated (*xml);
    repeated.deleteAllChildElements();
    for (int copy = 0; copy < 10; ++copy)
        for (auto* param : xml->getChildIterator())
        {
            auto* clone = new juce::XmlElement (*param);
            if (copy < 9)
                clone->setAttribute ("value", "1");
            repeated.addChildElement (clone);
        }
    const auto blob = blobOfText (repeated.toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
    p.setStateInformation (blob.data(), (int) blob.size());
    EXPECT_TRUE (kalfuzz::snapshotOf (p) == kalfuzz::snapshotOf (source));
}

// JUCE's text-to-number reader overflows an int on an exponent of ten or more digits. A value
// written that way (infinite or zero anyway) counts as missing: the parameter returns to its
// default, as for any value that is not a finite number. Shorter exponents read as numbers.
TEST (StateFuzz, ValuesWithOverlongExponentsCountAsMissing)
{
    const struct
    {
        const char* text;
        float expectedMix;
    } cases[] = {
        { "1e2147483648", 100.0f },
        { "-1e-99999999999", 100.0f },
        { "5e1e99999999999", 100.0f },
        { "2.5E+0000000000001", 25.0f },
        { "4e-1000", 0.0f },
        { "30", 30.0f },
    };

    for (const auto& c : cases)
    {
        MorphProcessor p;
        kal::setPlain (p.parameters.master.mix, 55.0f);
        const auto blob = blobOfText ("<TAVROKaleidomorphState><PARAM id=\"mix\" value=\"" + std::string (c.text) + "\"/></TAVROKaleidomorphState>");
        p.setStateInformation (blob.data(), (int) blob.size());
        EXPECT_FLOAT_EQ (kaltest::plain (p, p.parameters.master.mix), c.expectedMix) << c.text;
    }
}
