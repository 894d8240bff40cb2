/*
 * Turns parameter values into the text a user sees, and typed text back into values. On the way
 * out, a knob position becomes a 0..1 fraction, a switch on the lane picks the knob law, and the
 * result is printed in that law's unit. On the way in, text is squeezed, read as a number or
 * matched to a name, limited to the range the knob shows, then sent through the inverse law to a
 * position of 0..100. Unreadable text yields nullopt, never a default value. No state is kept, but
 * the two directions must agree on words, units and ranges.
 */
#include "ValueTexts.h"

#include "dsp/KnobLaws.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace kal::text
{
namespace
{
//==============================================================================
// Value to text

template <typename... Args>
juce::String formatted (const char* format, Args... args)
{
    // snprintf cuts anything longer than 47 characters and still terminates it, so a long result
    // is shortened rather than overrunning the buffer.
    char text[48];
    std::snprintf (text, sizeof (text), format, args...);
    return text;
}

juce::String percentOfTravel (float x)
{
    return formatted ("%d%%", knob::percent (x));
}

juce::String filterCutoffText (float x)
{
    using knob::filter::Mode;
    const auto mode = knob::filter::mode (x);
    // The open middle belongs to neither mode, so it is answered before a cutoff is asked for.
    if (mode == Mode::open)
        return "Open";

    const double f = knob::filter::cutoffHz (x);
    const char* prefix = mode == Mode::lowPass ? "LP" : "HP";
    // From 1000 Hz up the text changes to kilohertz with one decimal: 2000 Hz in low-pass reads
    // "LP 2.0k", 500 Hz in high-pass "HP 500".
    return f >= 1000.0 ? formatted ("%s %.1fk", prefix, f / 1000.0) : formatted ("%s %.0f", prefix, f);
}

// x is the 0..1 fraction of travel. Each case has its inverse under the same lane in
// knobAFromText, so a change of unit or wording here needs the same change there.
juce::String knobAText (int lane, float x)
{
    switch (lane)
    {
        // The index goes into the table unchecked, so rateIndex must stay within kRepeatNames for
        // every x; the echo lane relies on timeIndex in the same way.
        case repeatLane:  return kRepeatNames[(size_t) knob::repeat::rateIndex (x)];
        case reverseLane:
        {
            const int n = knob::reverse::steps (x);
            return formatted ("%d step%s", n, n == 1 ? "" : "s");
        }
        case shuffleLane:
        {
            const int n = knob::shuffle::rangeSteps (x);
            return n == 1 ? juce::String ("1 step") : formatted ("%d steps", n);
        }
        case tapeLane:    return formatted ("%.1fx", knob::tape::curve (x));
        case pitchLane:
        {
            const float s = knob::pitch::semitones (x);
            // Zero is handled apart because %+d would print it as "+0"; other values keep their
            // sign, as in "+3 st".
            return s == 0.0f ? juce::String ("0 st") : formatted ("%+d st", (int) s);
        }
        case grainLane:   return formatted ("%.0f ms", knob::grain::sizeMs (x));
        case filterLane:  return filterCutoffText (x);
        case crushLane:   return formatted ("%d bit", knob::crush::bits (x));
        case ringLane:    return formatted ("%.0f Hz", knob::ring::frequencyHz (x));
        case gateLane:    return formatted ("%d%%", knob::gate::openPercent (x));
        case echoLane:    return kEchoNames[(size_t) knob::echo::timeIndex (x)];
        // The pan lane shares the default, so its first knob, like that of an unknown lane, shows
        // plain percent of travel.
        case panLane:
        default:          return percentOfTravel (x);
    }
}

juce::String knobBText (int lane, float x)
{
    switch (lane)
    {
        case reverseLane: return formatted ("%.0f ms", knob::reverse::smoothMs (x));
        // These words, and the pan pair below, are matched again in knobBFromText and have to stay
        // the same in both places.
        case tapeLane:    return knob::tape::starts (x) ? "Start" : "Stop";
        case crushLane:   return formatted ("%.1f kHz", knob::crush::rateHz (x) / 1000.0);
        case gateLane:    return formatted ("%.0f ms", knob::gate::shapeMs (x));
        case echoLane:    return formatted ("%d%%", knob::echo::feedbackPercent (x));
        case panLane:     return knob::pan::randomSide (x) ? "Random" : "Alternate";
        default:          return percentOfTravel (x);
    }
}

//==============================================================================
// Text to value

// Lower case without white space, so that "HP 2k" and "hp2k" read alike.
juce::String squeezed (const juce::String& text)
{
    // White space goes from the middle too, so "1 2 ms" reads as 12 ms.
    return text.toLowerCase().removeCharacters (" \t\r\n");
}

// A unit a number may carry, and what it multiplies the number by.
struct Unit
{
    // Compared with squeezed text, so it must be written in lower case without spaces.
    const char* name;
    double scale;
};

// A number read from text: the value in the knob's own unit and whether the text named a unit.
struct Reading
{
    double value;
    // Decides how shownValue treats a number out of range: limited to the nearest end with a unit,
    // refused without one.
    bool withUnit;
};

// A decimal number (sign, digits, point, digits) followed by nothing or one of the units.
std::optional<Reading> readNumber (const juce::String& squeezedText, std::initializer_list<Unit> units)
{
    const auto* s = squeezedText.toRawUTF8();
    // Empty text stops at the terminating zero here, finds no digits and is refused below.
    size_t end = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t digits = 0;
    for (; s[end] >= '0' && s[end] <= '9'; ++end)
        ++digits;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers while "." or
    // a lone sign is not.
    if (s[end] == '.')
        for (++end; s[end] >= '0' && s[end] <= '9'; ++end)
            ++digits;
    if (digits == 0)
        return std::nullopt;

    // end counts bytes, which equal characters here because only ASCII signs, digits and points
    // have been passed.
    const double number = squeezedText.substring (0, (int) end).getDoubleValue();
    const juce::String unit (s + end);
    if (unit.isEmpty())
        return Reading { number, false };
    // The whole remainder has to equal a unit name, so "5 msec" is refused, and so is "1e3", whose
    // rest is "e3".
    for (const auto& u : units)
        if (unit == u.name)
            return Reading { number * u.scale, true };
    return std::nullopt;
}

// A number within lowest..highest (what the knob shows at its ends, give or take half the
// shown resolution), or beyond them when the text carries the unit: then the nearest end.
std::optional<double> shownValue (const juce::String& squeezedText, std::initializer_list<Unit> units,
                                  double lowest, double highest, double halfResolution)
{
    const auto reading = readNumber (squeezedText, units);
    if (! reading)
        return std::nullopt;
    // With 1..4 and half a step of slack, "4.4" is accepted and becomes 4, "5" is refused, and "5
    // steps" becomes 4.
    const bool inRange = reading->value >= lowest - halfResolution && reading->value <= highest + halfResolution;
    if (! inRange && ! reading->withUnit)
        return std::nullopt;
    // std::clamp needs lowest <= highest, so a caller whose law falls along the travel has to pass
    // its ends swapped.
    return std::clamp (reading->value, lowest, highest);
}

// The index of the name a text matches, case and spaces forgiven.
template <typename Names>
std::optional<int> nameIndex (const Names& names, const juce::String& squeezedText)
{
    int index = 0;
    for (const auto& name : names)
    {
        // The names are squeezed as well, so tables may hold capitals and spaces; if two names
        // squeeze alike, the first wins.
        if (squeezed (name) == squeezedText)
            return index;
        ++index;
    }
    return std::nullopt;
}

// A knob fraction as the knob's plain position 0..100.
float positionOf (double fraction)
{
    return (float) knob::positionOf (std::clamp (fraction, 0.0, 1.0));
}

// Joins a parser to an inverse law: a missing value passes straight through and the law is never
// called for it; otherwise the law's fraction is limited and scaled to a position.
template <typename Value, typename Law>
std::optional<float> mapped (const std::optional<Value>& value, Law law)
{
    if (! value)
        return std::nullopt;
    return positionOf (law (*value));
}

constexpr std::initializer_list<Unit> kPercent { { "%", 1.0 } };
// Both forms are listed because units are matched whole, not by their beginning.
constexpr std::initializer_list<Unit> kSteps { { "step", 1.0 }, { "steps", 1.0 } };
// Scales lead to the shown unit: "0.5 s" becomes 500 ms, just as "1.5k" becomes 1500 Hz in the
// next table.
constexpr std::initializer_list<Unit> kMilliseconds { { "ms", 1.0 }, { "s", 1000.0 } };
constexpr std::initializer_list<Unit> kHertz { { "hz", 1.0 }, { "k", 1000.0 }, { "khz", 1000.0 } };

std::optional<float> percentOfTravelFromText (const juce::String& s)
{
    return mapped (shownValue (s, kPercent, 0.0, 100.0, 0.5), [] (double pct) { return pct / 100.0; });
}

// The filter's cutoff: "Open", or "LP"/"HP" and a frequency in Hz ("HP 500", "lp2k"). The
// prefix is the unit, so a frequency beyond what a mode reaches is that mode's nearest end.
std::optional<float> filterCutoffFromText (const juce::String& s)
{
    using knob::filter::Mode;
    if (s == "open")
        return 50.0f;

    const bool lowPass = s.startsWith ("lp");
    if (! lowPass && ! s.startsWith ("hp"))
        return std::nullopt;
    // Only the number and the optional unit are left after the prefix. withUnit is not consulted,
    // since the prefix already allows values beyond the range.
    const auto reading = readNumber (s.substring (2), kHertz);
    if (! reading)
        return std::nullopt;

    // 0 Hz or less lies below either mode's lowest corner.
    const double hz = std::max (reading->value, 1.0e-6);
    const double fraction = lowPass ? knob::filter::lowPassFraction (hz) : knob::filter::highPassFraction (hz);

    // The parameter's 0.1 steps: the nearest one, walked out of the open middle (which belongs
    // to neither mode), and kept on the typed side of 1 kHz, where the text changes to "1.0k".
    const Mode wanted = lowPass ? Mode::lowPass : Mode::highPass;
    // A step is a tenth of a position, so 0..1000 covers the travel; a fraction of 0.25 gives step
    // 250, position 25.0.
    auto fractionAt = [] (long step) { return knob::fractionOf (0.1f * (float) step); };
    long step = std::lround (std::clamp (fraction, 0.0, 1.0) * 1000.0);
    // Low-pass lies below the middle and high-pass above it, hence the directions. The loop has no
    // bound of its own and depends on the wanted mode being found that way.
    while (knob::filter::mode (fractionAt (step)) != wanted)
        step += lowPass ? -1 : 1;

    const bool inKilohertz = hz >= 1000.0;
    // Assumes the cutoff rises with the step in both modes, so a higher step leads to or past 1
    // kHz and a lower one back under it.
    const long towardTyped = inKilohertz ? 1 : -1;
    for (long next = step + towardTyped; next >= 0 && next <= 1000; next += towardTyped)
    {
        // If "lp1000" landed on a step of 998 Hz, it would show as "LP 998"; moving up until the
        // cutoff reaches 1000 Hz makes it show in kilohertz. The walk gives up at the edge of the
        // mode.
        const bool sameSide = (knob::filter::cutoffHz (fractionAt (step)) >= 1000.0) == inKilohertz;
        if (sameSide || knob::filter::mode (fractionAt (next)) != wanted)
            break;
        step = next;
    }
    return 0.1f * (float) step;
}

// Expects text already squeezed. Ranges are given in the unit knobAText prints, many taken from
// the law at fractions 0 and 1 so that they follow it.
std::optional<float> knobAFromText (int lane, const juce::String& s)
{
    namespace k = knob;
    switch (lane)
    {
        case repeatLane:  return mapped (nameIndex (kRepeatNames, s), k::repeat::rateFraction);
        case reverseLane:
            // The law takes the power of two, not the count: 1, 2 and 4 steps give 0, 1 and 2. A
            // typed 3 has log2 of about 1.58, which rounds to 2 and so selects 4 steps. The lower
            // limit of 1 keeps the logarithm from going negative.
            return mapped (shownValue (s, kSteps, 1.0, 4.0, 0.5),
                           [] (double n) { return k::reverse::stepsFraction ((int) std::lround (std::log2 (n))); });
        case shuffleLane:
            return mapped (shownValue (s, kSteps, 1.0, k::shuffle::kMaxRange, 0.5),
                           [] (double n) { return k::shuffle::rangeFraction ((int) std::lround (n)); });
        case tapeLane:
            return mapped (shownValue (s, { { "x", 1.0 } }, k::tape::curve (0.0f), k::tape::curve (1.0f), 0.05),
                           k::tape::curveFraction);
        case pitchLane:
            // Rounded to whole semitones before the inverse law, because that is all the text
            // shows: "3.4 st" is taken as 3.
            return mapped (shownValue (s, { { "st", 1.0 } }, -k::pitch::kMaxSemitones, k::pitch::kMaxSemitones, 0.5),
                           [] (double st) { return k::pitch::semitonesFraction (std::round (st)); });
        case grainLane:
            return mapped (shownValue (s, kMilliseconds, k::grain::sizeMs (0.0f), k::grain::sizeMs (1.0f), 0.5),
                           k::grain::sizeFraction);
        case filterLane:  return filterCutoffFromText (s);
        case crushLane:
            return mapped (shownValue (s, { { "bit", 1.0 }, { "bits", 1.0 } }, k::crush::kMinBits, k::crush::kMaxBits, 0.5),
                           [] (double bits) { return k::crush::bitsFraction ((int) std::lround (bits)); });
        case ringLane:
            return mapped (shownValue (s, kHertz, k::ring::frequencyHz (0.0f), k::ring::frequencyHz (1.0f), 0.5),
                           k::ring::frequencyFraction);
        case gateLane:
            return mapped (shownValue (s, kPercent, k::gate::openPercent (0.0f), k::gate::openPercent (1.0f), 0.5),
                           k::gate::openFractionOfPercent);
        case echoLane:    return mapped (nameIndex (kEchoNames, s), k::echo::timeFraction);
        case panLane:
        default:          return percentOfTravelFromText (s);
    }
}

std::optional<float> knobBFromText (int lane, const juce::String& s)
{
    namespace k = knob;
    // Order matters: index 1 is the choice that upperChoice places in the upper half of the
    // switch, matching what knobBText shows when starts or randomSide is true.
    const std::array<const char*, 2> tapeDirections { "Stop", "Start" };
    const std::array<const char*, 2> panPatterns { "Alternate", "Random" };
    auto upperChoice = [] (int index) { return k::switchFraction (index == 1); };

    switch (lane)
    {
        case reverseLane:
            return mapped (shownValue (s, kMilliseconds, k::reverse::smoothMs (0.0f), k::reverse::smoothMs (1.0f), 0.5),
                           k::reverse::smoothFraction);
        case tapeLane:    return mapped (nameIndex (tapeDirections, s), upperChoice);
        // The rate falls as the knob rises, so the law's value at full travel is the lower limit.
        // A bare number means kHz, and "8000 hz" is scaled to 8.
        case crushLane:
        {
            // Shown in kHz with one decimal: the nearest of the rates a whole hold gives.
            const auto khz = shownValue (s, { { "k", 1.0 }, { "khz", 1.0 }, { "hz", 0.001 } },
                                         k::crush::rateHz (1.0f) / 1000.0, k::crush::rateHz (0.0f) / 1000.0, 0.05);
            return mapped (khz, [] (double rate)
            {
                // Inverts rate = reference / (hold + 1): half the reference rate gives hold 1, a
                // third gives 2. shownValue has already raised something like "0 khz" to the
                // lowest shown rate before this division.
                const auto hold = std::lround (k::crush::kReferenceRate / (rate * 1000.0) - 1.0);
                return k::crush::holdFraction ((int) std::clamp (hold, 0L, (long) k::crush::kMaxHold));
            });
        }
        case gateLane:
            return mapped (shownValue (s, kMilliseconds, k::gate::shapeMs (0.0f), k::gate::shapeMs (1.0f), 0.5),
                           k::gate::shapeFraction);
        case echoLane:
            return mapped (shownValue (s, kPercent, 0.0, k::echo::feedbackPercent (1.0f), 0.5),
                           k::echo::feedbackFractionOfPercent);
        case panLane:     return mapped (nameIndex (panPatterns, s), upperChoice);
        default:          return percentOfTravelFromText (s);
    }
}
} // namespace

//==============================================================================
juce::String percent (float value, int)
{
    // The second argument is ignored here and in decibels, so the text has the same form whatever
    // is passed.
    return juce::String (value, 0) + "%";
}

juce::String decibels (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String laneKnob (int lane, int knob, float value)
{
    // The parameter named knob does not get in the way: a name before :: is looked up among
    // namespaces and types only.
    const float x = knob::fractionOf (value);
    // Any knob number other than 0 means the second knob; laneKnobFromText splits them the same
    // way.
    return knob == 0 ? knobAText (lane, x) : knobBText (lane, x);
}

std::optional<float> percentFromText (const juce::String& text)
{
    // No slack at the ends here: "100.4" is refused, while "100.4%" names its unit and becomes
    // 100.
    const auto value = shownValue (squeezed (text), kPercent, 0.0, 100.0, 0.0);
    return value ? std::optional<float> ((float) *value) : std::nullopt;
}

std::optional<float> decibelsFromText (const juce::String& text, float lowest, float highest)
{
    // The caller's limits must be in order, lowest first. With a highest of 6, "9 dB" gives 6 and
    // a bare "9" gives nullopt.
    const auto value = shownValue (squeezed (text), { { "db", 1.0 } }, lowest, highest, 0.0);
    return value ? std::optional<float> ((float) *value) : std::nullopt;
}

std::optional<float> laneKnobFromText (int lane, int knob, const juce::String& text)
{
    const auto s = squeezed (text);
    return knob == 0 ? knobAFromText (lane, s) : knobBFromText (lane, s);
}

std::optional<int> stepsFromText (const juce::String& text, int lowest, int highest)
{
    const auto value = shownValue (squeezed (text), kSteps, lowest, highest, 0.0);
    // Limited first and rounded afterwards, so a typed "3.5" within the limits becomes 4.
    return value ? std::optional<int> ((int) std::lround (*value)) : std::nullopt;
}

std::optional<int> choiceFromText (const juce::StringArray& choices, const juce::String& text)
{
    // Returns the position in choices, counted from 0, and only for a complete name; an
    // abbreviation gives nullopt.
    return nameIndex (choices, squeezed (text));
}

std::optional<bool> switchFromText (const juce::String& text)
{
    const auto s = squeezed (text);
    for (const char* on : { "on", "yes", "true", "1" })
        if (s == on)
            return true;
    for (const char* off : { "off", "no", "false", "0" })
        if (s == off)
            return false;
    // Unknown words are kept apart from "off", so the caller can tell a typing error from a real
    // false.
    return std::nullopt;
}
} // namespace kal::text
