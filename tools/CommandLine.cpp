/*
 * Turns the argument list into an Options, or stops with a usage Failure at the first argument it
 * cannot accept. parseCommandLine goes through the arguments once: an option is looked up in a
 * table whose entry converts the value and stores it, and other words are collected as
 * positionals. Rules that span several arguments are checked after that pass, so the order of the
 * options does not matter to them. The positionals become INPUT and OUTPUT last.
 */
#include "CommandLine.h"

#include "Failure.h"
#include "dsp/LaneTables.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace render
{
namespace
{
constexpr int kMaxBlockSize = 65536;
constexpr double kLongestTailSeconds = 600.0;

// One row of the option table. apply receives an empty string when takesValue is false; when it is
// true, parseCommandLine has already refused a blank value.
struct OptionSpec
{
    const char* name;
    bool takesValue;
    std::function<void (Options&, const juce::String&)> apply;
};

// Both bounds are allowed values. usageError throws, so value holds a finite number by the time it
// is compared: "--block 0" ends with "--block '0' is outside 1..65536".
double numberIn (const juce::String& option, const juce::String& text, double lo, double hi)
{
    const auto value = parseNumber (text);
    if (! value)
        usageError (option + " needs a number, got " + quoted (text));
    if (*value < lo || *value > hi)
        usageError (option + " " + quoted (text) + " is outside " + plainNumber (lo) + ".." + plainNumber (hi));
    return *value;
}

// The range check comes first, so the cast cannot overflow. "512.0" and "5.12e2" both give 512,
// while "512.5" is refused.
int wholeNumberIn (const juce::String& option, const juce::String& text, int lo, int hi)
{
    const double value = numberIn (option, text, lo, hi);
    if (value != std::floor (value))
        usageError (option + " needs a whole number, got " + quoted (text));
    return (int) value;
}

// The step clock follows only this range, so a tempo outside it would not be what is heard.
double tempoIn (const juce::String& text)
{
    const auto value = parseNumber (text);
    if (! value)
        usageError ("--bpm needs a number, got " + quoted (text));
    if (*value < kal::kMinTempo || *value > kal::kMaxTempo)
        usageError ("--bpm " + quoted (text) + " is outside " + plainNumber (kal::kMinTempo) + ".."
                    + plainNumber (kal::kMaxTempo) + ", the tempo range the plug-in follows");
    return *value;
}

// An audio file's name here means the program was left out and the next argument taken for it.
juce::String programIn (const juce::String& text)
{
    // With "--program loop.wav out.wav" the option swallows loop.wav, and out.wav alone would then
    // pass for a demo render's OUTPUT. The extension test ignores case.
    if (juce::File::createFileWithoutCheckingPath (text).hasFileExtension ("wav;aif;aiff;flac"))
        usageError ("--program needs a program number or name, got the file name " + quoted (text)
                    + " (give --program N or NAME, then [INPUT] OUTPUT; see --list)");
    return text;
}

// Options that cannot both hold.
void refuseContradictions (const Options& options)
{
    // Has to run before parseCommandLine turns --no-tail into a tail of 0 seconds; after that,
    // --no-tail by itself would look like a contradiction.
    if (options.noTail && options.tailSeconds)
        usageError ("--tail and --no-tail contradict each other; give one of them");
    // The given flags are tested, not the values, because "--bpm 120" leaves bpm equal to its
    // default.
    if (! options.transport && options.bpmGiven)
        usageError ("--bpm and --no-transport contradict each other: with no play head the plug-in runs on its"
                    " own clock at 120 BPM");
    if (! options.transport && options.startBeatGiven)
        usageError ("--start-beat and --no-transport contradict each other: with no play head there is no song"
                    " position");
}

// "KEY=VALUE" with both sides present.
Assignment assignmentIn (const juce::String& option, const juce::String& text, const char* form)
{
    // The first '=' splits the text, so "a=b=c" gives key "a" and value "b=c". With no '=' the
    // index is -1, which the same test refuses as an empty key.
    const int equals = text.indexOfChar ('=');
    if (equals <= 0 || equals == text.length() - 1)
        usageError (option + " needs " + form + ", got " + quoted (text));
    return { text.substring (0, equals).trim(), text.substring (equals + 1).trim() };
}

const std::vector<OptionSpec>& optionTable()
{
    // Built on the first call and kept until the program ends, so the pointers findOption hands
    // out stay valid. Options with a single value keep the last one given; --set and --pattern
    // append, in the order given.
    static const std::vector<OptionSpec> table {
        { "--block", true, [] (Options& o, const juce::String& v) { o.blockSize = wholeNumberIn ("--block", v, 1, kMaxBlockSize); } },
        { "--bpm", true, [] (Options& o, const juce::String& v) { o.bpm = tempoIn (v); o.bpmGiven = true; } },
        { "--start-beat", true, [] (Options& o, const juce::String& v) { o.startBeat = numberIn ("--start-beat", v, -1.0e6, 1.0e9); o.startBeatGiven = true; } },
        { "--no-transport", false, [] (Options& o, const juce::String&) { o.transport = false; } },
        { "--program", true, [] (Options& o, const juce::String& v) { o.program = programIn (v); } },
        { "--state", true, [] (Options& o, const juce::String& v) { o.stateFile = v; } },
        { "--set", true, [] (Options& o, const juce::String& v) { o.settings.push_back (assignmentIn ("--set", v, "ID=VALUE")); } },
        { "--pattern", true, [] (Options& o, const juce::String& v) { o.patterns.push_back (assignmentIn ("--pattern", v, "LANE=ROW")); } },
        { "--save-state", true, [] (Options& o, const juce::String& v) { o.saveState = v; } },
        { "--tail", true, [] (Options& o, const juce::String& v) { o.tailSeconds = numberIn ("--tail", v, 0.0, kLongestTailSeconds); } },
        { "--no-tail", false, [] (Options& o, const juce::String&) { o.noTail = true; } },
        { "--float", false, [] (Options& o, const juce::String&) { o.floatOutput = true; } },
        { "--stereo", false, [] (Options& o, const juce::String&) { o.stereoOutput = true; } },
        { "--quiet", false, [] (Options& o, const juce::String&) { o.quiet = true; } },
        { "--list", false, [] (Options& o, const juce::String&) { o.list = true; } },
        { "--help", false, [] (Options& o, const juce::String&) { o.help = true; } },
        { "-h", false, [] (Options& o, const juce::String&) { o.help = true; } },
        { "--version", false, [] (Options& o, const juce::String&) { o.version = true; } },
    };
    return table;
}

const OptionSpec* findOption (const juce::String& name)
{
    for (const auto& entry : optionTable())
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Values that may hold a space ("HP 500", "Tape Breakdown"), which the shell splits unless quoted.
bool takesText (const juce::String& option)
{
    return option == "--set" || option == "--program";
}

// A word on its own right after such a value: most likely the value's second half.
struct SplitValue
{
    juce::String option, value, word;
};

bool looksLikeOption (const juce::String& arg)
{
    // A lone "-" is a positional, as it stands for a standard stream. Negative numbers look like
    // options too, which is why parseCommandLine takes an option's value without asking here.
    return arg.startsWith ("-") && arg.length() > 1;
}
} // namespace

std::optional<double> parseNumber (const juce::String& text)
{
    // Blanks around the number are accepted. Empty text needs its own test below: strtod would
    // read nothing and return 0, and end would equal the end of the text, just as after a good
    // number.
    const auto utf8 = text.trim().toStdString();
    // strtod also reads hexadecimal ("0x10"), which is no way to write a plain value.
    if (utf8.empty() || text.containsAnyOf ("xX"))
        return std::nullopt;

    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // "12abc" fails because end stops at the 'a', "1e999" through ERANGE, and "inf" or "nan",
    // which strtod accepts, through isfinite.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

Options parseCommandLine (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positionals;
    bool optionsEnded = false;
    std::optional<SplitValue> split;
    std::optional<SplitValue> textJustRead; // the option and value just read, if it takes text

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto textBefore = std::exchange (textJustRead, std::nullopt);
        if (optionsEnded || ! looksLikeOption (arg))
        {
            // For "--program Tape Breakdown in.wav out.wav" this notes Breakdown as the possible
            // rest of Tape. It is no error yet: in "--set mix=50% in.wav out.wav" the word after
            // the value is a proper INPUT. It matters once there are too many positionals.
            if (textBefore && ! split)
                split = SplitValue { textBefore->option, textBefore->value, arg };
            positionals.add (arg);
            continue;
        }
        if (arg == "--")
        {
            // From here on everything is a positional, even a second "--", so file names may begin
            // with '-'.
            optionsEnded = true;
            continue;
        }

        // Both "--name value" and "--name=value".
        const int equals = arg.startsWith ("--") ? arg.indexOfChar ('=') : -1;
        const auto name = equals > 0 ? arg.substring (0, equals) : arg;
        const auto* entry = findOption (name);
        if (entry == nullptr)
            usageError ("unknown option " + quoted (name) + " (see --help)");

        juce::String value;
        if (entry->takesValue)
        {
            // With no '=' the next argument is taken even if it begins with '-', so "--start-beat
            // -4" works; advancing i keeps it from being read again.
            if (equals > 0)
                value = arg.substring (equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                usageError (name + " needs a value");
            if (value.trim().isEmpty())
                usageError (name + " needs a value, got an empty one");
        }
        else if (equals > 0)
        {
            usageError (name + " takes no value, got " + quoted (arg));
        }

        // Conversion happens right here, so a bad value ends the run even when --help follows it.
        entry->apply (options, value);
        if (takesText (name))
            textJustRead = SplitValue { name, value, {} };
    }

    // These need no OUTPUT, so the checks below are skipped and any positionals are dropped.
    if (options.help || options.list || options.version)
        return options;

    refuseContradictions (options);
    // From here a set tailSeconds means a tail of fixed length, with 0 for none.
    if (options.noTail)
        options.tailSeconds = 0.0;

    if (positionals.size() > 2)
    {
        if (split)
            usageError ("too many arguments: " + quoted (split->word) + " (expected [INPUT] OUTPUT); if it belongs to "
                        + split->option + " " + quoted (split->value) + ", quote the whole value: " + split->option
                        + " \"" + split->value + " " + split->word + "\"");
        usageError ("too many arguments: " + quoted (positionals[2]) + " (expected [INPUT] OUTPUT)");
    }

    if (positionals.size() == 2)
    {
        options.input = positionals[0];
        options.output = positionals[1];
    }
    else if (positionals.size() == 1)
    {
        // The one name is OUTPUT, not INPUT; input stays empty, which rendersDemo reads as a demo
        // render.
        options.output = positionals[0];
    }
    else if (options.saveState.isEmpty())
    {
        usageError ("missing OUTPUT (see --help)");
    }

    for (const auto& given : { options.input, options.output })
        if (given.isNotEmpty() && given.trim().isEmpty())
            usageError ("empty file name " + quoted (given));

    return options;
}

juce::String usageText()
{
    // The defaults named in this text are typed by hand and have to follow those in Options, such
    // as 512 for the block size.
    const juce::String text = R"(Usage: kaleidomorph-render [options] [INPUT] OUTPUT

Renders INPUT (WAV, AIFF or FLAC, mono or stereo) through TAVRO Kaleidomorph into the WAV
file OUTPUT, at the input's sample rate and channel count. '-' as INPUT reads a WAV from
standard input, '-' as OUTPUT writes one to standard output (the summary then goes to stderr).
With no INPUT, renders the built-in demo loop into the folder OUTPUT: dry.wav plus one file
per factory program. With --save-state and no INPUT or OUTPUT, only writes the state file.

Sound (applied in this order; a new instance starts on program 1, "Stutter Vox"):
  --program N|NAME      a factory program, by number (0..10) or exact name
  --state FILE          a saved state, as the plug-in writes it
  --set ID=VALUE        set a parameter, VALUE as --list shows it (lane4_a=+7st,
                        mix=50%, output=-3dB, "lane6_a=HP 500") or a plain
                        number: a lane knob's position 0..100 (repeatable)
  --pattern LANE=ROW    a lane's steps, lane by name or index, ROW of 'x' (lit) and '.'
                        (unlit), up to 32 steps (repeatable)
  --save-state FILE     write the resulting state
  --list                list the programs, the parameters and the lanes

Host:
  --block N             block size in samples (default 512)
  --bpm X               tempo, {tempo range} (default 120)
  --start-beat X        position of the first sample in quarter-note beats (default 0)
  --no-transport        no play head at all: the plug-in runs on its own clock at 120 BPM

Output:
  --tail SECONDS        render this much after the input ends (default: until the output
                        has stayed below -90 dBFS for one second, at most 60 s)
  --no-tail             stop where the input ends
  --float               32-bit float WAV (default: 24-bit)
  --stereo              write a mono input as stereo
  --quiet               no progress bar and no summary
  -h, --help            this text
  --version             the version

Examples:
  kaleidomorph-render --program "Tape Breakdown" loop.wav loop-tape.wav
  kaleidomorph-render --program 8 --set mix=60% --set rate=1/32 --bpm 96 drums.flac out.wav
  kaleidomorph-render --set lane4_a=-5st --set "lane6_a=HP 500" vox.wav vox-hp.wav
  kaleidomorph-render --program 0 --pattern GATE=x.x.x.x.x.x.x.x. vox.aiff vox-gated.wav
  sox song.flac -t wav - | kaleidomorph-render --program 3 - - | sox -t wav - glitch.flac
  kaleidomorph-render --bpm 100 demo-100
)";
    // The tempo bounds come from the constants tempoIn checks against, so help and check agree.
    return text.replace ("{tempo range}", plainNumber (kal::kMinTempo) + " to " + plainNumber (kal::kMaxTempo));
}

juce::String versionText()
{
    return juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString + " (kaleidomorph-render)";
}
} // namespace render
