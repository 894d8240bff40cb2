// Renders every widget state of the kit onto a rack plate and writes the picture to the build
// folder (uikit-widget-sheet.png), for looking at the skin as a whole.

#include "UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The folder is picked in a fixed order: the environment variable, then the macro set at build
// time, then the system temp folder. The variable is read at run time, so it redirects the picture
// without a rebuild.
juce::File outputFolder()
{
    if (const auto* env = std::getenv ("KAL_TEST_OUTPUT_DIR"))
        return juce::File (juce::String::fromUTF8 (env));
   #ifdef KAL_TEST_OUTPUT_DIR
    return juce::File (KAL_TEST_OUTPUT_DIR);
   #else
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
   #endif
}

// The constructor freezes each widget in one state, resized() places the widgets and paint() draws
// the plate and section frames beneath them. Frames and widgets use separate hard-coded
// coordinates, so moving a group means changing both methods.
class WidgetSheet : public juce::Component
{
public:
    static constexpr int width = 960, height = 640;

    WidgetSheet()
    {
        // Set on the sheet alone; the child widgets inherit it through the component tree.
        setLookAndFeel (&look);

        struct KnobSetup
        {
            const char* label;
            double value;
            bool bipolar, enabled;
            juce::Colour colour;
        };
        const KnobSetup knobSetups[] = {
            { "Zero", 0, false, true, juce::Colour (0xffb18cffu) },
            { "Swing", 37, false, true, juce::Colour (0xffb18cffu) },
            { "Full", 100, false, true, ui::colours::compare },
            { "Centre", 50, true, true, ui::colours::master },
            { "Output", 20, true, true, ui::colours::master },
            { "Pan", 85, true, true, juce::Colour (0xff5fd0c0u) },
            { "Disabled", 60, false, false, juce::Colour (0xff5fd0c0u) },
        };
        for (const auto& setup : knobSetups)
        {
            // The ID "free" matches no parameter in TinyProcessor's layout, so range and value are
            // set by hand here. The range has to come first: a juce::Slider starts at 0 to 10 and
            // would clamp 37 to 10.
            auto knob = std::make_unique<ui::Knob> (processor.state, "free", setup.label, setup.colour, setup.bipolar);
            knob->slider.setRange (0.0, 100.0, 1.0);
            knob->slider.setValue (setup.value, juce::dontSendNotification);
            knob->setEnabled (setup.enabled);
            addAndMakeVisible (*knob);
            knobs.push_back (std::move (knob));
        }
        // Unlike the small knobs, this one names a real parameter, "amount", whose default is 37.
        bigKnob = std::make_unique<ui::Knob> (processor.state, "amount", "Chaos", ui::colours::compare, false);
        addAndMakeVisible (*bigKnob);

        // getParameter() returns null for an unknown ID, so this dereference relies on "rate"
        // being in TinyProcessor's layout.
        auto& rate = *processor.state.getParameter ("rate");
        for (int i = 0; i < 4; ++i)
        {
            auto selector = std::make_unique<ui::Segmented> (rate, juce::StringArray { "1/8", "1/16", "1/32" },
                                                             juce::Colour (0xffb18cffu));
            // The first three selectors show choices 0, 1 and 2 with no hover (-1). The fourth
            // keeps choice 0 selected while choice 2 is hovered, so both highlights appear in one
            // control.
            selector->selected = i < 3 ? i : 0;
            selector->hovered = i < 3 ? -1 : 2;
            addAndMakeVisible (*selector);
            selectors.push_back (std::move (selector));
        }

        // The order matters to the test below, which samples the first meter (-60) as unlit and
        // the fifth (6) as lit.
        for (const float level : { -60.0f, -30.0f, -8.0f, -2.25f, 6.0f })
        {
            auto meter = std::make_unique<ui::LevelMeter> (meters.size() % 2 == 0 ? "IN" : "OUT");
            meter->level = level;
            addAndMakeVisible (*meter);
            meters.push_back (std::move (meter));
        }

        struct ToggleSetup
        {
            const char* text;
            bool on;
            juce::Colour tick;
            int height;
        };
        const ToggleSetup toggleSetups[] = {
            { "Compare", false, ui::colours::compare, 30 },
            { "Hearing dry", true, ui::colours::compare, 30 },
            { "Match +2.5 dB", true, ui::colours::master, 30 },
            { "New pattern", false, juce::Colour (0xffb18cffu), 30 },
            { "Dice", true, juce::Colour (0xff5fd0c0u), 24 },
            { "Clear all", false, juce::Colour (0xffb18cffu), 40 },
            { "Surprise me", true, ui::colours::compare, 40 },
        };
        for (const auto& setup : toggleSetups)
        {
            auto toggle = std::make_unique<juce::ToggleButton> (setup.text);
            toggle->setToggleState (setup.on, juce::dontSendNotification);
            toggle->setColour (juce::ToggleButton::tickColourId, setup.tick);
            // Carries the height over to resized(), which reads it back under the same property
            // name.
            toggle->getProperties().set ("sheetHeight", setup.height);
            addAndMakeVisible (*toggle);
            toggles.push_back (std::move (toggle));
        }

        // Must stay last: setting the size calls resized(), which dereferences bigKnob and lays
        // out only the widgets that already exist.
        setSize (width, height);
    }

    ~WidgetSheet() override
    {
        // Detaches the look while it still exists; as a member it is destroyed before the
        // Component base class.
        setLookAndFeel (nullptr);
    }

    void resized() override
    {
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (70 + (int) i * 100, 100, 92, 110);
        bigKnob->setBounds (760, 70, 175, 162);

        // Two columns filled row by row: index 3 gives column 1, row 1, so x = 310 and y = 330.
        for (size_t i = 0; i < selectors.size(); ++i)
            selectors[i]->setBounds (70 + (int) (i % 2) * 240, 290 + (int) (i / 2) * 40, 222, 28);

        for (size_t i = 0; i < meters.size(); ++i)
            meters[i]->setBounds (580, 290 + (int) i * 22, 130, 18);

        int x = 70, y = 430;
        for (auto& toggle : toggles)
        {
            const int h = toggle->getProperties()["sheetHeight"];
            const int w = h == 24 ? 120 : 190;
            // Wraps before a button would pass x = 900. Four buttons of 190 end at 866, the fifth
            // would start at 878 and reach 998, so it moves to x = 70, y = 482.
            if (x + w > 900)
            {
                x = 70;
                y += 52;
            }
            toggle->setBounds (x, y, w, h);
            x += w + 12;
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto plate = juce::ImageCache::getFromMemory (TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize);
        art::tile (g, plate, getLocalBounds().toFloat(), { -137.0f, -61.0f });

        for (const float x : { 18.0f, (float) width - 18.0f })
            for (const float y : { 30.0f, (float) height / 2.0f, (float) height - 30.0f })
                rackSlot (g, { x, y });

        ui::paintSection (g, { 56, 40, 690, 200 }, "knobs", "unipolar, bipolar and disabled", juce::Colour (0xffb18cffu));
        ui::paintSection (g, { 756, 40, 184, 200 }, "chaos", "a subtitle too long to fit", ui::colours::compare);
        ui::paintSection (g, { 56, 250, 500, 130 }, "rate selector", "each selection and a hover", juce::Colour (0xffb18cffu));
        ui::paintSection (g, { 566, 250, 160, 130 }, "master", {}, ui::colours::master);
        // At 60 px wide this leaves a title area of only 12 px (30 px off the left, 18 px off the
        // right), which shows the crowded title.
        ui::paintSection (g, { 736, 250, 60, 130 }, "tight", {}, juce::Colour (0xff5fd0c0u));
        ui::paintSection (g, { 56, 390, 884, 220 }, "buttons", "on, off, hovered sizes", ui::colours::compare);

        ui::plateText (g, "TAVRO", { 806, 320, 120, 32 }, juce::Justification::bottomLeft,
                       ui::engraved (28.0f, true, 0.14f), ui::plateInk());
    }

    // Declared ahead of the widgets so that it is destroyed after them; the knobs and selectors
    // are built on its state and parameters.
    kittest::TinyProcessor processor;
    ui::TrestleLook look;
    std::vector<std::unique_ptr<ui::Knob>> knobs;
    std::unique_ptr<ui::Knob> bigKnob;
    std::vector<std::unique_ptr<ui::Segmented>> selectors;
    std::vector<std::unique_ptr<ui::LevelMeter>> meters;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
};
} // namespace

TEST (WidgetSheet, RendersEveryStateOntoTheRackPlate)
{
    const auto savedSkin = skinStore();
    skinStore() = kittest::rackSkin();

    juce::Image picture;
    {
        WidgetSheet sheet;
        // Scale 1 keeps picture pixels equal to sheet coordinates, which the size and pixel checks
        // below depend on.
        picture = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 1.0f);
    }
    // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave
    // the rack skin on for later tests.
    skinStore() = savedSkin;

    ASSERT_EQ (picture.getWidth(), WidgetSheet::width);
    ASSERT_EQ (picture.getHeight(), WidgetSheet::height);

    const auto file = outputFolder().getChildFile ("uikit-widget-sheet.png");
    // FileOutputStream appends to an existing file, so without this the old picture would stay at
    // the front.
    file.deleteFile();
    {
        // The inner scope closes the stream, so the whole file is on disk before it is loaded
        // again.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (picture, out));
    }
    std::cout << "widget sheet: " << file.getFullPathName() << std::endl;

    const auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getWidth(), WidgetSheet::width);

    // Crimson plate between the widgets; a lit green meter segment; an unlit one much darker.
    const auto plate = back.getPixelAt (40, 620);
    EXPECT_GT (plate.getRed(), 3 * plate.getGreen());
    // Meter 4 starts at y = 290 + 4 * 22 = 378 and is 18 px high, so y = 387 is its middle; x =
    // 611 lies 31 px in from its left edge.
    const auto litSegment = back.getPixelAt (611, 290 + 4 * 22 + 9);
    EXPECT_GT (litSegment.getGreen(), 150);
    const auto darkSegment = back.getPixelAt (611, 290 + 9);
    EXPECT_LT (darkSegment.getGreen(), 90);
}
