// A strict validator for the built plug-in bundles, on JUCE's hosting code: it scans and loads
// the VST3 or the LV2 bundle the way a host does and checks identity, buses, parameters,
// programs, processing (against the processor linked directly, see ReferenceRender.cpp),
// automation from two threads, saved state, the editor and the life cycle.
//
//   kaleidomorph-validator --format vst3|lv2 --bundle PATH --reference PROGRAM --work FOLDER
//                          [--lv2-uri URI] [--no-editor]
//
// Prints one line per check and a final "N passed, N failed" line; exits non-zero on any failure.

#include "JuceCompat.h"
#include "Scenarios.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

namespace
{
//==============================================================================
// What the plug-in must show a host, independent of its code.
enum class Kind { floating, integer, choice, boolean };

// Minimum, maximum and default are plain values as the plug-in states them, while a host works
// with normalised ones, so a comparison with a host parameter has to go through normalised()
// first.
struct ExpectedParameter
{
    // The id owns its text because the lane ids are put together at run time. The name may stay a
    // bare pointer, since the table fills it from string literals, which outlive every copy of the
    // struct.
    juce::String id;
    const char* name;
    Kind kind;
    float minimum, maximum, defaultValue;
};

// Builds the table afresh on each call: 4 global parameters, 12 lanes with two knobs each, then 4
// more, 32 in total. The order is part of the contract. The rows of parameters.tsv and, under
// VST3, the host's parameters are matched to it by index, so an entry moved here shifts those
// comparisons.
std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> list {
        { "steps", "Steps", Kind::integer, 4.0f, 32.0f, 16.0f },
        { "rate", "Step Size", Kind::choice, 0.0f, 2.0f, 1.0f },
        { "swing", "Swing", Kind::floating, 0.0f, 100.0f, 0.0f },
        { "chaos", "Chaos", Kind::floating, 0.0f, 100.0f, 0.0f },
    };

    // Two names per lane, knob a before knob b, so lane n owns entries 2n and 2n + 1. Lane 8, for
    // instance, takes entries 16 and 17, "Ring Freq" and "Ring Mix".
    static const char* const laneNames[] = { "Repeat Rate",  "Repeat Fade",       "Reverse Length", "Reverse Smooth",
                                             "Shuffle Range", "Shuffle Variation", "Tape Curve",     "Tape Direction",
                                             "Pitch Semitones", "Pitch Glide",     "Grain Size",     "Grain Spray",
                                             "Filter Cutoff", "Filter Resonance",  "Crush Bits",     "Crush Rate",
                                             "Ring Freq",     "Ring Mix",          "Gate Length",    "Gate Shape",
                                             "Echo Time",     "Echo Feedback",     "Pan Width",      "Pan Pattern" };
    // Indexed by lane and in step with the name pairs above. Lane 8 gets 50 for its a knob from
    // this row and 60 for its b knob from the next one.
    static const float defaultA[] = { 60, 0, 50, 40, 75, 45, 30, 60, 50, 40, 50, 80 };
    static const float defaultB[] = { 20, 30, 50, 0, 0, 40, 40, 40, 60, 20, 45, 0 };
    for (size_t lane = 0; lane < 12; ++lane)
    {
        // Gives "lane0" to "lane11", counted from zero. The saved state and the LV2 property URIs
        // are searched with these same ids.
        const auto prefix = "lane" + juce::String ((int) lane);
        list.push_back ({ prefix + "_a", laneNames[2 * lane], Kind::floating, 0.0f, 100.0f, defaultA[lane] });
        list.push_back ({ prefix + "_b", laneNames[2 * lane + 1], Kind::floating, 0.0f, 100.0f, defaultB[lane] });
    }

    list.push_back ({ "mix", "Mix", Kind::floating, 0.0f, 100.0f, 100.0f });
    list.push_back ({ "output", "Output", Kind::floating, -24.0f, 24.0f, 0.0f });
    list.push_back ({ "gain_match", "Gain Match", Kind::boolean, 0.0f, 1.0f, 0.0f });
    list.push_back ({ "compare", "Compare (Dry)", Kind::boolean, 0.0f, 1.0f, 0.0f });
    return list;
}

// Texts the host must show for some defaults.
const std::map<juce::String, juce::String>& defaultTextAnchors()
{
    // These texts are held against the reference row, not against the host. The other text checks
    // compare the bundle with the processor, so a text that was wrong in both would pass them; the
    // fixed strings here would still catch it.
    static const std::map<juce::String, juce::String> anchors { { "steps", "16" }, { "rate", "1/16" }, { "swing", "0%" },
                                                                { "mix", "100%" }, { "output", "0.0 dB" } };
    return anchors;
}

// The position in this list is the plug-in's own program number, which the scenarios and checks
// use. The names also have to differ from one another, because hostProgram() finds an LV2 preset
// by its name.
const juce::StringArray expectedProgramNames { "Init (clean)", "Stutter Vox",   "Tape Breakdown", "Half-Time Glitch",
                                               "Robot Chop",   "Lo-Fi Bounce",  "Granular Haze",  "Pitch Riser",
                                               "Drum Mangler", "Vocal Throws",  "Chaos Engine" };

// Maps a plain value linearly onto 0 to 1. An output of 0 dB gives (0 + 24) / 48 = 0.5, and 16
// steps give (16 - 4) / 28, about 0.4286. The result fits the host's value only for parameters
// without a skewed range, and the maximum must be above the minimum. Input outside the range is
// not clamped, which valuesDifferingFromChunk() makes use of.
float normalised (const ExpectedParameter& p, float plain)
{
    return (plain - p.minimum) / (p.maximum - p.minimum);
}

//==============================================================================
struct ReferenceParameter
{
    // One row of the reference's parameters.tsv. The two probe lists run parallel to
    // kalcheck::textProbes(), so index k means the same normalised position in all three.
    juce::String id, name;
    float defaultValue = 0, initialValue = 0;
    std::vector<float> plainAtProbe;
    juce::StringArray textAtProbe;
    juce::String defaultText;
};

// Turns the reference's table back into structs, in file order. Nothing is reported from here: a
// file that cannot be read gives an empty list and a malformed row is dropped, and
// renderReference() notices both because it insists on 32 rows.
std::vector<ReferenceParameter> readReferenceParameters (const juce::File& file)
{
    std::vector<ReferenceParameter> list;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        juce::StringArray f;
        // With no quote characters given, a quotation mark inside a parameter text is an ordinary
        // character and cannot hide a tab from the splitter.
        f.addTokens (line, "\t", "");
        // Five leading fields, two for each of the seven probes and the default text make 20. A
        // row of another length is skipped, since its columns could not be assigned reliably.
        if (f.size() != 6 + 2 * (int) kalcheck::textProbes().size())
            continue;
        ReferenceParameter p;
        p.id = f[1];
        p.name = f[2];
        p.defaultValue = f[3].getFloatValue();
        p.initialValue = f[4].getFloatValue();
        // Walks the pairs of plain value and text at 5, 7 and so on up to 17. At 19 the condition
        // fails, which leaves the last field for the default text.
        for (int i = 5; i + 1 < f.size(); i += 2)
        {
            p.plainAtProbe.push_back (f[i].getFloatValue());
            p.textAtProbe.add (f[i + 1]);
        }
        p.defaultText = f[f.size() - 1];
        list.push_back (p);
    }
    return list;
}

//==============================================================================
class Report
{
public:
    // The tag is put in front of the result lines, so output from a VST3 run and an LV2 run can be
    // told apart when both land in one log.
    explicit Report (juce::String formatTag) : tag (std::move (formatTag)) {}

    // Counts the result and prints it at once; the detail appears only on failure, so callers can
    // pass it unconditionally. The result is handed back for callers that want to branch on it.
    bool check (bool ok, const juce::String& what, const juce::String& detail = {})
    {
        (ok ? passed : failed)++;
        std::cout << (ok ? "PASS  " : "FAIL  ") << tag << ": " << what;
        if (! ok && detail.isNotEmpty())
            std::cout << " -- " << detail;
        // The flush matters here: if the plug-in brings the process down in a later check, the
        // lines printed so far have already left the program.
        std::cout << std::endl;
        return ok;
    }

    // Facts of the format that are printed, not counted.
    void note (const juce::String& what) { std::cout << "NOTE  " << tag << ": " << what << std::endl; }

    // Prints the totals and turns them into the process exit code, 0 without failures and 1
    // otherwise. Runs that stop early end here too, so the summary line is still printed.
    int finish() const
    {
        std::cout << passed << " passed, " << failed << " failed" << std::endl;
        return failed == 0 ? 0 : 1;
    }

private:
    juce::String tag;
    int passed = 0, failed = 0;
};

//==============================================================================
struct SignalFacts
{
    // The starting values describe an empty signal, so a buffer without samples counts as finite,
    // with no subnormals and a peak of zero.
    bool finite = true;
    int subnormals = 0;
    float peak = 0.0f;
};

// Scans the channels of a buffer once. A negative numSamples means the whole length; another value
// must not exceed the buffer's own length, because the raw channel pointers are read without a
// bounds check.
SignalFacts inspect (const juce::AudioBuffer<float>& buffer, int numSamples = -1)
{
    SignalFacts facts;
    const int n = numSamples < 0 ? buffer.getNumSamples() : numSamples;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* data = buffer.getReadPointer (c);
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            // The three cases exclude one another. A NaN or infinity therefore never reaches the
            // peak, and a subnormal is counted rather than measured. Zero is not subnormal and
            // falls into the last case.
            if (! std::isfinite (x))
                facts.finite = false;
            else if (std::fpclassify (x) == FP_SUBNORMAL)
                ++facts.subnormals;
            else
                facts.peak = std::max (facts.peak, std::abs (x));
        }
    }
    return facts;
}

// Returns an empty string when the two buffers agree bit for bit, and otherwise a text for the
// report, so callers use isEmpty() as the test for equality. Buffers of different shape are
// described by their shapes and not compared any further.
juce::String describeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "shape " + juce::String (a.getNumChannels()) + "x" + juce::String (a.getNumSamples()) + " vs "
               + juce::String (b.getNumChannels()) + "x" + juce::String (b.getNumSamples());

    int mismatches = 0, first = -1, firstChannel = -1;
    float maxDiff = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (c, i), y = b.getSample (c, i);
            // The bits are compared, not the numbers. 0.0f and -0.0f count as a mismatch although
            // they compare equal, and two NaNs with the same bits count as a match, which is why
            // callers check for finite output separately.
            if (std::memcmp (&x, &y, sizeof (float)) != 0)
            {
                // The loops go channel by channel, so a later channel can hold an earlier
                // mismatch. If channel 0 first differs at sample 500 and channel 1 at 120, the
                // report names 120 and channel 1. On a tie the lower channel stays.
                if (first < 0 || i < first)
                {
                    first = i;
                    firstChannel = c;
                }
                ++mismatches;
                // If x - y is a NaN, std::max keeps the old value, because the comparison with a
                // NaN is false. The largest difference can thus read 0 while mismatches are
                // counted, as it also does for zeros of opposite sign.
                maxDiff = std::max (maxDiff, std::abs (x - y));
            }
        }

    if (mismatches == 0)
        return {};
    return juce::String (mismatches) + " samples differ, first at " + juce::String (first) + " (channel "
           + juce::String (firstChannel) + "), largest difference " + juce::String (maxDiff);
}

// Runs the JUCE message loop for the given time and has to be called on the message thread. The
// checks use it instead of sleeping because host and plug-in post work to this thread, and that
// work would stay queued during a plain sleep.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// JUCE 7.0.5's XEmbedComponent, which JUCE's hosts use for plug-in windows on Linux, answers a
// ConfigureNotify with an asynchronous call that holds a raw pointer to itself, and the two
// nested embedded windows of its LV2 host go on resizing each other for a while after the plug-in
// window appears; deleting the editor while such a call waits makes it run on a deleted object
// (seen under load in CI). So before an editor is deleted, its embedded windows are let go, the
// X server's events are fetched and every call they posted is run, and the windows are given
// time to come to rest.
void detachEmbeddedWindows (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    // Only components of this type hold a foreign window; the others are merely passed through on
    // the way to their children.
    if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (&component))
        embedded->removeClient();
   #endif
    // An embedding component can sit at some depth below the editor, so the whole tree is walked
    // and not just the first level.
    for (auto* child : component.getChildren())
        detachEmbeddedWindows (*child);
}

// Leaves the event queue as quiet as can be arranged from outside. Handling the events of the
// first round can itself send new requests to the X server, and the second round collects what
// those bring back.
void settleWindowSystem()
{
    for (int round = 0; round < 2; ++round)
    {
       #if JUCE_LINUX || JUCE_BSD
        // xSync returns once the server has dealt with the requests sent so far, so the events
        // they caused have arrived and the pumping below can dispatch them. Without it they could
        // turn up after the editor is gone.
        if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
            juce::X11Symbols::getInstance()->xSync (display, False);
       #endif
        pumpMessages (30);
        // The flag is shared with the posted lambda because the wait below is limited. If the wait
        // gives up first, the lambda still owns the flag and does not write into a finished stack
        // frame.
        auto done = std::make_shared<std::atomic<bool>> (false);
        // The call is a marker at the end of the message queue: once it has run, the calls posted
        // before it have run as well.
        juce::MessageManager::callAsync ([done] { *done = true; });
        // At most 200 turns of 5 ms, so a queue that does not get round to the marker holds up a
        // round for about one second and not for good.
        for (int i = 0; i < 200 && ! *done; ++i)
            pumpMessages (5);
    }
}

// Xlib reports a failed request to one error handler per process, and its default one ends the
// process. JUCE installs a forgiving handler only in JUCEApplication programs, so this console
// program, and the plug-in's JUCE in the same process, would run with the default. Hosting a
// plug-in's window makes errors on windows that are not the host's unavoidable: the plug-in
// destroys its windows on its own thread while JUCE's embedding component may still be asking
// the server about them (BadWindow on X_QueryTree, seen under load). So the validator keeps a
// handler of its own, as every host does: it counts those errors, and any other X error fails
// the run.
struct XErrorCounts
{
    // The handler serves the whole process and runs on whichever thread is reading from the X
    // connection, so the counters are atomic.
    std::atomic<int> onGoneWindows { 0 }, other { 0 };
    std::atomic<int> lastOtherCode { 0 }, lastOtherRequest { 0 };
};
// Global because an Xlib error handler is a plain function pointer without a user data argument,
// which leaves it no other way to reach the counters.
XErrorCounts xErrors;

#if JUCE_LINUX || JUCE_BSD
// Runs inside Xlib's own processing, where a handler must not send further requests to the
// display, so it does nothing but count. Xlib ignores the return value; what keeps the process
// alive is that the handler returns at all.
int countXError (::Display*, ::XErrorEvent* event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable)
    {
        ++xErrors.onGoneWindows;
    }
    else
    {
        ++xErrors.other;
        // Only the latest code and request are kept. They serve the failure text in
        // checkXErrors(), while the decision there rests on the counter.
        xErrors.lastOtherCode = event->error_code;
        xErrors.lastOtherRequest = event->request_code;
    }
    return 0;
}
#endif

// Has to run before the first X connection is used, so that no error meets the default handler. If
// the X libraries cannot be loaded nothing is installed, and on other platforms the function is
// empty.
void installXErrorHandler()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* x11 = juce::X11Symbols::getInstance();
    if (x11->loadAllSymbols())
        x11->xSetErrorHandler (countXError);
   #endif
}

//==============================================================================
class Validator
{
public:
    // Filled by parseArguments(), which also checks it; the class relies on those checks and does
    // not repeat them.
    struct Options
    {
        // Either "vst3" or "lv2". The same string selects the JUCE format and tags the report
        // lines.
        juce::String format;
        juce::File bundle, reference, work;
        juce::String lv2Uri;
        bool editor = true;
    };

    // The members are initialised in the order of their declaration, so options is complete before
    // report reads options.format. Moving report above options in the class would hand it an
    // unconstructed string.
    Validator (Options o, juce::File homeFolder) : options (std::move (o)), home (std::move (homeFolder)), report (options.format)
    {
        // Whatever is not "vst3" is treated as LV2 from here on, which is enough because
        // parseArguments() lets no third value through.
        isVst3 = options.format == "vst3";
        if (isVst3)
            format = std::make_unique<juce::VST3PluginFormat>();
        else
            format = std::make_unique<juce::LV2PluginFormat>();
    }

    // The first two steps are preconditions. renderReference() supplies the files and rows that
    // later checks compare with, and scan() fills in the description that create() needs, so a
    // failure in either ends the run. The remaining checks make their own instances and go on
    // after a failure. checkXErrors() comes last so that its totals include the errors raised
    // while the editor was open.
    int run()
    {
        if (! renderReference())
            return report.finish();
        if (! scan())
            return report.finish();

        checkIdentity();
        checkParameters();
        checkPrograms();
        checkProcessing();
        checkAutomation();
        checkState();
        if (options.editor)
            checkEditor();
        checkLifecycle();
        checkXErrors();
        return report.finish();
    }

private:
    //==============================================================================
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        // JUCE fills this in when creation fails. The failure is counted here, so callers that get
        // a null pointer can simply return without reporting it again.
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
        if (instance == nullptr)
            report.check (false, "create an instance", error);
        return instance;
    }

    // The plug-in's own parameters: the format's bypass and program-change parameters left out.
    std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance) const
    {
        // Keeps the host's order and drops what the format added, so that the list can be compared
        // with the 32 expected entries. The program parameter is recognised by its name together
        // with its number of steps, which must equal the number of programs.
        std::vector<juce::AudioProcessorParameter*> list;
        for (auto* p : instance.getParameters())
        {
            if (p == instance.getBypassParameter())
                continue;
            // JUCE's VST3 wrapper adds a program-change parameter for the program list.
            if (isVst3 && p->getName (100) == "Program" && p->getNumSteps() == instance.getNumPrograms())
                continue;
            list.push_back (p);
        }
        return list;
    }

    // For the id "mix" this gives "des:", the plug-in's URI, ":" and "mix". The URI comes from the
    // command line, so a wrong --lv2-uri makes the parameters appear to be missing.
    juce::String hostParameterId (const ExpectedParameter& p) const
    {
        return "des:" + options.lv2Uri + ":" + p.id;
    }

    // Host parameters in the order of the expected table (VST3 keeps the plug-in's order; JUCE's
    // LV2 host sorts by URI, so there the parameters are matched by their property URI).
    std::vector<juce::AudioProcessorParameter*> orderedParameters (juce::AudioPluginInstance& instance) const
    {
        const auto params = pluginParameters (instance);
        const auto expected = expectedParameters();
        // The result has one slot per expected parameter, with a null pointer where the host has
        // no match. Callers can therefore use one index for both tables but must test the pointer.
        std::vector<juce::AudioProcessorParameter*> ordered (expected.size(), nullptr);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            if (isVst3)
            {
                // Guards against a host list shorter than the table; the slots beyond it stay null
                // and are reported as missing.
                if (i < params.size())
                    ordered[i] = params[i];
                continue;
            }
            for (auto* p : params)
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                    if (hosted->getParameterID() == hostParameterId (expected[i]))
                        ordered[i] = p;
        }
        return ordered;
    }

    // The host's index of a factory program. VST3 keeps the plug-in's program list; JUCE's LV2
    // host lists the presets in the order lilv returns them, so there they are found by name.
    int hostProgram (juce::AudioPluginInstance& instance, int program) const
    {
        // Translates from the plug-in's numbering to the host's. The program number must be a
        // valid index into expectedProgramNames, and -1 means that no preset carries that name.
        if (isVst3)
            return program;
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            if (instance.getProgramName (i) == expectedProgramNames[program])
                return i;
        return -1;
    }

    // Takes the plug-in's program number for either format. The call alone does not bring the new
    // values to the host's parameters, so checks that read them call settle() next.
    void loadProgram (juce::AudioPluginInstance& instance, int program) const
    {
        instance.setCurrentProgram (hostProgram (instance, program));
    }

    // Finds a host parameter by the plug-in's id, going through the ordered table so that the
    // caller need not care about the format. The result is null both for an unknown id and for a
    // parameter the host does not show.
    juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const char* id) const
    {
        const auto expected = expectedParameters();
        const auto ordered = orderedParameters (instance);
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i].id == id)
                return ordered[i];
        return nullptr;
    }

    // LV2 carries parameter changes in both directions only inside run(): a block lets the
    // plug-in see the host's values and the host see the plug-in's.
    void settle (juce::AudioPluginInstance& instance, int blockSize = 64)
    {
        // The instance has to be prepared for at least blockSize samples before this is called;
        // the callers here prepare for 512 and send 64. The buffer is cleared because a new
        // AudioBuffer holds undefined samples.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silence, midi);
        // After the block, changes may still be waiting as messages; pumping delivers them before
        // the caller reads any value.
        pumpMessages (30);
    }

    //==============================================================================
    bool renderReference()
    {
        // The folder is emptied first, so that files from an earlier run cannot stand in for
        // renders that this run failed to write.
        referenceFolder = options.work.getChildFile ("reference");
        referenceFolder.deleteRecursively();
        juce::ChildProcess child;
        // Only the error stream is captured. The reference program writes its complaints there,
        // and they become the detail of the check below.
        const bool started = child.start (juce::StringArray { options.reference.getFullPathName(),
                                                              referenceFolder.getFullPathName() },
                                          juce::ChildProcess::wantStdErr);
        // The limit is 15 minutes in milliseconds. Hitting it leaves finished false, which fails
        // the check even if files have been written by then.
        const bool finished = started && child.waitForProcessToFinish (15 * 60 * 1000);
        const auto output = started ? child.readAllProcessOutput() : juce::String();

        // JUCE reports an exit code of 0 for a child killed by a signal, so the files are counted too.
        referenceParameters = readReferenceParameters (referenceFolder.getChildFile ("parameters.tsv"));
        // Counts over the full set, 16 matrix scenarios, the single-sample one, two mono layouts
        // and the oversize block, 20 in all. Each format later runs a subset of these, so nothing
        // missing here means that each of its scenarios has a file.
        int missing = 0;
        for (const auto& scenario : kalcheck::processingScenarios (true, true))
            if (! referenceFolder.getChildFile (kalcheck::renderFileName (scenario)).existsAsFile())
                ++missing;
        // The conditions back each other up: the exit code tells of failures the program noticed,
        // while the file and row counts catch a run that ended early.
        const bool ok = finished && child.getExitCode() == 0 && missing == 0 && referenceParameters.size() == 32;
        report.check (ok, "reference renders of the processor linked directly",
                      juce::String (missing) + " renders missing, " + juce::String ((int) referenceParameters.size())
                          + " parameter rows; " + output.trim());
        return ok;
    }

    // Looks for the plug-in in the private home folder and keeps its description for create().
    // Returns false only if the plug-in cannot be identified; the later checks in here are counted
    // but do not stop the run.
    bool scan()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        const auto folder = home.getChildFile (isVst3 ? ".vst3" : ".lv2");
        for (const auto& identifier : format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false))
            format->findAllTypesForFile (found, identifier);

        juce::StringArray names;
        int matches = 0;
        for (auto* d : found)
        {
            names.add (d->name);
            if (d->name == "TAVRO Kaleidomorph")
            {
                // A copy is needed, since the array owns the descriptions it found and deletes
                // them when this function returns.
                description = *d;
                ++matches;
            }
        }

        // More than one match fails as well, because it would be unclear which of them the
        // remaining checks had loaded.
        const bool one = matches == 1;
        report.check (one, "scanning finds exactly one plug-in named \"TAVRO Kaleidomorph\"",
                      "found " + juce::String (matches) + " among: " + names.joinIntoString (", "));
        if (! one)
            return false;

        // For an LV2 plug-in this field holds the URI rather than a path, so it can be compared
        // directly with the one from the command line.
        if (! isVst3)
            report.check (description.fileOrIdentifier == options.lv2Uri, "its URI is " + options.lv2Uri,
                          description.fileOrIdentifier);
        report.check (! description.isInstrument, "described as an effect, not an instrument");
        // Works on a copy, so that the description create() passes to the format stays exactly as
        // the scan delivered it.
        auto described = description;
        const auto moduleInfo = options.bundle.getChildFile ("Contents/Resources/moduleinfo.json");
        if (isVst3 && moduleInfo.existsAsFile() && described.numInputChannels == 0 && described.numOutputChannels == 0)
        {
            // JUCE 8's host scans a bundle's moduleinfo.json (which JUCE 8 writes) instead of
            // loading it, and that file has no buses: an instance describes them.
            report.note ("the scan read Contents/Resources/moduleinfo.json, which names no buses; an instance describes them");
            // Possible at this point only because description was set above. If creation fails,
            // the channel counts stay at zero and the check below fails too.
            if (auto instance = create())
                described = instance->getPluginDescription();
        }
        report.check (described.numInputChannels == 2 && described.numOutputChannels == 2,
                      "described with a stereo input and a stereo output",
                      juce::String (described.numInputChannels) + " in, " + juce::String (described.numOutputChannels) + " out");
        return true;
    }

    //==============================================================================
    void checkXErrors()
    {
       #if JUCE_LINUX || JUCE_BSD
        // What the embedding code runs into when a plug-in's window has just gone: asking the
        // server about a window that does not exist. The run goes on, and the error is counted.
        if (options.editor)
        {
            // Provokes one harmless error of the expected kind. This proves that the handler is
            // really in place; without such a test, zero counted errors could just as well mean
            // that nothing was listening.
            if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
            {
                const int before = xErrors.onGoneWindows.load();
                auto* x11 = juce::X11Symbols::getInstance();
                ::Window root = 0, parent = 0;
                ::Window* children = nullptr;
                unsigned int count = 0;
                // Creating a window and destroying it straight away yields an id that the server
                // did hand out but no longer knows, which is the situation of a plug-in window
                // that has just closed.
                const ::Window gone = x11->xCreateWindow (display, x11->xDefaultRootWindow (display), 0, 0, 4, 4, 0,
                                                          CopyFromParent, InputOutput, nullptr, 0, nullptr);
                x11->xDestroyWindow (display, gone);
                // xQueryTree returns 0 when the request fails, and then there is no list to free.
                // The other branch releases the list that a successful call would allocate.
                if (x11->xQueryTree (display, gone, &root, &parent, &children, &count) != 0 && children != nullptr)
                    x11->xFree (children);
                // Makes sure the replies, errors included, have been processed before the counter
                // is read.
                x11->xSync (display, False);
                report.check (xErrors.onGoneWindows.load() == before + 1,
                              "an X error on a window that has gone (XQueryTree) is counted, not fatal");
            }
        }
       #endif
        report.note (juce::String (xErrors.onGoneWindows.load()) + " X errors on windows that had gone (BadWindow, BadDrawable)");
        // Errors of other kinds fail the run, whichever check caused them. Code and request belong
        // to the last one counted.
        report.check (xErrors.other.load() == 0, "no other X errors",
                      juce::String (xErrors.other.load()) + ", the last code " + juce::String (xErrors.lastOtherCode.load())
                          + " for request " + juce::String (xErrors.lastOtherRequest.load()));
    }

    //==============================================================================
    void checkIdentity()
    {
        auto instance = create();
        if (instance == nullptr)
            return;

        report.check (instance->getName() == "TAVRO Kaleidomorph", "instance name", instance->getName());
        report.check (! instance->acceptsMidi() && ! instance->producesMidi() && ! instance->isMidiEffect(),
                      "takes no MIDI, produces no MIDI, is no MIDI effect");

        using Set = juce::AudioChannelSet;
        // The accepted flag states what the plug-in promises. A stereo input to a mono output is
        // the one combination here that must be refused.
        struct LayoutCase { const char* name; Set in, out; bool accepted; };
        const LayoutCase cases[] = { { "mono to mono", Set::mono(), Set::mono(), true },
                                     { "stereo to stereo", Set::stereo(), Set::stereo(), true },
                                     { "mono to stereo", Set::mono(), Set::stereo(), true },
                                     { "stereo to mono", Set::stereo(), Set::mono(), false } };
        for (const auto& c : cases)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.in);
            layout.outputBuses.add (c.out);
            // This only asks about the layout; the instance keeps the one it has, so the cases do
            // not influence each other.
            const bool accepted = instance->checkBusesLayoutSupported (layout);
            // Under LV2 the two cases with a mono input end up as notes. The stereo to mono case
            // does not meet this condition, so the refusal is still checked for both formats.
            if (! isVst3 && c.accepted && c.in != Set::stereo())
            {
                // An LV2 plug-in declares a fixed set of ports; hosts adapt their channels to it.
                report.note (juce::String (c.name) + ": the LV2 ports are fixed (stereo); host reports "
                             + (accepted ? "accepted" : "refused"));
                continue;
            }
            report.check (accepted == c.accepted, juce::String (c.name) + (c.accepted ? " accepted" : " refused"),
                          accepted ? "accepted" : "refused");
        }

        instance->prepareToPlay (48000.0, 512);
        const double tail = instance->getTailLengthSeconds();
        // VST3 carries the tail as a whole number of samples, 288000 for 6 s at 48 kHz, and the
        // host divides it back into seconds. Hence a tolerance of 1 ms instead of an exact
        // comparison.
        if (isVst3)
            report.check (std::abs (tail - 6.0) < 1.0e-3, "tail of 6 s", juce::String (tail) + " s");
        else
            report.note ("tail: the LV2 format carries no tail length (host reports " + juce::String (tail) + " s)");
        instance->releaseResources();
    }

    //==============================================================================
    void checkParameters()
    {
        auto instance = create();
        if (instance == nullptr)
            return;

        const auto params = pluginParameters (*instance);
        const auto expected = expectedParameters();
        report.check (params.size() == expected.size(), "32 parameters", juce::String ((int) params.size()) + " parameters");
        // The loop below indexes the reference rows with the same i as the expected table, so the
        // two must have equal length before it starts.
        if (referenceParameters.size() != expected.size())
        {
            report.check (false, "reference parameter table", juce::String ((int) referenceParameters.size()) + " rows");
            return;
        }

        const auto ordered = orderedParameters (*instance);
        // Problems are collected by topic over the whole table, so each topic gives one line in
        // the report however many parameters are affected, and the detail lists them.
        juce::StringArray badNames, badDefaults, badInitial, badTexts, badDefaultTexts, badChoices;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            const auto& ref = referenceParameters[i];
            auto* p = ordered[i];
            if (p == nullptr)
            {
                badNames.add (e.id + " missing");
                continue;
            }

            // Checks three things in one go: the host's name, the reference's name and the
            // reference's id. The last one proves that row i of the table really belongs to this
            // parameter, which the comparisons below take for granted.
            if (p->getName (1024) != e.name || ref.name != e.name || ref.id != e.id)
                badNames.add (e.id + ": \"" + p->getName (1024) + "\"");

            if (std::abs (p->getDefaultValue() - normalised (e, e.defaultValue)) > 1.0e-5f)
                badDefaults.add (e.id + ": " + juce::String (p->getDefaultValue()));

            const auto defaultText = p->getText (p->getDefaultValue(), 1024);
            // This condition concerns the processor alone, so a mismatch is reported with the text
            // the reference gave and not with the host's.
            if (const auto anchor = defaultTextAnchors().find (e.id); anchor != defaultTextAnchors().end() && ref.defaultText != anchor->second)
                badDefaultTexts.add ("the processor shows " + e.id + " as \"" + ref.defaultText + "\"");
            // An LV2 host shows bare numbers, so the text for mix can be "100" where the processor
            // says "100%". Such texts are compared as numbers; choices, switches and everything
            // under VST3 must match as text.
            const bool numericDefault = ! isVst3 && (e.kind == Kind::floating || e.kind == Kind::integer);
            if (numericDefault ? std::abs (defaultText.getFloatValue() - e.defaultValue) > 1.0e-3f : defaultText != ref.defaultText)
                badDefaultTexts.add (e.id + ": \"" + defaultText + "\" vs \"" + ref.defaultText + "\"");

            // Every choice label must lead the host to the value the plug-in shows under it.
            if (e.kind == Kind::choice || e.kind == Kind::boolean)
                for (int choice = 0; choice <= (int) e.maximum; ++choice)
                {
                    // The choices start at 0, so dividing by the maximum gives the normalised
                    // position: 0, 0.5 and 1 for the three step sizes, 0 and 1 for a switch.
                    const float value = (float) choice / e.maximum;
                    const auto label = p->getText (value, 1024);
                    // A round trip from value to label and back. Two choices with the same label,
                    // or a label the plug-in cannot parse, would select a different value and show
                    // up here.
                    if (std::abs (p->getValueForText (label) - value) > 1.0e-4f)
                        badChoices.add (e.id + ": \"" + label + "\" selects " + juce::String (p->getValueForText (label))
                                        + ", not " + juce::String (value));
                }

            // Compared with the value the reference had straight after construction, not with the
            // default, since the two may differ.
            if (std::abs (p->getValue() - ref.initialValue) > 1.0e-4f)
                badInitial.add (e.id + ": " + juce::String (p->getValue()) + " vs " + juce::String (ref.initialValue));

            const auto& probes = kalcheck::textProbes();
            for (size_t k = 0; k < probes.size(); ++k)
            {
                const auto text = p->getText (probes[k], 1024);
                const bool numeric = e.kind == Kind::floating || e.kind == Kind::integer;
                // For a choice with three entries the probe 0.25 lies exactly between the first
                // two, and for a switch 0.5 is the middle. For steps, 0.4815 means 4 + 0.4815 *
                // 28, about 17.5. LV2 numbers take the other branch, with a tolerance of 0.5 for
                // integers and a thousandth of the range otherwise, 0.1 for swing. The digit test
                // there is needed because a text without a number reads as 0.
                if (isVst3 || ! numeric)
                {
                    // Discrete values near the middle of two choices are left out: formats round them differently.
                    const bool ambiguous = e.kind != Kind::floating && (probes[k] == 0.25f || probes[k] == 0.5f || probes[k] == 0.4815f);
                    if (! ambiguous && text != ref.textAtProbe[(int) k])
                        badTexts.add (e.id + "@" + juce::String (probes[k]) + ": \"" + text + "\" vs \""
                                      + ref.textAtProbe[(int) k] + "\"");
                }
                else if (std::abs (text.getFloatValue() - ref.plainAtProbe[k]) > (e.kind == Kind::integer ? 0.5f : 1.0e-3f * (e.maximum - e.minimum))
                         || ! text.containsAnyOf ("0123456789"))
                {
                    badTexts.add (e.id + "@" + juce::String (probes[k]) + ": \"" + text + "\" vs "
                                  + juce::String (ref.plainAtProbe[k]));
                }
            }
        }

        report.check (badNames.isEmpty(), "names, in order" + juce::String (isVst3 ? "" : " (matched by property URI)"),
                      badNames.joinIntoString ("; "));
        report.check (badDefaults.isEmpty(), "defaults", badDefaults.joinIntoString ("; "));
        report.check (badDefaultTexts.isEmpty(), "texts of the defaults (\"16\", \"1/16\", \"0%\", \"100%\", \"0.0 dB\", and the lane knobs')",
                      badDefaultTexts.joinIntoString ("; "));
        report.check (badChoices.isEmpty(), "each choice label selects its own value", badChoices.joinIntoString ("; "));
        // The same list is a requirement for one format and information for the other, which is
        // why it is gathered in either case and only judged here.
        if (isVst3)
            report.check (badInitial.isEmpty(), "values after creation are those of program 1", badInitial.joinIntoString ("; "));
        else
            report.note ("values after creation: JUCE's LV2 wrapper reports only changed parameters, so the host starts from "
                         "the defaults in the plug-in's description, not program 1 ("
                         + juce::String (badInitial.size()) + " differ: " + badInitial.joinIntoString ("; ") + ")");
        report.check (badTexts.isEmpty(),
                      isVst3 ? "value texts identical to the processor's"
                             : "value texts: choice labels identical, numbers equal to the plain values",
                      badTexts.joinIntoString ("; "));
        if (! isVst3)
            report.note ("LV2 has no text function: JUCE's LV2 host shows float parameters as their plain numbers");
    }

    //==============================================================================
    void checkPrograms()
    {
        auto instance = create();
        if (instance == nullptr)
            return;

        juce::StringArray names;
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            names.add (instance->getProgramName (i));
        if (isVst3)
        {
            report.check (names == expectedProgramNames, "11 programs, each with its name, in order", names.joinIntoString (", "));
        }
        else
        {
            // Sorting both copies makes the comparison independent of the order while a missing,
            // extra or misspelt name still shows.
            auto sorted = names, expectedSorted = expectedProgramNames;
            sorted.sort (false);
            expectedSorted.sort (false);
            report.check (sorted == expectedSorted, "11 presets, each with its program's name", names.joinIntoString (", "));
            report.note ("JUCE's LV2 host lists the presets in lilv's order, not the program order: " + names.joinIntoString (", "));
        }

        // Needed before the loop, because settle() sends a block through the instance.
        instance->prepareToPlay (48000.0, 512);
        // wrongInSavedState() is a template that reads the members id and plain, so renaming them
        // here means changing it as well.
        struct Expect { const char* id; float plain; };
        struct ProgramCase { int program; std::vector<Expect> values; };
        // Plain values, a few for each program. The order is useful: program 10 sets chaos to 60
        // and swing to 20, and program 4 must then bring both back to 0, so a program that only
        // adds its own changes to the previous ones would fail.
        const ProgramCase cases[] = {
            { 10, { { "chaos", 60.0f }, { "swing", 20.0f }, { "lane0_a", 60.0f }, { "lane9_a", 40.0f } } },
            { 4, { { "chaos", 0.0f }, { "swing", 0.0f }, { "lane8_b", 80.0f }, { "lane9_a", 35.0f } } },
            { 7, { { "lane4_a", 100.0f }, { "lane4_b", 100.0f }, { "lane6_a", 70.0f }, { "lane0_a", 80.0f } } },
        };
        const auto expected = expectedParameters();
        for (const auto& c : cases)
        {
            loadProgram (*instance, c.program);
            // Has to follow the program change directly, as the host's values are read below and
            // reach it with a processed block.
            settle (*instance);
            juce::StringArray wrong;
            for (const auto& v : c.values)
            {
                auto* p = parameter (*instance, v.id);
                // The result is dereferenced without a test for the end, so an id used in the
                // cases above must exist in expectedParameters().
                const auto& e = *std::find_if (expected.begin(), expected.end(), [&] (auto& x) { return x.id == v.id; });
                if (p == nullptr || std::abs (p->getValue() - normalised (e, v.plain)) > 1.0e-4f)
                    wrong.add (juce::String (v.id) + " = " + (p != nullptr ? juce::String (p->getValue()) : juce::String ("missing")));
            }
            // Compared in the host's numbering, because under LV2 the preset's position need not
            // be the program's number.
            const bool programReported = instance->getCurrentProgram() == hostProgram (*instance, c.program);
            const auto what = "host program change to " + juce::String (c.program) + " (\"" + expectedProgramNames[c.program]
                              + "\") sets its parameters";
            const auto detail = "current program " + juce::String (instance->getCurrentProgram()) + "; " + wrong.joinIntoString ("; ");
           #if ! KAL_JUCE8
            // The plug-in announces a program only on its own message thread; a host that loads
            // one from its thread gets the values as the parameter changes reported with the next
            // processed block. JUCE 7.0.5's VST3 host passes those to the plug-in's controller
            // but keeps its own values (JUCE 8's takes them), so here the values are read from
            // the plug-in's saved state instead of from the host's parameters.
            if (isVst3)
            {
                // Reads the values out of the saved state, which needs a prepared plug-in that has
                // already taken over the program; settle() above has seen to that.
                const auto inState = wrongInSavedState (*instance, c.values);
                report.check (inState.isEmpty() && programReported,
                              what + " (read from its state: JUCE 7's host keeps its own values)",
                              "current program " + juce::String (instance->getCurrentProgram()) + "; " + inState.joinIntoString ("; "));
                if (! wrong.isEmpty())
                    report.note ("JUCE 7.0.5's VST3 host keeps its values after the program change: " + wrong.joinIntoString ("; "));
                // Goes on to the next program, since the check after this block would judge the
                // host's own values, which are noted above and not counted.
                continue;
            }
           #endif
            report.check (wrong.isEmpty() && programReported, what, detail);
        }
        instance->releaseResources();
    }

    //==============================================================================
    void checkProcessing()
    {
        // VST3 runs 19 scenarios, with the mono layouts but without the oversize block; LV2 runs
        // 18, the other way round.
        for (const auto& scenario : kalcheck::processingScenarios (isVst3, ! isVst3))
        {
            // A fresh instance for each scenario, as on the reference side. Reusing one could
            // carry echoes or random state over from the previous render and spoil the comparison
            // of bits.
            auto instance = create (scenario.sampleRate, scenario.announcedBlock);
            if (instance == nullptr)
                return;

            // Program, layout, prepare, render, release: this is the sequence of the reference
            // renderer. A different order could leave the processor in another state and change
            // the output, so the two must be altered together.
            if (scenario.program >= 0)
                loadProgram (*instance, scenario.program);

            if (! instance->setBusesLayout (scenario.layout()))
            {
                report.check (false, "processing " + scenario.name, "layout refused");
                continue;
            }

            instance->prepareToPlay (scenario.sampleRate, scenario.announcedBlock);
            const auto output = kalcheck::renderScenario (*instance, scenario);
            instance->releaseResources();

            juce::AudioBuffer<float> reference;
            // The file name is a hash of the scenario's name, so both sides find the same file as
            // long as the names are built by the same code. After a change to a name the reference
            // program has to be rebuilt too.
            const bool haveReference = kalcheck::readRender (referenceFolder.getChildFile (kalcheck::renderFileName (scenario)), reference);
            const auto facts = inspect (output);
            // A missing reference becomes a non-empty text, so it fails the check below in the
            // same way as a real difference.
            const auto difference = haveReference ? describeDifference (output, reference) : juce::String ("no reference render");
            report.check (facts.finite && facts.subnormals == 0 && difference.isEmpty(),
                          "processing " + scenario.name + ": finite, identical to the processor linked directly",
                          (facts.finite ? "" : "non-finite output; ") + juce::String (facts.subnormals) + " subnormal samples; " + difference);
        }

        if (isVst3)
            report.note ("block larger than announced: not sent; VST3 forbids it and JUCE 7.0.5's VST3 wrapper copies such a "
                         "block into scratch buffers sized for the announced block");
        else
            report.note ("mono layouts: not run; the LV2 ports are fixed (stereo)");
    }

    //==============================================================================
    void checkAutomation()
    {
        auto instance = create (48000.0, 256);
        if (instance == nullptr)
            return;

        loadProgram (*instance, 10);
        instance->prepareToPlay (48000.0, 256);
        // Collected before the threads start. From then on both threads only read the vector, so
        // it needs no lock.
        const auto params = pluginParameters (*instance);

        // Written by one thread and read by another while both are running, hence atomic.
        std::atomic<bool> audioDone { false };
        std::atomic<bool> finite { true };
        std::atomic<int> subnormals { 0 };
        std::atomic<int> fromSecondThread { 0 };

        std::thread audio ([&]
        {
            // Both threads use fixed seeds, so the sequence of parameters and values repeats from
            // run to run. How the two interleave is up to the scheduler and does not repeat.
            juce::Random random (1234);
            juce::AudioBuffer<float> input (2, 48000 * 3);
            kalcheck::fillTestSignal (input, 48000.0);
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            // The play head keeps a reference to this scenario, so the scenario is declared first
            // and lives at least as long. Its defaults give a rolling transport at 120 bpm.
            kalcheck::Scenario s;
            kalcheck::ScenarioPlayHead head (s);
            instance->setPlayHead (&head);
            // Three seconds are 144000 samples, which makes 562 whole blocks of 256; the remaining
            // half block is dropped. With three changes per block the thread makes 1686 of them.
            for (int pos = 0; pos + 256 <= input.getNumSamples(); pos += 256)
            {
                // Host automation at the block boundary, from the audio thread.
                for (int k = 0; k < 3; ++k)
                    params[(size_t) random.nextInt ((int) params.size())]->setValue (random.nextFloat());

                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, c, pos, 256);
                instance->processBlock (block, midi);
                const auto facts = inspect (block);
                if (! facts.finite)
                    finite = false;
                subnormals += facts.subnormals;
                head.advance (256);
            }
            // The play head is a local of this thread, so the instance must forget it before the
            // lambda returns.
            instance->setPlayHead (nullptr);
            // Set last, because it ends both the automation thread and the loop on the message
            // thread.
            audioDone = true;
        });

        std::thread automation ([&]
        {
            juce::Random random (98765);
            while (! audioDone)
            {
                auto* p = params[(size_t) random.nextInt ((int) params.size())];
                // JUCE expects a change made by a user or a host's control surface to sit between
                // a begin and an end call, so the three calls belong together.
                p->beginChangeGesture();
                p->setValueNotifyingHost (random.nextFloat());
                p->endChangeGesture();
                ++fromSecondThread;
                // A pause of 200 microseconds keeps the rate of changes far above that of the
                // audio blocks without filling the message queue in an endless burst.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

        // The message thread goes on dispatching while the others work. Waiting in join() straight
        // away would block it, and changes posted to it would pile up unseen until the end.
        while (! audioDone)
            pumpMessages (20);
        audio.join();
        automation.join();
        pumpMessages (50);

        // Requiring at least one change from the second thread rules out a pass in which the audio
        // thread was finished before the other had started.
        report.check (params.size() == 32 && finite && subnormals == 0 && fromSecondThread > 0,
                      "random automation of every parameter from the audio thread and from a second thread: no crash, "
                      "finite output, no denormals",
                      juce::String (subnormals.load()) + " subnormal samples, " + juce::String (fromSecondThread.load())
                          + " changes from the second thread");
        instance->releaseResources();
    }

    //==============================================================================
    // Host state containers: the plug-in's own chunk inside the host's blob.
    juce::MemoryBlock pluginChunk (const juce::MemoryBlock& hostBlob) const
    {
        // Stays empty when the container cannot be read or has no such entry, so callers can
        // recognise failure by the size.
        juce::MemoryBlock chunk;
        if (isVst3)
        {
            // The VST3 host's blob is an XML document in JUCE's binary wrapping, with the
            // plug-in's own state as Base64 text in the IComponent element.
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
                if (auto* component = xml->getChildByName ("IComponent"))
                    chunk.fromBase64Encoding (component->getAllSubText());
            return chunk;
        }

        // The LV2 host's state is Turtle text, in which the plug-in's state is a quoted Base64
        // string; only the characters between the quotes are decoded.
        const auto text = hostBlob.toString();
        const auto range = lv2StateLiteral (text);
        if (! range.isEmpty())
            chunk.fromBase64Encoding (text.substring (range.getStart(), range.getEnd()));
        return chunk;
    }

    // The counterpart of pluginChunk(): it returns the host's container with the chunk exchanged
    // and the rest kept. This lets a test damage the plug-in's data while the host still accepts
    // its own wrapping and passes the data on.
    juce::MemoryBlock withPluginChunk (const juce::MemoryBlock& hostBlob, const juce::MemoryBlock& chunk) const
    {
        if (isVst3)
        {
            juce::MemoryBlock result;
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
                if (auto* component = xml->getChildByName ("IComponent"))
                {
                    // The old text has to go first, otherwise the new text would be added behind
                    // it and both would be read as one.
                    component->deleteAllTextElements();
                    component->addTextElement (chunk.toBase64Encoding());
                    juce::AudioProcessor::copyXmlToBinary (*xml, result);
                }
            return result;
        }

        const auto text = hostBlob.toString();
        const auto range = lv2StateLiteral (text);
        // Base64 text contains no quotation mark, so the literal stays intact around the new
        // content. The literal must be present in the blob: with an empty range from 0 to 0 the
        // chunk would land in front of the text.
        const auto replaced = text.substring (0, range.getStart()) + chunk.toBase64Encoding() + text.substring (range.getEnd());
        return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }

    // The parameters whose plain value in the plug-in's saved state is not the expected one.
    template <typename Expectations>
    juce::StringArray wrongInSavedState (juce::AudioPluginInstance& instance, const Expectations& expected) const
    {
        // Unpacks in two stages, the plug-in's chunk from the host's blob and then the XML from
        // the chunk. If either gives nothing, a single entry says so, and the caller sees a
        // failure instead of an empty list.
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto chunk = pluginChunk (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return { "no readable state" };
        juce::StringArray wrong;
        for (const auto& e : expected)
        {
            const auto* param = xml->getChildByAttribute ("id", e.id);
            // The state holds plain values, so the tolerance is in the parameter's own unit and no
            // normalising is needed.
            if (param == nullptr || std::abs (param->getDoubleAttribute ("value") - (double) e.plain) > 1.0e-3)
                wrong.add (juce::String (e.id) + " = " + (param != nullptr ? param->getStringAttribute ("value") : juce::String ("missing")));
        }
        return wrong;
    }

    // The characters of the quoted literal that JUCE's LV2 wrapper stores its state under.
    juce::Range<int> lv2StateLiteral (const juce::String& turtle) const
    {
        // Searches for the key, then for the next two quotation marks. In the text StateString
        // "abc" the first mark is at 12 and the second at 16, giving the range 13 to 16 with the
        // end excluded. A missing key or mark gives an empty range.
        const int key = turtle.indexOf ("StateString");
        if (key < 0)
            return {};
        const int open = turtle.indexOf (key, "\"");
        const int close = open < 0 ? -1 : turtle.indexOf (open + 1, "\"");
        if (open < 0 || close < 0)
            return {};
        return { open + 1, close };
    }

    // A snapshot of the host's values in table order. A missing parameter is entered as -1,
    // outside the normalised range, so that the positions of the others do not shift.
    std::vector<float> values (juce::AudioPluginInstance& instance) const
    {
        std::vector<float> v;
        for (auto* p : orderedParameters (instance))
            v.push_back (p != nullptr ? p->getValue() : -1.0f);
        return v;
    }

    // Parameters whose host-side value differs from the plain value saved in the plug-in's chunk.
    // Under LV2 a value equal to the one a fresh instance starts with is left out: restoring it
    // changes nothing, so JUCE's wrapper never reports it (see the note on values after creation).
    juce::StringArray valuesDifferingFromChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk) const
    {
        juce::StringArray wrong;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return { "no state document in the chunk" };

        const auto expected = expectedParameters();
        const auto ordered = orderedParameters (instance);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto* saved = xml->getChildByAttribute ("id", expected[i].id);
            // The fallback of -1000 lies outside every range in the table. For mix it normalises
            // to -10, far from what a host could report, so a parameter that is missing from the
            // state is listed as different and is not skipped by the LV2 rule below.
            const float plain = saved != nullptr ? (float) saved->getDoubleAttribute ("value", -1000.0) : -1000.0f;
            if (! isVst3 && std::abs (normalised (expected[i], plain) - referenceParameters[i].initialValue) < 1.0e-4f)
                continue;
            if (ordered[i] == nullptr || std::abs (ordered[i]->getValue() - normalised (expected[i], plain)) > 1.0e-4f)
                wrong.add (expected[i].id + ": " + (ordered[i] != nullptr ? juce::String (ordered[i]->getValue()) : "missing")
                           + " vs saved " + juce::String (plain));
        }
        return wrong;
    }

    // Prepares, renders 2.2 s at 48 kHz and releases, so the instance may come in unprepared. Of
    // the 105600 samples the last 26400 are silent input, which leaves the decay of the effect in
    // the comparison.
    juce::AudioBuffer<float> renderShort (juce::AudioPluginInstance& instance)
    {
        kalcheck::Scenario s;
        s.seconds = 2.2;
        s.blockCycle = { 512 };
        instance.prepareToPlay (s.sampleRate, s.announcedBlock);
        auto out = kalcheck::renderScenario (instance, s);
        instance.releaseResources();
        return out;
    }

    void checkState()
    {
        // The three form a chain: the second is restored from the first, the third from what the
        // second saved. An error that creeps in only on a second saving therefore has a chance to
        // show.
        auto first = create();
        auto second = create();
        auto third = create();
        if (first == nullptr || second == nullptr || third == nullptr)
            return;

        // Settings away from every default, set through the host.
        first->prepareToPlay (48000.0, 512);
        loadProgram (*first, 7);
        settle (*first);
        // Normalised values. For output, 0.4375 means -24 + 0.4375 * 48 = -3 dB, and for steps 0.5
        // means 18.
        const std::pair<const char*, float> changes[] = { { "mix", 0.7f }, { "output", 0.4375f }, { "swing", 0.35f },
                                                          { "gain_match", 1.0f }, { "lane11_a", 0.123f }, { "steps", 0.5f } };
        for (auto [id, value] : changes)
            if (auto* p = parameter (*first, id))
                p->setValueNotifyingHost (value);
        // Under LV2 the changes reach the plug-in only with a block, so saving without this call
        // would store the values of the program instead.
        settle (*first);

        juce::MemoryBlock blob1, blob2, blob3;
        first->getStateInformation (blob1);
        second->setStateInformation (blob1.getData(), (int) blob1.getSize());
        pumpMessages (30);
        second->getStateInformation (blob2);

        // The size is tested as well, since two empty blobs would be equal and the check would
        // pass without a state having been saved.
        report.check (blob1.getSize() > 0 && blob1 == blob2, "state saved, restored into a fresh instance and saved again: byte-identical",
                      juce::String ((int) blob1.getSize()) + " vs " + juce::String ((int) blob2.getSize()) + " bytes");

        // The comparison below reads the host's values, and an LV2 host receives the restored ones
        // only while processing.
        second->prepareToPlay (48000.0, 512);
        settle (*second);
        const auto wrong = valuesDifferingFromChunk (*second, pluginChunk (blob1));
        second->releaseResources();
        report.check (wrong.isEmpty(), "restored instance shows the host the 32 parameter values of the saved state",
                      wrong.joinIntoString ("; "));

        third->setStateInformation (blob2.getData(), (int) blob2.getSize());
        pumpMessages (30);
        // The second instance has already processed a block and the third has not. Equal output
        // therefore also requires that prepareToPlay puts both back to the same starting point.
        const auto a = renderShort (*second);
        const auto b = renderShort (*third);
        const auto difference = describeDifference (a, b);
        report.check (difference.isEmpty() && inspect (a).finite, "instances restored from the state render the same output", difference);

        // Garbage: the host's own container carrying a damaged plug-in chunk, and plain noise.
        juce::MemoryBlock before;
        // Taken after the render, and used twice: as the container for the damaged chunks and as
        // the state that must still be there after each of them.
        third->getStateInformation (before);
        const auto chunk = pluginChunk (before);
        juce::Random random (4242);
        juce::MemoryBlock noise (300);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        juce::MemoryBlock wrongRoot;
        // Wrapped in the same way as a real state and carrying a known parameter id with another
        // value, so only the name of the root element tells the plug-in that it is not its own.
        // The literal is well formed, so parseXML() gives a document to dereference.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<SomeoneElsesState pattern=\"ffffffff,1,2\" program=\"3\">"
                                                                "<PARAM id=\"mix\" value=\"5\"/></SomeoneElsesState>"),
                                               wrongRoot);
        struct Garbage { const char* name; juce::MemoryBlock blob; };
        const Garbage garbage[] = {
            { "noise in place of the host's blob", noise },
            { "noise in place of the plug-in's chunk", withPluginChunk (before, noise) },
            { "the plug-in's chunk cut in half", withPluginChunk (before, juce::MemoryBlock (chunk.getData(), chunk.getSize() / 2)) },
            { "a chunk of well-formed XML with another root", withPluginChunk (before, wrongRoot) },
        };
        // JUCE's binary form of XML starts with 8 bytes of header, so a chunk has content only
        // beyond that. Without a real chunk the damaged variants built from it would test little.
        report.check (chunk.getSize() > 8, "the plug-in's chunk found inside the host's state", juce::String ((int) chunk.getSize()) + " bytes");

        third->prepareToPlay (48000.0, 512);
        const auto valuesBefore = values (*third);
        // The cases run on one instance and are measured against the same snapshot, so damage done
        // by one of them is not hidden and would show in the following ones too.
        for (const auto& g : garbage)
        {
            third->setStateInformation (g.blob.getData(), (int) g.blob.getSize());
            pumpMessages (30);
            settle (*third);
            juce::MemoryBlock after;
            third->getStateInformation (after);
            // Looks at both sides: the plug-in's saved state byte for byte, and the values the
            // host shows.
            report.check (after == before && values (*third) == valuesBefore, juce::String ("restoring ") + g.name + " changes nothing");
        }
        third->releaseResources();
    }

    //==============================================================================
    void checkEditor()
    {
        auto instance = create();
        if (instance == nullptr)
            return;
        report.check (instance->hasEditor(), "has an editor");
        if (! instance->hasEditor())
            return;

        instance->prepareToPlay (48000.0, 512);
        std::atomic<bool> stop { false };
        std::atomic<bool> finite { true };
        std::atomic<int> blocks { 0 };
        // Audio keeps running for as long as windows open and close, so that conflicts between the
        // editor and the processing get a chance to appear. There must be no return between here
        // and the join below, because destroying a running std::thread ends the process.
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> input (2, 48000);
            kalcheck::fillTestSignal (input, 48000.0);
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            // The position wraps at 47488, so pos + 512 stays below 48000 and the copy does not
            // run past the end of the signal.
            for (int pos = 0; ! stop; pos = (pos + 512) % (48000 - 512))
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, c, pos, 512);
                instance->processBlock (block, midi);
                if (! inspect (block).finite)
                    finite = false;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

        int shown = 0;
        juce::String size;
        for (int round = 0; round < 20; ++round)
        {
            // The caller owns the editor that createEditorIfNeeded() returns. If there is none the
            // loop ends, and the count of shown windows then falls short of 20.
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            if (editor == nullptr)
                break;
            {
                // The window lives in its own block so that it is destroyed before the editor. It
                // is given the editor as content it does not own, which leaves the deletion to the
                // pointer above.
                juce::DocumentWindow window ("validator", juce::Colours::black, 0, true);
                window.setUsingNativeTitleBar (true);
                window.setContentNonOwned (editor.get(), true);
                window.setVisible (true);
                // The first round gets more time, because the size is read in it and the plug-in
                // window has to be embedded and laid out by then.
                pumpMessages (round == 0 ? 400 : 60);
                if (round == 0)
                    size = juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight());
                if (window.isShowing() && editor->isShowing())
                    ++shown;
                // The order counts: first the outstanding events are worked off, then the embedded
                // windows are let go, then the events caused by that are worked off. Only
                // afterwards is the window hidden and the content taken out.
                settleWindowSystem();
                detachEmbeddedWindows (*editor);
                settleWindowSystem();
                window.setVisible (false);
                window.clearContentComponent();
            }
            pumpMessages (300);
            settleWindowSystem();
            // Deleted at a chosen point, after the waiting above, and the short pumping afterwards
            // lets the deletion's own messages run before the next round starts.
            editor.reset();
            pumpMessages (20);
        }
        // Set before the join, as the thread has no other way to end. Only after the join may the
        // instance be released, since processBlock() must no longer be running.
        stop = true;
        audio.join();

        report.check (shown == 20 && finite && blocks > 0,
                      "editor created, shown in a window while processing, closed: 20 times",
                      juce::String (shown) + " shown");
        report.check (size == "1252 x 720", "editor size 1252 x 720", size);
        instance->releaseResources();
    }

    //==============================================================================
    void checkLifecycle()
    {
        auto instance = create();
        if (instance == nullptr)
            return;

        // One full cycle on the shared instance. Running it several times with other rates and
        // block sizes shows whether preparing again really replaces what the previous cycle set
        // up.
        auto runSome = [&] (double rate, int block)
        {
            instance->prepareToPlay (rate, block);
            // Half a second of signal. At 48 kHz and 512 that is 46 whole blocks, at 96 kHz and
            // 128 it is 375, and at 44.1 kHz and 1000 it is 22; a remainder is left out so that
            // the blocks keep the announced size.
            juce::AudioBuffer<float> input (2, (int) rate / 2);
            kalcheck::fillTestSignal (input, rate);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            bool ok = true;
            for (int pos = 0; pos + block <= input.getNumSamples(); pos += block)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, input, c, pos, block);
                instance->processBlock (buffer, midi);
                const auto facts = inspect (buffer);
                ok = ok && facts.finite && facts.subnormals == 0;
            }
            instance->releaseResources();
            return ok;
        };

        const bool first = runSome (48000.0, 512);
        const bool second = runSome (96000.0, 128);
        const bool third = runSome (44100.0, 1000);
        // Destroyed before the report line is printed, so a pass also means that the destructor
        // came back.
        instance.reset();
        report.check (first && second && third, "release, prepare again at 96 kHz / 128 and 44.1 kHz / 1000, process, destroy");
    }

    //==============================================================================
    Options options;
    juce::File home;
    // Declared after options because the constructor builds it from options.format.
    Report report;
    bool isVst3 = true;
    std::unique_ptr<juce::AudioPluginFormat> format;
    // Empty until scan() has succeeded; create() relies on it.
    juce::PluginDescription description;
    juce::File referenceFolder;
    // Filled by renderReference(), in the order of the expected table, and read by index.
    std::vector<ReferenceParameter> referenceParameters;
};

//==============================================================================
std::optional<Validator::Options> parseArguments (int argc, char** argv)
{
    // Returns nothing for an unknown option or an unusable combination, and main() then prints the
    // usage. Values are tested at the end, so the order of the options does not matter.
    Validator::Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Moves i forward, so the loop does not take the value for an option. At the end of the
        // line it gives an empty string, which the tests below turn down for the required options.
        auto next = [&]() -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--format")
            o.format = next();
        else if (arg == "--bundle")
            o.bundle = juce::File (next());
        else if (arg == "--reference")
            o.reference = juce::File (next());
        else if (arg == "--work")
            o.work = juce::File (next());
        else if (arg == "--lv2-uri")
            o.lv2Uri = next();
        else if (arg == "--no-editor")
            o.editor = false;
        else
            return std::nullopt;
    }

    // Bundle and reference program must exist already, whereas the work folder need only be named,
    // as main() creates it. The URI is required for LV2 alone, where parameters are found through
    // it.
    if ((o.format != "vst3" && o.format != "lv2") || ! o.bundle.isDirectory() || ! o.reference.existsAsFile()
        || o.work == juce::File() || (o.format == "lv2" && o.lv2Uri.isEmpty()))
        return std::nullopt;
    return o;
}

// JUCE 7.0.5 looks up the window manager's atoms (WM_STATE among them) only if they exist, and
// then queries window properties with them; on an X server without a window manager, such as
// Xvfb in CI, the lookups give None and the first desktop window ends the process with BadAtom.
// Interning the atoms beforehand makes the server behave as one with a window manager would.
// The connection stays open for the whole run: Xvfb resets, and forgets the atoms, when its
// last client leaves.
void internWindowManagerAtoms()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* x11 = juce::X11Symbols::getInstance();
    if (! x11->loadAllSymbols())
        return;
    // Without a server to connect to the pointer is null and nothing is done.
    if (auto* display = x11->xOpenDisplay (nullptr))
    {
        // With False as the last argument xInternAtom creates an atom that does not exist yet,
        // which is the whole purpose of the loop; the returned ids are not needed.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            x11->xInternAtom (display, name, False);
        x11->xSync (display, False);
    }
   #endif
}

// A private HOME holding only this bundle in ~/.vst3 or ~/.lv2, where JUCE's hosts look.
juce::File installIntoPrivateHome (const Validator::Options& o)
{
    const auto home = o.work.getChildFile ("home");
    // Clears out a copy from an earlier run, which the scan could otherwise find next to the new
    // one or in its place.
    home.deleteRecursively();
    const auto folder = home.getChildFile (o.format == "vst3" ? ".vst3" : ".lv2");
    const auto target = folder.getChildFile (o.bundle.getFileName());
    // The bundle keeps its own folder name. On failure an empty File is returned, which main()
    // tests for, and HOME is left as it was.
    if (! folder.createDirectory() || ! o.bundle.copyDirectoryTo (target))
        return {};
    // Changes the environment of this process and of the children it starts. It has to happen
    // before the JUCE host code looks up the home folder and before other threads run, since
    // setenv is not meant for use beside concurrent readers.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 stands for a run that could not be set up, while 0 and 1 come from the report,
    // so a caller can tell a wrong call from a failed check.
    const auto options = parseArguments (argc, argv);
    if (! options)
    {
        std::cerr << "usage: kaleidomorph-validator --format vst3|lv2 --bundle PATH --reference PROGRAM --work FOLDER "
                     "[--lv2-uri URI] [--no-editor]\n";
        return 2;
    }

    if (! options->work.createDirectory())
        return 2;
    const auto home = installIntoPrivateHome (*options);
    if (home == juce::File())
    {
        std::cerr << "cannot install " << options->bundle.getFullPathName() << " into a private HOME\n";
        return 2;
    }

    // Comes before the first X connection, which internWindowManagerAtoms() opens, and both come
    // before JUCE starts and opens its own.
    installXErrorHandler();
    if (options->editor)
        internWindowManagerAtoms();

    // Makes this thread the message thread and must outlive the validator, whose instances and
    // windows depend on a running message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Kept outside the inner block, because the validator has to be destroyed before the clean-up
    // below while its result is still needed afterwards.
    int result = 0;
    {
        Validator validator (*options, home);
        result = validator.run();
    }
    // Deletes JUCE's remaining singletons while JUCE itself is still initialised. The validator,
    // with its format and the plug-in module behind it, has been released by then.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
