// kaleidomorph-render: renders audio files, or the built-in demo, through TAVRO Kaleidomorph.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "DemoSong.h"
#include "Failure.h"
#include "HostDriver.h"
#include "Interruption.h"
#include "SoundSetup.h"

#include <iostream>

namespace render
{
namespace
{
// An absolute path is taken as it stands and a relative one is resolved against the working
// directory, since juce::File itself expects full paths. Started in /tmp, "out/a.wav" becomes
// /tmp/out/a.wav.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

SampleFormat outputFormat (const Options& options)
{
    return options.floatOutput ? SampleFormat::float32 : SampleFormat::int24;
}

// The sample rate serves only to turn the tail from seconds into samples, so it must be the rate
// of the input being rendered.
HostSettings hostSettings (const Options& options, double sampleRate, int outputChannels, const juce::String& label)
{
    HostSettings host;
    host.blockSize = options.blockSize;
    host.bpm = options.bpm;
    host.startBeat = options.startBeat;
    host.transport = options.transport;
    // Tests whether a tail was given, not whether it is above zero. 0.5 s at 48000 Hz gives 24000
    // samples and 0 s gives no tail at all, while an absent option leaves tailSamples unset, so
    // the render follows the output until it falls silent.
    if (options.tailSeconds)
        host.tailSamples = (juce::int64) std::llround (*options.tailSeconds * sampleRate);
    host.outputChannels = outputChannels;
    host.showProgress = ! options.quiet && stderrIsTerminal();
    host.label = label;
    return host;
}

// Summaries go to stdout, unless the audio does.
void report (const Options& options, const juce::String& line)
{
    if (options.quiet)
        return;
    // With OUTPUT '-' the WAV itself travels over stdout, and a line of text among its bytes would
    // corrupt it.
    auto& out = options.writesStandardOutput() ? std::cerr : std::cout;
    out << line << std::endl;
}

// Resolves the --save-state path and refuses it when it names one of the render's own files. Both
// callers run this before the processor exists, so a bad path costs no rendering time.
juce::File checkedStateTarget (const Options& options, std::initializer_list<juce::File> others)
{
    const auto file = fileFromArgument (options.saveState);
    checkWritable (file, "state file");
    for (const auto& other : others)
        if (sameFile (file, other))
            usageError ("state file " + quoted (file.getFullPathName()) + " would overwrite "
                        + quoted (other.getFullPathName()));
    return file;
}

// Writes the state of a processor that has been set up but has played no audio. The signal check
// sits directly before the write, so an interruption up to that point leaves an existing state
// file alone.
int saveStateOnly (const Options& options)
{
    const auto stateFile = checkedStateTarget (options, {});
    const auto processor = std::make_unique<MorphProcessor>();
    applySound (*processor, options);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    throwIfInterrupted (quoted (stateFile.getFileName()));
    writeFileSafely (stateFile, state);
    report (options, "state written to " + stateFile.getFullPathName());
    return 0;
}

std::unique_ptr<InputSource> openInput (const Options& options)
{
    if (! options.readsStandardInput())
    {
        const auto file = fileFromArgument (options.input);
        // Yields null for a file that does not need reading as a stream, and FileInput then takes
        // it.
        if (auto streamed = WavStreamInput::forFileOfOpenLength (file))
            return streamed; // written through a pipe: read to its end
        return std::make_unique<FileInput> (file);
    }
    if (stdinIsTerminal())
        usageError ("INPUT '-' reads a WAV from standard input, which is a terminal here; pipe or redirect a WAV"
                    " into it");
    return std::make_unique<WavStreamInput> (0, "standard input");
}

// The files a render reads and writes, checked before anything is read from a pipe.
void checkFileTargets (const Options& options, const juce::File& inputFile, const juce::File& outputFile)
{
    // Standard output has no path to check or to compare with the input, so only the terminal test
    // applies.
    if (options.writesStandardOutput())
    {
        if (stdoutIsTerminal())
            usageError ("OUTPUT '-' writes a WAV to standard output, which is a terminal here; redirect or pipe it");
        return;
    }

    checkWritable (outputFile, "output");
    // inputFile is an empty juce::File when the input is a pipe, hence the test for standard input
    // first.
    if (! options.readsStandardInput() && sameFile (outputFile, inputFile))
        usageError ("output " + quoted (outputFile.getFullPathName()) + " is the input file; choose another name");
    if (! outputFile.hasFileExtension ("wav"))
        usageError ("output " + quoted (outputFile.getFullPathName()) + " must end in .wav (the renderer writes WAV)");
}

// Renders one input to one output in a fixed order: check the targets, set up the sound, open the
// streams, render, then commit. Whatever throws before the commit leaves both the output and the
// state file unwritten.
int renderFile (const Options& options)
{
    // An empty juce::File stands for a standard stream here and in the checks below.
    const auto inputFile = options.readsStandardInput() ? juce::File() : fileFromArgument (options.input);
    const auto outputFile = options.writesStandardOutput() ? juce::File() : fileFromArgument (options.output);
    const auto outputName = options.writesStandardOutput() ? juce::String ("standard output") : outputFile.getFileName();

    // A bad input file is named before the output; standard input is read only once every
    // argument has been checked.
    std::unique_ptr<InputSource> input;
    if (! options.readsStandardInput())
        input = openInput (options);
    checkFileTargets (options, inputFile, outputFile);

    juce::File stateFile;
    if (options.saveState.isNotEmpty())
        stateFile = checkedStateTarget (options, { inputFile, outputFile });

    const auto processor = std::make_unique<MorphProcessor>();
    applySound (*processor, options);

    // Still null only for standard input. By now the targets and the sound settings have been
    // accepted, so a mistake in them is reported without waiting for the pipe.
    if (input == nullptr)
        input = openInput (options);
    // Only mono input is ever widened: 1 channel becomes 2 with stereoOutput and stays 1 without
    // it. Any other count passes through unchanged.
    const int outputChannels = input->getNumChannels() == 1 && options.stereoOutput ? 2 : input->getNumChannels();
    const auto host = hostSettings (options, input->getSampleRate(), outputChannels, outputName);

    std::unique_ptr<WavOutput> output;
    if (options.writesStandardOutput())
    {
        // A pipe cannot be rewound to finish the header, so it gets the length up front where it is known.
        WavOutput::StandardOutput destination;
        // Both parts must be known: 48000 frames of input and a 24000-sample tail announce 72000
        // frames. With an unset tail the total depends on when the sound dies away, so no length
        // is announced.
        if (const auto length = input->getKnownLength(); length && host.tailSamples)
            destination.lengthInFrames = *length + *host.tailSamples;
        output = std::make_unique<WavOutput> (destination, input->getSampleRate(), outputChannels, outputFormat (options));
    }
    else
    {
        output = std::make_unique<WavOutput> (outputFile, input->getSampleRate(), outputChannels, outputFormat (options));
    }
    const auto stats = renderThrough (*processor, *input, *output, host);

    juce::MemoryBlock state;
    // Taken after the render, so the saved state is that of the processor once it has played the
    // whole input and tail.
    if (stateFile != juce::File())
        processor->getStateInformation (state);

    // Last chance to stop: it also catches a signal that arrives after the final block. Past this
    // line the output is committed, and the state file follows only if that succeeds.
    throwIfInterrupted (quoted (outputName));
    output->commit();
    if (stateFile != juce::File())
        writeFileSafely (stateFile, state);

    report (options, summaryLine (outputName, stats));
    return 0;
}

// Refuses the options that pick or save a single sound. --set is not among them: renderDemo
// applies it on top of every program.
void checkDemoOptions (const Options& options)
{
    const auto refuse = [] (const char* option)
    {
        usageError (juce::String (option) + " cannot be used with the demo, which renders every factory program"
                    + " (give an INPUT file to render one sound)");
    };
    if (options.program.isNotEmpty())
        refuse ("--program");
    if (options.stateFile.isNotEmpty())
        refuse ("--state");
    if (! options.patterns.empty())
        refuse ("--pattern");
    if (options.saveState.isNotEmpty())
        refuse ("--save-state");
}

juce::File checkedDemoFolder (const Options& options)
{
    if (options.writesStandardOutput())
        usageError ("the demo writes a folder of files, not one stream: give a folder name instead of '-'"
                    " (or give INPUT and OUTPUT to render a file)");
    const auto folder = fileFromArgument (options.output);
    if (folder.existsAsFile())
        fileError ("demo output " + quoted (folder.getFullPathName())
                   + " is a file; the demo writes into a folder (give INPUT and OUTPUT to render a file)");
    // Applies only to a name that is not yet a folder, so an existing folder called "takes.wav" is
    // accepted.
    if (! folder.isDirectory() && folder.hasFileExtension ("wav;aif;aiff;flac"))
        usageError ("demo output " + quoted (folder.getFullPathName())
                    + " looks like a file name; the demo writes into a folder (give INPUT and OUTPUT to render a file)");
    // Just the last level of the path may be missing, as renderDemo creates it. For "out/demo",
    // "out" must already exist.
    if (! folder.isDirectory() && ! folder.getParentDirectory().isDirectory())
        fileError ("folder " + quoted (folder.getParentDirectory().getFullPathName()) + " for the demo output "
                   + quoted (folder.getFileName()) + " does not exist");
    return folder;
}

// Two digits keep the files in program order when sorted by name: program 7 starts with "07-",
// program 12 with "12-".
juce::String demoFileName (MorphProcessor& processor, int program)
{
    return juce::String (program).paddedLeft ('0', 2) + "-" + fileNameSlug (processor.getProgramName (program)) + ".wav";
}

// Writes dry.wav and then one file per program, all fed from the same loop in memory. Each file is
// committed on its own, so a failure or signal midway keeps those already finished.
int renderDemo (const Options& options)
{
    checkDemoOptions (options);
    const auto folder = checkedDemoFolder (options);

    // Every --set is tried once before anything is written.
    {
        MorphProcessor probe;
        for (const auto& setting : options.settings)
            applySetting (probe, setting);
    }

    if (! folder.isDirectory() && ! folder.createDirectory())
        fileError ("cannot create the demo folder " + quoted (folder.getFullPathName()));

    auto dry = makeDemoLoop (options.bpm);
    if (outputFormat (options) == SampleFormat::int24)
        quantiseTo24Bit (dry); // the programs then render exactly what dry.wav holds

    {
        WavOutput dryFile (folder.getChildFile ("dry.wav"), kDemoSampleRate, dry.getNumChannels(), outputFormat (options));
        dryFile.write (dry, dry.getNumSamples());
        throwIfInterrupted (quoted ("dry.wav"));
        dryFile.commit();
    }
    report (options, "dry.wav: the demo loop, " + juce::String (kDemoBars) + " bars at " + plainNumber (options.bpm)
                         + " BPM, " + plainNumber (kDemoSampleRate) + " Hz stereo");

    // Starts at 1 because dry.wav is already written.
    int written = 1;
    // The loop has no condition because the program count comes from the instance made inside it.
    // With 3 programs, a fourth instance is created just to find the end.
    for (int program = 0;; ++program)
    {
        // A fresh instance for every program, so each file is what rendering dry.wav with
        // --program N gives.
        const auto processor = std::make_unique<MorphProcessor>();
        if (program >= processor->getNumPrograms())
            break;

        // The program goes first so that the --set values land on top of it.
        processor->setCurrentProgram (program);
        for (const auto& setting : options.settings)
            applySetting (*processor, setting);

        const auto name = demoFileName (*processor, program);
        const auto host = hostSettings (options, kDemoSampleRate, dry.getNumChannels(), name);
        // A new input for each program, so every render begins at the loop's first sample.
        BufferInput input (dry, kDemoSampleRate);
        WavOutput output (folder.getChildFile (name), kDemoSampleRate, dry.getNumChannels(), outputFormat (options));
        const auto stats = renderThrough (*processor, input, output, host);
        throwIfInterrupted (quoted (name));
        output.commit();
        ++written;
        report (options, summaryLine (name, stats));
    }

    report (options, "demo: " + juce::String (written) + " files in " + folder.getFullPathName());
    return 0;
}

int run (const juce::StringArray& args)
{
    const auto options = parseCommandLine (args);
    if (options.help)
    {
        std::cout << usageText();
        return 0;
    }
    if (options.version)
    {
        std::cout << versionText() << std::endl;
        return 0;
    }
    if (options.list)
    {
        MorphProcessor processor;
        printCatalogue (processor, std::cout);
        return 0;
    }

    // Installed only for the modes that write files or audio; the help, version and catalogue
    // branches above keep the default signal action.
    installInterruptHandler();
    if (options.savesStateOnly())
        return saveStateOnly (options);
    if (options.rendersDemo())
        return renderDemo (options);
    return renderFile (options);
}
} // namespace
} // namespace render

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The processor's parameter tree needs the message manager; no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    // juceRuntime is declared outside the try block, so every processor made in run() is
    // destroyed, even while unwinding, before JUCE shuts down.
    try
    {
        return render::run (args);
    }
    catch (const render::Failure& failure)
    {
        std::cerr << "kaleidomorph-render: " << failure.what() << std::endl;
        // A Failure brings its own exit code; an interruption by SIGINT, signal 2, ends with 128 +
        // 2 = 130.
        return failure.exitCode;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kaleidomorph-render: " << e.what() << std::endl;
        return render::exitInputOutput;
    }
}
