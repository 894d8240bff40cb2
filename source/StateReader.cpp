#include "StateReader.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kal::state
{
namespace
{
// Some documents make JUCE's XML reader crash or hang, so a crafted blob could take the host
// down. It steps past the end of its text on bytes that are not valid UTF-8, and on a character
// reference "&#x" that the text ends in; it overflows an int on a character reference of more
// digits than any character needs; it calls itself once per nesting level; it expands the
// entities a DOCTYPE declares without any limit (an entity that names itself recurses until the
// stack is gone); and inside an element, a processing instruction followed by text sends it round
// in a loop for ever. A saved state is UTF-8 with 33 elements, no DOCTYPE, no processing
// instruction after its header and only short, terminated character references, so anything else
// is refused before parsing. Every '<' that is not followed by '/', '!' or '?' counts as a
// possible element start, which bounds the depth.
constexpr int kMaxStateElements = 512;

// What may follow "&#": up to nine decimal or seven hexadecimal digits and a ';'.
bool isShortCharacterReference (std::string_view reference)
{
    const bool hex = ! reference.empty() && (reference[0] == 'x' || reference[0] == 'X');
    const auto digits = reference.substr (hex ? 1 : 0);
    const auto count = digits.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789");
    return count != std::string_view::npos && count > 0 && count <= (hex ? 7u : 9u) && digits[count] == ';';
}

bool isSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short: the reader refuses it without parsing

    // The same text that AudioProcessor::getXmlFromBinary hands to the parser.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    const auto size = length > 0 ? (size_t) std::min (sizeInBytes - 8, length) : size_t { 0 };
    const auto end = (size_t) (std::find (text, text + size, '\0') - text);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) end))
        return false;

    const std::string_view all (text, end);
    int elementStarts = 0;
    for (size_t i = 0; i < end; ++i)
    {
        if (text[i] == '&' && i + 1 < end && text[i + 1] == '#' && ! isShortCharacterReference (all.substr (i + 2)))
            return false;
        if (text[i] != '<')
            continue;
        const char next = i + 1 < end ? text[i + 1] : '\0';
        if (next == '!' && std::string_view (text + i, end - i).substr (0, 9) == "<!DOCTYPE")
            return false;
        if (next == '?' && elementStarts > 0)
            return false;
        if (next != '/' && next != '!' && next != '?' && ++elementStarts > kMaxStateElements)
            return false;
    }
    return true;
}

// Whether a saved parameter value reads as a finite number. JUCE's text-to-number reader
// overflows an int on an exponent of ten or more digits, so a text whose exponent has more
// digits than any double needs (its value is infinite or zero anyway) is not read at all.
bool isFiniteNumber (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        for (int e = text.indexOfAnyOf ("eE"); e >= 0; e = text.indexOfAnyOf ("eE", e + 1))
        {
            auto exponent = text.substring (e + 1);
            if (exponent.startsWithChar ('+') || exponent.startsWithChar ('-'))
                exponent = exponent.substring (1);
            if (exponent.trimCharactersAtStart ("0").initialSectionContainingOnly ("0123456789").length() > 6)
                return false;
        }
    }
    return std::isfinite ((double) value);
}
} // namespace

juce::String patternText (const std::array<std::atomic<uint32_t>, kNumLanes>& pattern)
{
    juce::StringArray words;
    for (const auto& word : pattern)
        words.add (juce::String::toHexString ((juce::int64) word.load()));
    return words.joinIntoString (",");
}

std::unique_ptr<juce::XmlElement> readDocument (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    if (! isSafeToParse (data, sizeInBytes))
        return nullptr;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return nullptr;
    return xml;
}

juce::ValueTree parameterTree (const juce::XmlElement& document,
                               const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    auto tree = juce::ValueTree::fromXml (document);

    // A value that is not a finite number would reach the parameter as NaN or infinity;
    // such a value counts as missing, so the parameter returns to its default.
    for (auto child : tree)
        if (child.hasProperty ("value") && ! isFiniteNumber (child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    // The parameter tree only sets the parameters it finds a child for: one without a child
    // would keep its old value, and the next save would leave that value out. An empty child
    // sends it back to its default.
    for (auto* param : parameters)
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (! tree.getChildWithProperty ("id", withID->paramID).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", withID->paramID } }), nullptr);

    return tree;
}

std::array<uint32_t, kNumLanes> patternWords (const juce::XmlElement& document)
{
    juce::StringArray tokens;
    tokens.addTokens (document.getStringAttribute ("pattern"), ",", "");

    std::array<uint32_t, kNumLanes> words {};
    for (int lane = 0; lane < kNumLanes; ++lane)
        words[(size_t) lane] = lane < tokens.size() ? (uint32_t) (uint64_t) tokens[lane].getHexValue64() : 0u;
    return words;
}

int programNumber (const juce::XmlElement& document)
{
    return document.getIntAttribute ("program", 0);
}
} // namespace kal::state
