/*
 * Checks that a processor's state survives being saved to a binary blob and loaded again, and how
 * loading treats damaged input. stateOf() saves, stateXml() decodes the blob into XML that a test
 * can edit, blobOf() packs it again and restore() loads it. Damage to the container or a foreign
 * root rejects the whole blob and changes nothing, whereas gaps inside a valid root fall back
 * value by value.
 */
#include "TestHelpers.h"

using namespace kaltest;

namespace
{
juce::String xmlTextOf (const juce::MemoryBlock& blob)
{
    // Skips the 8-byte header (four magic bytes, four length bytes) and leaves out the closing
    // zero byte, hence size minus 9. The blob must be at least 9 bytes long, or the length turns
    // negative.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

void restore (MorphProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// A processor whose parameters, pattern and program differ from every default.
void makeDistinctive (MorphProcessor& p)
{
    // Has to come first: loading a program resets steps, rate, swing, the lane knobs and all
    // pattern words, and would undo the settings below.
    p.setCurrentProgram (8);
    kal::setPlain (p.parameters.pattern.steps, 27);
    kal::setPlain (p.parameters.pattern.rate, 2);
    kal::setPlain (p.parameters.pattern.swing, 33.3f);
    kal::setPlain (p.parameters.master.mix, 61.2f);
    kal::setPlain (p.parameters.master.output, -7.5f);
    kal::setPlain (p.parameters.master.gainMatch, 1);
    kal::setPlain (p.parameters.lanes[11].b, 99.9f);
    p.pattern[0].store (0xffffffffu);
    // Only step 31 is lit, beyond the 27 steps in use. Steps hidden by a shorter bar have to be
    // saved as well.
    p.pattern[5].store (0x80000000u);
    p.pattern[11].store (0x00010001u);
}

std::unique_ptr<juce::XmlElement> stateXml (MorphProcessor& p)
{
    const auto blob = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}
} // namespace

TEST (SavedState, BlobLayout)
{
    MorphProcessor p;
    const auto blob = stateOf (p);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // Put together byte by byte, lowest first, so the check doesn't depend on the machine's own
    // byte order. Each byte is widened to unsigned before its shift, so a high top byte can't
    // reach a sign bit.
    const uint32_t length = (uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24;
    // The stored length counts the text alone, without the header or the closing zero.
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TAVROKaleidomorphState "
                                  "pattern=\"f000,0,0,0,0,0,f000,0,0,4040,0,0\" program=\"1\"><PARAM id=\"chaos\" value=\"0.0\"/>"))
        << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    // Four pattern and chaos settings, 24 lane knobs and four master settings.
    EXPECT_EQ (xml->getNumChildElements(), 32);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id") && child->hasAttribute ("value"));
    }
    // The parameter tree keeps its PARAM children ordered by ID.
    EXPECT_EQ (xml->getChildElement (31)->getStringAttribute ("id"), "swing");
    EXPECT_EQ (xml->getChildByAttribute ("id", "steps")->getStringAttribute ("value"), "16.0");
}

TEST (SavedState, PatternWordsAsHex)
{
    MorphProcessor p;
    p.pattern[0].store (0xffffffffu);
    // The top bit must come out as unsigned hex, without a minus sign.
    p.pattern[1].store (0x80000000u);
    p.pattern[6].store (0);
    p.pattern[9].store (0x1u);
    EXPECT_EQ (stateXml (p)->getStringAttribute ("pattern"), "ffffffff,80000000,0,0,0,0,0,0,0,1,0,0");
}

TEST (SavedState, SavingDoesNotChangeTheLiveTree)
{
    MorphProcessor p;
    stateOf (p);
    // Pattern and program belong to the saved copy only. On the live tree they would be a second
    // record that goes stale with the next edit.
    EXPECT_FALSE (p.apvts.state.hasProperty ("pattern"));
    EXPECT_FALSE (p.apvts.state.hasProperty ("program"));
}

TEST (SavedState, RoundTripAcrossInstances)
{
    MorphProcessor a;
    makeDistinctive (a);
    // Stored directly, because setCurrentProgram() refuses an index outside 0 to 10. A saved index
    // is restored as it stands, even when no program has that number.
    a.currentProgram.store (57);
    const auto blob = stateOf (a);

    MorphProcessor b;
    restore (b, blob);
    EXPECT_EQ (allValues (b), allValues (a));
    EXPECT_EQ (words (b), words (a));
    EXPECT_EQ (b.getCurrentProgram(), 57);
    EXPECT_EQ (b.getProgramName (b.getCurrentProgram()), "");

    // Equal bytes show that saving and loading add no rounding drift to values such as 33.3.
    EXPECT_EQ (stateOf (b), blob);

    // And a third generation stays byte-identical too.
    MorphProcessor c;
    restore (c, stateOf (b));
    EXPECT_EQ (stateOf (c), blob);
}

TEST (SavedState, RejectedBlobsChangeNothing)
{
    MorphProcessor p;
    makeDistinctive (p);
    const auto before = stateOf (p);

    // Takes the blob by value, so the reference state stays intact, and writes the length lowest
    // byte first: 22 becomes 16 00 00 00 in hex.
    auto withLength = [] (juce::MemoryBlock blob, uint32_t length)
    {
        auto* bytes = static_cast<uint8_t*> (blob.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (length >> (8 * i));
        return blob;
    };
    juce::MemoryBlock wrongMagic = before;
    static_cast<uint8_t*> (wrongMagic.getData())[0] ^= 0x01;

    // Carries a valid pattern and program, so a loader that ignored the root's name would visibly
    // change the processor.
    juce::XmlElement otherRoot ("SomethingElse");
    otherRoot.setAttribute ("pattern", "1,1,1");
    otherRoot.setAttribute ("program", "3");

    // The explicit size of 30 in the text case is 8 header bytes plus 22 characters; it is needed
    // because the literal contains zero bytes. 0x80000000 is negative when read as a signed 32-bit
    // length. The truncated case keeps its original length field, so only the cut-off text gives
    // it away.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (before.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (before, 0) },
        { "negative length", withLength (before, 0x80000000u) },
        { "not xml", withLength (juce::MemoryBlock ("VC2!\0\0\0\0this is not xml at all", 30), 22) },
        { "truncated xml", juce::MemoryBlock (before.getData(), before.getSize() / 2) },
        { "other root", blobOf (otherRoot) },
    };

    for (const auto& [name, blob] : cases)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (stateOf (p), before) << name;
        EXPECT_EQ (p.getCurrentProgram(), 8) << name;
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (stateOf (p), before);
}

TEST (SavedState, LengthFieldLargerThanTheBlobReadsWhatIsThere)
{
    MorphProcessor a;
    makeDistinctive (a);
    auto blob = stateOf (a);
    // Byte 6 holds bits 16 to 23 of the length, so the claim is at least 0x7f0000, about 8.3
    // million. Unlike a zero or negative length, this one is tolerated and the text is read up to
    // the blob's end.
    static_cast<uint8_t*> (blob.getData())[6] = 0x7f; // claims far more text than the blob holds

    MorphProcessor b;
    restore (b, blob);
    EXPECT_EQ (words (b), words (a));
    EXPECT_EQ (allValues (b), allValues (a));
}

TEST (SavedState, MissingAndMalformedPartsAreTakenAsFarAsTheyGo)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        std::array<uint32_t, 12> words;
        int program;
    };
    // Characters that aren't hex digits are skipped, so "-3" reads as 3, "G7" as 7 and "zz" as 0.
    // Nine digits overflow and lose the first: 123456789 leaves 0x23456789. Lanes without a token
    // become zero instead of keeping their old word, tokens past the twelfth are ignored, and a
    // missing program means 0.
    const Case cases[] = {
        { "two tokens", [] (auto& x) { x.setAttribute ("pattern", "1,2"); }, { 1, 2 }, 8 },
        { "hex prefix skipped", [] (auto& x) { x.setAttribute ("pattern", "0x1f"); }, { 0x1f }, 8 },
        { "low 32 bits kept", [] (auto& x) { x.setAttribute ("pattern", "123456789"); }, { 0x23456789 }, 8 },
        { "empty tokens", [] (auto& x) { x.setAttribute ("pattern", ",,ff,"); }, { 0, 0, 0xff }, 8 },
        { "junk tokens", [] (auto& x) { x.setAttribute ("pattern", "zz,-3,G7,1,1,1,1,1,1,1,1,1,1,1"); },
          { 0, 3, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, 8 },
        { "no pattern", [] (auto& x) { x.removeAttribute ("pattern"); }, {}, 8 },
        { "no program", [] (auto& x) { x.removeAttribute ("program"); }, { 0xe848, 0x8080, 0x4104, 0, 0, 0, 0, 0x1111 }, 0 },
        { "program out of range", [] (auto& x) { x.setAttribute ("program", 57); }, { 0xe848, 0x8080, 0x4104, 0, 0, 0, 0, 0x1111 }, 57 },
        { "lower-case root", [] (auto& x) { x.setTagName ("tavrokaleidomorphstate"); }, { 0xe848, 0x8080, 0x4104, 0, 0, 0, 0, 0x1111 }, 8 },
    };

    MorphProcessor source;
    source.setCurrentProgram (8);
    for (const auto& c : cases)
    {
        // Decoded anew for each case, because the edit changes the tree.
        auto xml = stateXml (source);
        c.edit (*xml);

        MorphProcessor p;
        // Gives p a mix of 61.2, so the 100 checked below must have come from the blob, even when
        // its pattern is malformed.
        makeDistinctive (p);
        restore (p, blobOf (*xml));
        EXPECT_EQ (words (p), c.words) << c.name;
        EXPECT_EQ (p.getCurrentProgram(), c.program) << c.name;
        EXPECT_FLOAT_EQ (plain (p, p.parameters.master.mix), 100.0f) << c.name;
    }
}

TEST (SavedState, MissingOrUnusableParameterValuesReturnToDefaults)
{
    MorphProcessor source;
    makeDistinctive (source);
    auto xml = stateXml (source);
    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (id == "mix")
            child->removeAttribute ("value");
        else if (id == "output")
            child->setAttribute ("value", "nan");
        else if (id == "swing")
            child->setAttribute ("value", "inf");
        else if (id == "lane3_a")
            child->setAttribute ("value", "1e9"); // finite: limited to the range
    }
    // Done after the loop, since deleting a child during the iteration would pull the element out
    // from under the iterator.
    xml->removeChildElement (xml->getChildByAttribute ("id", "steps"), true);

    MorphProcessor p;
    restore (p, blobOf (*xml));
    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.mix), 100.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.master.output), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.swing), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.steps), 16.0f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[3].a), 100.0f);
    // Undamaged parameters keep their saved values: one bad entry doesn't void its neighbours.
    EXPECT_FLOAT_EQ (plain (p, p.parameters.lanes[11].b), 99.9f);
    EXPECT_FLOAT_EQ (plain (p, p.parameters.pattern.rate), 2.0f);
}

TEST (SavedState, RestoreKeepsTheUndoSnapshotAndSelectedLane)
{
    MorphProcessor other;
    other.setCurrentProgram (4);
    const auto otherState = stateOf (other);

    MorphProcessor p;
    p.selectedLane = 7;
    p.randomize (kal::RandomizeMode::newPatternAndSounds);
    // Taken by the roll, so it holds p's pattern from before that roll, not the one about to be
    // loaded.
    const auto snapshot = p.backupPattern;
    restore (p, otherState);

    EXPECT_EQ (p.selectedLane, 7);
    ASSERT_TRUE (p.hasBackup.load());
    // BACK after a load therefore replaces the loaded pattern with p's own earlier one.
    p.restoreBackup();
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (p.pattern[i].load(), snapshot[i]);
}
