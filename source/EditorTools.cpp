/*
 * Adds undo, tool menus and the edit mark to an editor by wrapping the callbacks its controls
 * already have. After attach, button clicks, program choices and grid strokes pass through the
 * recorder, which captures the state on both sides of each action. Menu items lead to the lane or
 * pattern tools, which change the processor's pattern words inside a recorded action; copying only
 * fills a clipboard shared by the process. The program box is set without notification, so
 * refreshing it loads nothing.
 */
#include "EditorTools.h"

#include "PluginEditor.h"

#include <array>
#include <optional>

namespace
{
// What the menus copied, shared by every editor of the process so that a lane copied in one
// instance pastes into another. Message thread only.
struct Clipboard
{
    // Empty until the first copy, which is what disables the paste item. Lane and pattern are kept
    // apart, so copying one leaves the other available.
    std::optional<uint32_t> lane;
    std::optional<std::array<uint32_t, kal::kNumLanes>> pattern;
};

Clipboard& clipboard()
{
    // Built on first use and shared by all callers, so it isn't tied to the lifetime of one
    // editor.
    static Clipboard copies;
    return copies;
}

int clampLane (int lane)
{
    // Keeps the number usable as an index: -1 becomes 0 and 12 becomes 11.
    return juce::jlimit (0, kal::kNumLanes - 1, lane);
}

juce::String commandKey (const char* key)
{
   #if JUCE_MAC
    return juce::String ("Cmd+") + key;
   #else
    return juce::String ("Ctrl+") + key;
   #endif
}
} // namespace

EditorTools::EditorTools (MorphEditor& owner) : recorder (owner.processor), editor (owner)
{
}

EditorTools::~EditorTools()
{
    // Only attach adds the listener, so there is nothing to remove without it. The editor must
    // still exist at this point.
    if (attached)
        editor.removeMouseListener (this);
}

void EditorTools::attach()
{
    // A second pass would wrap the already wrapped callbacks once more.
    if (attached)
        return;
    attached = true;

    for (auto* button : { &editor.clearAllButton, &editor.diceButton, &editor.clearLaneButton,
                          &editor.newPatternButton, &editor.newSoundsButton, &editor.surpriseButton,
                          &editor.backButton })
        recordButton (*button);

    // The capture copies the old handler before the assignment replaces it. A handler assigned
    // after attach would drop the wrapper, and program choices would no longer be recorded.
    editor.programBox.onChange = [this, choose = editor.programBox.onChange] { recorder.perform (choose); };

    // A stroke lasts over several mouse events, so it is bracketed by two calls instead of running
    // inside perform.
    editor.grid.onStrokeStarted = [this] { recorder.beginEdit(); };
    editor.grid.onStrokeEnded = [this] { recorder.endEdit(); };
    editor.grid.onLaneMenuRequested = [this] (int lane) { showLaneMenu (lane); };

    // false limits the listener to events on the editor itself, leaving out those of its child
    // components.
    editor.addMouseListener (this, false);
}

void EditorTools::recordButton (juce::Button& button)
{
    // As with the program box, the button's existing action is copied first and then runs inside
    // the recorder.
    button.onClick = [this, action = button.onClick] { recorder.perform (action); };
}

bool EditorTools::undo()
{
    return recorder.undo();
}

bool EditorTools::redo()
{
    return recorder.redo();
}

int EditorTools::patternLength() const
{
    return editor.processor.parameters.pattern.steps.get();
}

//==============================================================================
void EditorTools::applyLaneTool (int lane, kal::LaneTool tool)
{
    lane = clampLane (lane);
    auto& processor = editor.processor;
    auto& word = processor.pattern[(size_t) lane];

    switch (tool)
    {
        case kal::LaneTool::copy:
            // Copying leaves the processor unchanged, so it goes past the recorder.
            clipboard().lane = word.load();
            return;
        case kal::LaneTool::paste:
            // Works on a copy of the clipboard entry and does nothing when it is empty; the
            // disabled menu item alone wouldn't cover direct calls.
            if (const auto copied = clipboard().lane)
                recorder.perform ([&word, copied] { word.store (*copied); });
            return;
        case kal::LaneTool::clear:
            recorder.perform ([&processor, lane] { processor.clearLane (lane); });
            return;
        case kal::LaneTool::dice:
            recorder.perform ([&processor, lane] { processor.randomizeLane (lane); });
            return;
        case kal::LaneTool::shiftLeft:
        case kal::LaneTool::shiftRight:
        case kal::LaneTool::reverse:
        case kal::LaneTool::invert:
            // perform runs the action before it returns, so holding the word by reference is
            // enough. The pattern length is read once, before the edit starts.
            recorder.perform ([&word, tool, length = patternLength()]
                              { word.store (kal::rearranged (tool, word.load(), length)); });
            return;
    }
}

void EditorTools::applyPatternTool (kal::LaneTool tool)
{
    auto& processor = editor.processor;

    switch (tool)
    {
        case kal::LaneTool::copy:
        {
            std::array<uint32_t, kal::kNumLanes> words {};
            for (size_t lane = 0; lane < words.size(); ++lane)
                words[lane] = processor.pattern[lane].load();
            clipboard().pattern = words;
            return;
        }
        case kal::LaneTool::paste:
            if (const auto copied = clipboard().pattern)
                recorder.perform ([&processor, copied]
                                  {
                                      for (size_t lane = 0; lane < copied->size(); ++lane)
                                          processor.pattern[lane].store ((*copied)[lane]);
                                  });
            return;
        case kal::LaneTool::clear:
            // As CLEAR ALL: BACK brings the grid back as well.
            recorder.perform ([&processor] { processor.clearAll(); });
            return;
        case kal::LaneTool::dice:
            // All lanes are diced inside one perform, so a single undo takes back the whole roll.
            recorder.perform ([&processor]
                              {
                                  for (int lane = 0; lane < kal::kNumLanes; ++lane)
                                      processor.randomizeLane (lane);
                              });
            return;
        case kal::LaneTool::shiftLeft:
        case kal::LaneTool::shiftRight:
        case kal::LaneTool::reverse:
        case kal::LaneTool::invert:
            // Each word is rearranged on its own, but with the same length, so a shift moves all
            // lanes by the same step.
            recorder.perform ([&processor, tool, length = patternLength()]
                              {
                                  for (auto& word : processor.pattern)
                                      word.store (kal::rearranged (tool, word.load(), length));
                              });
            return;
    }
}

//==============================================================================
juce::PopupMenu EditorTools::laneMenu (int lane)
{
    // Clamped before the capture, so that the title and the later action refer to the same lane.
    lane = clampLane (lane);
    return toolMenu (kal::laneInfo (lane).name, { "Copy lane", "Paste lane", "Clear", "Dice" },
                     clipboard().lane.has_value(), [this, lane] (kal::LaneTool tool) { applyLaneTool (lane, tool); });
}

juce::PopupMenu EditorTools::patternMenu()
{
    return toolMenu ("Whole pattern", { "Copy pattern", "Paste pattern", "Clear all", "Dice every lane" },
                     clipboard().pattern.has_value(), [this] (kal::LaneTool tool) { applyPatternTool (tool); });
}

juce::PopupMenu EditorTools::toolMenu (const juce::String& title, const ToolNames& names, bool canPaste,
                                       const std::function<void (kal::LaneTool)>& apply)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&editor.look);
    menu.addSectionHeader (title);

    // add itself is used only while the menu is built and may hold references. The item's action
    // runs after this method has returned, so it carries its own copies of apply and tool.
    auto add = [&menu, &apply] (const juce::String& text, kal::LaneTool tool, bool enabled = true)
    { menu.addItem (text, enabled, false, [apply, tool] { apply (tool); }); };

    add (names.copy, kal::LaneTool::copy);
    add (names.paste, kal::LaneTool::paste, canPaste);
    menu.addSeparator();
    add ("Shift left", kal::LaneTool::shiftLeft);
    add ("Shift right", kal::LaneTool::shiftRight);
    add ("Reverse", kal::LaneTool::reverse);
    add ("Invert", kal::LaneTool::invert);
    menu.addSeparator();
    add (names.clear, kal::LaneTool::clear);
    add (names.dice, kal::LaneTool::dice);
    addUndoItems (menu);
    return menu;
}

void EditorTools::addUndoItems (juce::PopupMenu& menu)
{
    menu.addSeparator();

    juce::PopupMenu::Item undoItem ("Undo");
    undoItem.setEnabled (recorder.canUndo()).setAction ([this] { undo(); });
    // This text is only shown beside the item; the key itself is handled in keyPressed.
    undoItem.shortcutKeyDescription = commandKey ("Z");
    menu.addItem (std::move (undoItem));

    juce::PopupMenu::Item redoItem ("Redo");
    redoItem.setEnabled (recorder.canRedo()).setAction ([this] { redo(); });
    redoItem.shortcutKeyDescription = commandKey ("Shift+Z");
    menu.addItem (std::move (redoItem));
}

juce::PopupMenu::Options EditorTools::menuOptions() const
{
    return juce::PopupMenu::Options().withMousePosition();
}

void EditorTools::showLaneMenu (int lane)
{
    laneMenu (lane).showMenuAsync (menuOptions());
}

void EditorTools::showPatternMenu()
{
    patternMenu().showMenuAsync (menuOptions());
}

juce::Rectangle<int> EditorTools::sequenceTitleArea() const
{
    // The title's marker and lettering (the section painter's title band), short of the subtitle.
    const auto& area = editor.sequenceArea;
    // For a section at (20, 100) this covers x from 34 to 174 and y from 110 to 138.
    return { area.getX() + 14, area.getY() + 10, 140, 28 };
}

void EditorTools::mouseDown (const juce::MouseEvent& e)
{
    // Event positions are relative to the component that was hit, so they can be compared with the
    // title area only when that is the editor.
    if (e.eventComponent == &editor && sequenceTitleArea().contains (e.getPosition()))
        showPatternMenu();
}

//==============================================================================
bool EditorTools::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // Either letter case is accepted because Shift is judged separately below. With Alt held the
    // key is left for others to handle.
    if (! mods.isCommandDown() || mods.isAltDown() || (code != 'z' && code != 'Z'))
        return false;

    if (mods.isShiftDown())
        redo();
    else
        undo();
    // The key counts as handled even when there was nothing to undo or redo.
    return true;
}

//==============================================================================
juce::String EditorTools::programText() const
{
    auto& processor = editor.processor;
    const int program = processor.getCurrentProgram();
    const auto name = processor.getProgramName (program);
    // An empty name is returned as it is, without a mark. Mix and output don't take part in the
    // comparison, so moving them adds no mark.
    if (name.isEmpty() || kal::soundsAsLoaded (processor, program))
        return name;
    return name + " *";
}

void EditorTools::showProgram()
{
    auto& box = editor.programBox;
    const int program = editor.processor.getCurrentProgram();
    const auto text = programText();
    // Without a name the box keeps what it shows.
    if (text.isEmpty())
        return;

    // The marked name is no item of the box, so choosing the program again is a change that loads it.
    const bool marked = text != editor.processor.getProgramName (program);
    // A combo box uses id 0 for no selection, so item ids start at 1: program 10 has id 11, and a
    // marked name has id 0.
    const int wantedId = marked ? 0 : program + 1;
    // Both are compared, so the box is touched only when its text or its selection is out of date.
    if (box.getText() == text && box.getSelectedId() == wantedId)
        return;

    // Neither branch notifies, as a notification would run onChange, which loads the program and
    // would replace the user's edits.
    if (marked)
        box.setText (text, juce::dontSendNotification);
    else
        box.setSelectedId (wantedId, juce::dontSendNotification);
}
