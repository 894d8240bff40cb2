#pragma once

#include "EditRecorder.h"
#include "LaneTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MorphEditor;

//==============================================================================
// The editor's undo and redo, its lane and pattern menus and the program box's edit mark.
// It records every edit the panel makes (strokes, buttons, program choices, knob gestures) as
// one undo step each, answers Ctrl+Z and Ctrl+Shift+Z (Cmd on macOS), opens the lane menu on a
// right-click of a lane name and the pattern menu on a click of the SEQUENCE title, and shows
// the program's name with " *" while the sound differs from what the program loaded.
class EditorTools : public juce::MouseListener
{
public:
    explicit EditorTools (MorphEditor& editor);
    ~EditorTools() override;

    // Hooks the tools into the editor's controls; called once they have their own actions.
    void attach();

    bool undo();
    bool redo();

    // The menus as they open now (disabled items where there is nothing to paste or undo).
    juce::PopupMenu laneMenu (int lane);
    juce::PopupMenu patternMenu();
    void showLaneMenu (int lane);
    void showPatternMenu();

    // Runs a tool on one lane or on all twelve as one undo step (copying is no step).
    void applyLaneTool (int lane, kal::LaneTool tool);
    void applyPatternTool (kal::LaneTool tool);

    // Where a click opens the pattern menu: the SEQUENCE title, in editor coordinates.
    juce::Rectangle<int> sequenceTitleArea() const;

    // The text the program box shows for the processor's state now, and bringing the box to it.
    juce::String programText() const;
    void showProgram();

    // Ctrl+Z and Ctrl+Shift+Z (Cmd on macOS); true when the key was one of them.
    bool keyPressed (const juce::KeyPress& key);
    void mouseDown (const juce::MouseEvent& e) override;

    kal::EditRecorder recorder;

private:
    // The texts of the items that differ between the lane and the pattern menus.
    struct ToolNames
    {
        const char* copy;
        const char* paste;
        const char* clear;
        const char* dice;
    };

    juce::PopupMenu toolMenu (const juce::String& title, const ToolNames& names, bool canPaste,
                              const std::function<void (kal::LaneTool)>& apply);
    int patternLength() const;
    void recordButton (juce::Button& button);
    juce::PopupMenu::Options menuOptions() const;
    void addUndoItems (juce::PopupMenu& menu);

    MorphEditor& editor;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTools)
};
