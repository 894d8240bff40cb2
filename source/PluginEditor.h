#pragma once

#include "EditorTools.h"
#include "PluginProcessor.h"
#include "UiKit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The editor's own accent: a light violet used for the sequence, the pattern section and
// most push buttons.
inline const juce::Colour kAccent { 0xffb18cffu };

//==============================================================================
// The pattern view and editor: twelve lane rows, each with its name at the left and one cell
// a step. It keeps no copy of the pattern; every paint and every hit test reads the processor.
class StepGrid : public juce::Component
{
public:
    explicit StepGrid (MorphProcessor& owner);

    // Takes the playing step, the chaos mask, the pattern and its length from the processor and
    // repaints only the parts of the grid they change. The grid shows what it last took; the
    // refresh timer calls this once a tick.
    void refresh();

    // True, with the lane and step, when the position lies in a cell.
    bool cellAt (juce::Point<int> position, int& lane, int& step) const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Called with the lane index when the user clicks a cell or a lane name.
    std::function<void (int)> onLaneClicked;
    // Called with the lane index after a right-click (or Ctrl-click on macOS) on a lane name.
    std::function<void (int)> onLaneMenuRequested;
    // Called before a painted stroke changes its first cell, and when the stroke ends.
    std::function<void()> onStrokeStarted, onStrokeEnded;

    // The grid's layout for its current size and a pattern length, in grid coordinates.
    struct Geometry
    {
        int steps = 0;
        float y0 = 0.0f, rowH = 0.0f, cellW = 0.0f;

        juce::Rectangle<float> cell (int lane, int step) const;
        juce::Rectangle<float> column (int step) const;
        float rowTop (int lane) const { return y0 + (float) lane * rowH; }
    };

    static constexpr float labelColumnEnd = 138.0f;
    // The layout for the processor's pattern length now.
    Geometry geometry() const;

private:
    // What the grid shows of the processor's state.
    struct Shown
    {
        int steps = 0;
        int current = -1;
        uint32_t mask = 0;
        std::array<uint32_t, kal::kNumLanes> pattern {};
    };
    Shown takeFromProcessor() const;
    Geometry geometryFor (int steps) const;

    int patternLength() const;
    void setCell (int lane, int step, bool lit);
    void repaintPart (juce::Rectangle<int> area);
    void repaintColumn (const Geometry& geo, int step);
    void repaintDot (const Geometry& geo, int lane);

    void paintBackground (juce::Graphics& g) const;
    // Both paint only the columns whose bits are set in `columns`.
    void paintColumns (juce::Graphics& g, const Geometry& geo, uint32_t columns) const;
    void paintLane (juce::Graphics& g, const Geometry& geo, int lane, uint32_t columns, bool withName) const;
    void paintRowName (juce::Graphics& g, const Geometry& geo, int lane, juce::Colour colour, bool glowing) const;

    MorphProcessor& processor;
    Shown shown;
    ui::LayerCache well;
    bool dragging = false;
    bool paintValue = false;
    int dragLane = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};

//==============================================================================
// Keeps a window of JUCE's own that holds a fixed-size component (the Standalone's window) at
// the size its constrainer allows. The X11 windows JUCE makes lose their fixed-size hints after
// every move, so a window manager may stretch them (maximise, tiling); this puts them back.
class WindowSizeKeeper : private juce::ComponentListener
{
public:
    explicit WindowSizeKeeper (juce::Component& content);
    ~WindowSizeKeeper() override;

    // Call when the content's parents change: finds the window that holds it now.
    void follow();

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void restore();

    juce::Component& content;
    juce::Component::SafePointer<juce::ResizableWindow> window;
    double burstStart = -1.0e9;
    int restoresInBurst = 0;

    JUCE_DECLARE_NON_COPYABLE (WindowSizeKeeper)
};

//==============================================================================
// The plug-in's window: a fixed 1252 x 720 rack panel with a header band and five sections
// (sequence, pattern, lane, random, master). Its children are public so that tests and
// benchmarks can reach them.
class MorphEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit MorphEditor (MorphProcessor& owner);
    ~MorphEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    // The undo keys, from wherever in the panel the keyboard focus is.
    bool keyPressed (const juce::KeyPress& key) override;

    // Shows and binds the knob pair of a lane (clamped to 0..11) and remembers it in the processor.
    void selectLane (int lane);
    // Places the lane knobs and the DICE and CLEAR buttons inside laneArea.
    void layoutLane();

    static constexpr int panelWidth = 1252;
    static constexpr int panelHeight = 720;
    static constexpr int timerPeriodMs = 33;
    // While hidden the timer only checks now and then; showing again (a repaint, a visibility
    // change) brings it back at once.
    static constexpr int hiddenTimerPeriodMs = 1000;
    static constexpr float meterFallPerTick = 1.2f;

    MorphProcessor& processor;
    ui::TrestleLook look;
    std::unique_ptr<juce::TooltipWindow> tooltips; // none while the window is hidden
    juce::ComboBox programBox;
    juce::ToggleButton compareButton { "COMPARE" };
    juce::ToggleButton gainMatchButton { "GAIN MATCH" };
    juce::ButtonParameterAttachment compareAttachment;
    juce::ButtonParameterAttachment gainMatchAttachment;
    StepGrid grid;
    ui::Segmented rateSelector;
    ui::Knob stepsKnob;
    ui::Knob swingKnob;
    juce::ToggleButton clearAllButton { "CLEAR ALL" };
    std::unique_ptr<ui::Knob> laneKnobA;
    std::unique_ptr<ui::Knob> laneKnobB;
    juce::ToggleButton diceButton { "DICE" };
    juce::ToggleButton clearLaneButton { "CLEAR" };
    juce::ToggleButton newPatternButton { "NEW PATTERN" };
    juce::ToggleButton newSoundsButton { "NEW SOUNDS" };
    juce::ToggleButton surpriseButton { "SURPRISE ME" };
    juce::ToggleButton backButton { "BACK" };
    ui::Knob chaosKnob;
    ui::LevelMeter inMeter;
    ui::LevelMeter outMeter;
    ui::Knob mixKnob;
    ui::Knob outputKnob;
    ui::FocusRing focusRing { *this, kAccent };
    juce::Rectangle<int> sequenceArea, patternArea, laneArea, randomArea, masterArea;
    int lastProgram = -1;
    // Undo and redo, the lane and pattern menus and the program box's edit mark; last, as it
    // hooks into the controls above.
    EditorTools tools { *this };

    // False while the editor's window is hidden or minimised (an editor in no window at all, painted
    // into images, counts as shown). The refresh timer does nothing then.
    bool isShownOnScreen() const;

private:
    void installSkin();
    void setUpProgramBox();
    void setUpButtons();
    void setUpTooltips();
    void addChildren();

    void paintPlate (juce::Graphics& g) const;
    void paintHeader (juce::Graphics& g) const;
    void paintSections (juce::Graphics& g) const;
    void paintLaneName (juce::Graphics& g) const;
    void paintChaosHint (juce::Graphics& g) const;

    int shownLane() const;
    void resumeRefreshing();
    void updateMeter (ui::LevelMeter& meter, float peakDb);
    void updateCaptions();
    void followProgram();

    ui::LayerCache panel;
    WindowSizeKeeper windowSize { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorphEditor)
};
