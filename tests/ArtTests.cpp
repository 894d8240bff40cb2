// The embedded skin images and the nine-slice and tile painters.

#include "UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using kittest::Call;
using kittest::Canvas;

namespace
{
//==============================================================================
// PNG header facts read straight from the embedded bytes.
struct PngHeader
{
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
};

// Returns the default header, with sizes of 0 and colour type -1, when the data is too short or is
// not a PNG, so the size checks fail instead of reading past the end. The 33 bytes are the 8 of
// the signature and the 25 of the IHDR chunk: length 4, type 4, data 13, checksum 4.
PngHeader readHeader (const char* data, int size)
{
    PngHeader h;
    const auto* b = reinterpret_cast<const unsigned char*> (data);
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (size < 33 || std::memcmp (b, signature, 8) != 0 || std::memcmp (b + 12, "IHDR", 4) != 0)
        return h;
    // PNG stores numbers with the high byte first: the bytes 0, 0, 2, 0 give 2 * 256 = 512. The
    // bytes are read as unsigned, since a negative char would spoil the sum.
    const auto be32 = [b] (int at) { return (int) ((unsigned) b[at] << 24 | (unsigned) b[at + 1] << 16 | (unsigned) b[at + 2] << 8 | b[at + 3]); };
    // The IHDR data starts at byte 16, after the signature, the chunk length and the chunk type:
    // width, height, then one byte each for depth and colour type.
    h.width = be32 (16);
    h.height = be32 (20);
    h.bitDepth = b[24];
    h.colourType = b[25];
    return h;
}

// What one embedded image is expected to be; the name also labels failures.
struct SkinFile
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    bool alpha;
};

// The order matters: the button test below picks entries 2 and 3 by index.
const SkinFile skinFiles[] = {
    { "rack_plate_png", TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize, 512, 256, false },
    { "screw_png", TavroArt::screw_png, TavroArt::screw_pngSize, 56, 56, true },
    { "button_up_png", TavroArt::button_up_png, TavroArt::button_up_pngSize, 200, 64, true },
    { "button_down_png", TavroArt::button_down_png, TavroArt::button_down_pngSize, 200, 64, true },
    { "lamp_off_png", TavroArt::lamp_off_png, TavroArt::lamp_off_pngSize, 48, 48, true },
    { "lamp_glow_png", TavroArt::lamp_glow_png, TavroArt::lamp_glow_pngSize, 48, 48, true },
    { "rack_knob_png", TavroArt::rack_knob_png, TavroArt::rack_knob_pngSize, 320, 320, true },
};

// Alpha (0..255) of a decoded image at a distance from its centre, averaged around the circle.
double alphaAtRadius (const juce::Image& image, double radius)
{
    // Half the width serves as the centre on both axes, so the image has to be square.
    const auto c = image.getWidth() / 2.0;
    double sum = 0.0;
    constexpr int samples = 32;
    for (int i = 0; i < samples; ++i)
    {
        const auto a = 2.0 * juce::MathConstants<double>::pi * i / samples;
        // floor and not a plain cast, which would round negative positions towards zero and so
        // pull a point outside the left or top edge back into the image.
        const auto x = (int) std::floor (c + radius * std::cos (a));
        const auto y = (int) std::floor (c + radius * std::sin (a));
        sum += image.getPixelAt (x, y).getAlpha();
    }
    // The mean is exactly 255 or 0 only if all 32 points are, so comparing it with either value
    // tests the whole circle.
    return sum / samples;
}
} // namespace

//==============================================================================
TEST (SkinImages, HaveTheSizesAndChannelsTheKitExpects)
{
    for (const auto& f : skinFiles)
    {
        SCOPED_TRACE (f.name);
        // The header is checked apart from the decoded image below, because decoding can change
        // the pixel format and would hide a file saved with the wrong depth or channels.
        const auto header = readHeader (f.data, f.size);
        EXPECT_EQ (header.width, f.width);
        EXPECT_EQ (header.height, f.height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, f.alpha ? 6 : 2);   // 6 = RGBA, 2 = RGB

        const auto image = kittest::art (f.data, f.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), f.width);
        EXPECT_EQ (image.getHeight(), f.height);
    }
}

TEST (SkinImages, RoundImagesAreOpaqueInsideAndClearBeyondTheirShadows)
{
    struct Case
    {
        const char* name;
        juce::Image image;
        double solidRadius, clearRadius;
    };
    // Radii in image pixels. The knob's 160.5 lies just beyond its half width of 160, so the
    // points straight left, right, up and down fall outside the image, where getPixelAt returns
    // transparent black.
    const Case cases[] = {
        { "screw", kittest::art (TavroArt::screw_png, TavroArt::screw_pngSize), 14.0, 23.5 },
        { "lamp_off", kittest::art (TavroArt::lamp_off_png, TavroArt::lamp_off_pngSize), 11.5, 17.5 },
        { "rack_knob", kittest::art (TavroArt::rack_knob_png, TavroArt::rack_knob_pngSize), 120.0, 160.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (alphaAtRadius (c.image, c.solidRadius), 255.0);
        EXPECT_EQ (alphaAtRadius (c.image, c.clearRadius), 0.0);
        EXPECT_EQ (c.image.getPixelAt (0, 0).getAlpha(), 0);
        // A shadow between the two: partly transparent, not cut off.
        const auto between = alphaAtRadius (c.image, 0.5 * (c.solidRadius + c.clearRadius) + 1.5);
        // For the screw this circle has a radius of 0.5 * (14 + 23.5) + 1.5 = 20.25.
        EXPECT_GT (between, 0.0);
        EXPECT_LT (between, 255.0);
    }
}

TEST (SkinImages, ButtonsAreOpaqueRoundedFacesWithHeavierShadowBelow)
{
    // The up and the down button, by their place in skinFiles.
    for (const auto& f : { skinFiles[2], skinFiles[3] })
    {
        SCOPED_TRACE (f.name);
        const auto image = kittest::art (f.data, f.size);
        EXPECT_EQ (image.getPixelAt (100, 32).getAlpha(), 255);
        // Below half and not zero, because the shadow may reach into the corner.
        EXPECT_LT (image.getPixelAt (4, 4).getAlpha(), 128) << "rounded corner, outside the face";
        // Rows 1 and 62 mirror each other in a 64 px high image, so a difference between them
        // comes from the shadow sitting lower, not from the distance to the edge.
        const auto above = image.getPixelAt (100, 1).getAlpha();
        const auto side = image.getPixelAt (1, 32).getAlpha();
        const auto below = image.getPixelAt (100, 62).getAlpha();
        EXPECT_LT (above, side);
        EXPECT_LT (side, below);
        // The shadow must still show above the face, however faint.
        EXPECT_GT (above, 0);
    }
}

TEST (SkinImages, GlowMaskIsWhiteWithStraightAlphaFallingToZeroAtRadiusTwenty)
{
    const auto glow = kittest::art (TavroArt::lamp_glow_png, TavroArt::lamp_glow_pngSize);

    struct Point
    {
        double radius, alpha, tolerance;
    };
    // The expected alpha at four distances from the centre. The last has no tolerance, so every
    // point on that circle must be fully clear.
    for (const auto& p : { Point { 0.6, 246, 6 }, Point { 8, 132, 12 }, Point { 14, 33, 10 }, Point { 20.5, 0, 0 } })
        EXPECT_NEAR (alphaAtRadius (glow, p.radius), p.alpha, p.tolerance) << "radius " << p.radius;

    // Premultiplied colour in the file would decode as grey wherever alpha is partial.
    for (int x = 24; x < 44; ++x)
    {
        // Walks from the centre to the right along the middle row, through falling alpha.
        const auto c = glow.getPixelAt (x, 24);
        // Almost clear pixels are skipped: a decoded ARGB image holds premultiplied 8-bit values,
        // so at very low alpha the recovered colour is mostly rounding error.
        if (c.getAlpha() > 8)
        {
            EXPECT_GE (juce::jmin (c.getRed(), c.getGreen(), c.getBlue()), 240) << "x " << x;
        }
    }
}

// One pass over the pixels gathers the averages, the extremes and the per-row figures; the checks
// on colour, brushing and tiling follow.
TEST (SkinImages, PlateIsCrimsonBrushedMetalThatTiles)
{
    const auto plate = kittest::art (TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize);
    ASSERT_FALSE (plate.hasAlphaChannel());
    const auto w = plate.getWidth(), h = plate.getHeight();

    double sumR = 0, sumG = 0, sumB = 0, rowSpread = 0;
    int minR = 255, maxR = 0, maxGB = 0;
    std::vector<double> rowMeans;

    for (int y = 0; y < h; ++y)
    {
        double rowSum = 0, rowSq = 0;
        for (int x = 0; x < w; ++x)
        {
            const auto c = plate.getPixelAt (x, y);
            sumR += c.getRed();
            sumG += c.getGreen();
            sumB += c.getBlue();
            minR = juce::jmin (minR, (int) c.getRed());
            maxR = juce::jmax (maxR, (int) c.getRed());
            maxGB = juce::jmax (maxGB, (int) c.getGreen(), (int) c.getBlue());
            rowSum += c.getRed();
            rowSq += c.getRed() * c.getRed();
        }
        const auto mean = rowSum / w;
        rowMeans.push_back (mean);
        // Standard deviation of red within the row, from the mean of the squares less the square
        // of the mean. Rounding can push that difference slightly below zero in a flat row, and
        // jmax keeps sqrt from returning NaN.
        rowSpread += std::sqrt (juce::jmax (0.0, rowSq / w - mean * mean));
    }

    const auto n = double (w * h);
    // 0x4f is 79, so the average red may lie between 73 and 85.
    EXPECT_NEAR (sumR / n, 0x4f, 6);
    EXPECT_NEAR (sumG / n, 0x08, 4);
    EXPECT_NEAR (sumB / n, 0x0f, 4);
    EXPECT_GE (minR, 64);
    EXPECT_LE (maxR, 136);
    EXPECT_LT (maxGB, 30);

    // Brushed along the rows: little variation within a row, more between rows.
    double betweenRows = 0;
    // Sums the steps between neighbouring rows; h rows have h - 1 of them, hence the divisor
    // below.
    for (size_t y = 1; y < rowMeans.size(); ++y)
        betweenRows += std::abs (rowMeans[y] - rowMeans[y - 1]);
    // The spread inside a row is averaged over the rows, so a few uneven rows do not fail the
    // test.
    EXPECT_LT (rowSpread / h, 2.5);
    EXPECT_GT (betweenRows / (h - 1), 1.0);
    EXPECT_GT (maxR - minR, 20) << "a few brighter streaks";

    // Left and right edges match exactly; top and bottom nearly.
    double topBottom = 0;
    // When the plate repeats, column w - 1 sits next to column 0, and a difference there would
    // draw a vertical line at each repeat.
    for (int y = 0; y < h; ++y)
        EXPECT_EQ (plate.getPixelAt (0, y), plate.getPixelAt (w - 1, y)) << "row " << y;
    for (int x = 0; x < w; ++x)
        topBottom += std::abs ((int) plate.getPixelAt (x, 0).getRed() - (int) plate.getPixelAt (x, h - 1).getRed());
    // Mean difference in red between the first and the last row.
    EXPECT_LT (topBottom / w, 8.0);
}

TEST (SkinImages, NamedResourceLookupUsesResourceNamesOnly)
{
    int size = -1;
    // Compares addresses, not contents: the lookup has to return the embedded data itself.
    EXPECT_EQ (TavroArt::getNamedResource ("screw_png", size), TavroArt::screw_png);
    EXPECT_EQ (size, TavroArt::screw_pngSize);

    for (const char* wrong : { "screw.png", "", static_cast<const char*> (nullptr) })
    {
        // Set back to -1 so that the 0 expected below must have been written by the lookup.
        size = -1;
        EXPECT_EQ (TavroArt::getNamedResource (wrong, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    EXPECT_STREQ (TavroArt::getNamedResourceOriginalFilename ("rack_plate_png"), "rack_plate.png");
}

//==============================================================================
namespace
{
// A 200 x 64 image whose nine bands (border 22) each hold one flat colour, so a drawn piece
// tells which band it came from.
juce::Image bandedImage()
{
    juce::Image image (juce::Image::ARGB, 200, 64, true, juce::SoftwareImageType());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 200; ++x)
        {
            // Columns are 22, 156 and 22 px wide, rows 22, 20 and 22 px high.
            const auto column = x < 22 ? 0 : (x < 178 ? 1 : 2);
            const auto row = y < 22 ? 0 : (y < 42 ? 1 : 2);
            // Red carries the column and green the row: the bottom centre band has red 40 + 60 =
            // 100 and green 40 + 120 = 160.
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (40 + 60 * column), (juce::uint8) (40 + 60 * row), (juce::uint8) 7));
        }
    return image;
}

// Undoes the colouring of bandedImage() from the piece's first pixel: green 160 and red 100 give
// 120 / 60 * 3 + 60 / 60 = band 7. One pixel is enough because a band is flat.
int bandOf (const juce::Image& piece)
{
    const auto c = piece.getPixelAt (0, 0);
    return (c.getGreen() - 40) / 60 * 3 + (c.getRed() - 40) / 60;
}

// One expected draw: the source band and the rectangle it fills in the target.
struct Cell
{
    int band;
    float x, y, w, h;
};
} // namespace

// The 22 px border is drawn at half size, 11 px. A piece with a neighbour to its right or below
// reaches 0.75 px into it, so no gap opens between them; pieces at the right and bottom edges keep
// their plain size.
TEST (NineSlice, PiecesCoverTheAreaWithHalfWidthBandsAndOverlap)
{
    // Bands: 0 1 2 top row, 3 4 5 middle, 6 7 8 bottom.
    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
        std::vector<Cell> cells;
    };
    // In the first case the centre column is 100 - 2 * 11 = 78 px and the right one starts at 10 +
    // 100 - 11 = 99. At 16 px there is no room for a middle band: the last one starts at 16 - 11 =
    // 5, under the end of the first. Cells are listed in drawing order, row by row.
    const Case cases[] = {
        { "100 x 30: 11 px corners, 78 px centre column, 8 px middle row",
          { 10, 20, 100, 30 },
          { { 0, 10, 20, 11.75f, 11.75f }, { 1, 21, 20, 78.75f, 11.75f }, { 2, 99, 20, 11, 11.75f },
            { 3, 10, 31, 11.75f, 8.75f },  { 4, 21, 31, 78.75f, 8.75f },  { 5, 99, 31, 11, 8.75f },
            { 6, 10, 39, 11.75f, 11 },     { 7, 21, 39, 78.75f, 11 },     { 8, 99, 39, 11, 11 } } },
        { "16 high: no middle row, top and bottom bands overlap",
          { 0, 0, 100, 16 },
          { { 0, 0, 0, 11.75f, 11.75f }, { 1, 11, 0, 78.75f, 11.75f }, { 2, 89, 0, 11, 11.75f },
            { 6, 0, 5, 11.75f, 11 },     { 7, 11, 5, 78.75f, 11 },     { 8, 89, 5, 11, 11 } } },
        { "16 wide: no centre column",
          { 0, 0, 16, 30 },
          { { 0, 0, 0, 11.75f, 11.75f }, { 2, 5, 0, 11, 11.75f },
            { 3, 0, 11, 11.75f, 8.75f }, { 5, 5, 11, 11, 8.75f },
            { 6, 0, 19, 11.75f, 11 },    { 8, 5, 19, 11, 11 } } },
    };

    const auto image = bandedImage();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Canvas canvas (140, 60);
        // A translucent colour is set first, to show that the painter does not inherit its
        // opacity.
        canvas.g.setColour (juce::Colours::red.withAlpha (0.2f));
        art::nine (canvas.g, image, c.area, 22);

        const auto pieces = canvas.recorder.only (Call::Kind::image);
        // Ends the test on a wrong count, because the loop below uses one index for both lists.
        ASSERT_EQ (pieces.size(), c.cells.size());
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto& expected = c.cells[i];
            const auto& got = pieces[i];
            SCOPED_TRACE ("piece " + std::to_string (i));
            EXPECT_EQ (bandOf (got.image), expected.band);
            EXPECT_NEAR (got.bounds.getX(), expected.x, 1e-3);
            EXPECT_NEAR (got.bounds.getY(), expected.y, 1e-3);
            EXPECT_NEAR (got.bounds.getWidth(), expected.w, 1e-3);
            EXPECT_NEAR (got.bounds.getHeight(), expected.h, 1e-3);
            EXPECT_EQ (got.colour.getAlpha(), 255) << "drawn fully opaque";
        }
        // The opacity also stays at 1 after the call, instead of returning to 0.2.
        EXPECT_FLOAT_EQ (canvas.recorder.fill.getOpacity(), 1.0f);
    }
}

TEST (NineSlice, PaintsTheImageWithoutSeams)
{
    // A flat opaque image stretched over an odd-sized area must leave no lighter hairline.
    juce::Image flat (juce::Image::ARGB, 200, 64, true, juce::SoftwareImageType());
    // Every pixel has one colour, so any change in the result comes from how the pieces meet.
    flat.clear (flat.getBounds(), juce::Colour (0xff204080u));
    Canvas canvas (120, 50);
    // The area runs from x 3.3 to 114.7 and y 2.6 to 44.3. The loops below stay inside it, as its
    // own fractional edge is rightly part transparent.
    art::nine (canvas.g, flat, { 3.3f, 2.6f, 111.4f, 41.7f }, 22);

    // Compositing two partial edges may round a channel by a few steps; a gap would show as lost alpha.
    for (int y = 4; y < 43; ++y)
        for (int x = 5; x < 113; ++x)
        {
            const auto c = canvas.at (x, y);
            ASSERT_GE (c.getAlpha(), 254) << x << ", " << y;
            ASSERT_NEAR (c.getRed(), 0x20, 4) << x << ", " << y;
            ASSERT_NEAR (c.getBlue(), 0x80, 4) << x << ", " << y;
        }
}

TEST (NineSlice, DrawsNothingForAnInvalidImageOrAnEmptyClipButResetsOpacity)
{
    const auto image = bandedImage();

    // One condition at a time: an invalid image with a normal clip, then a valid image with an
    // empty clip.
    for (const bool emptyClip : { false, true })
    {
        Canvas canvas (60, 60);
        canvas.g.setColour (juce::Colours::white.withAlpha (0.1f));
        if (emptyClip)
            canvas.g.reduceClipRegion (0, 0, 0, 0);
        art::nine (canvas.g, emptyClip ? image : juce::Image(), { 0, 0, 50, 40 }, 22);
        EXPECT_TRUE (canvas.recorder.only (Call::Kind::image).empty());
        // The early exit must come after the opacity reset, or the 0.1 set above would remain.
        EXPECT_FLOAT_EQ (canvas.recorder.fill.getOpacity(), 1.0f);
    }
}

TEST (Tile, AnchorsTheHalfScaleGridAtTheOriginAndRepeats)
{
    // Each 2 x 2 block of the texture holds its own colour (red = block column, green = block row),
    // so a half-scale pixel shows exactly one block.
    juce::Image texture (juce::Image::RGB, 512, 256, false, juce::SoftwareImageType());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            texture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x / 2), (juce::uint8) (y / 2), (juce::uint8) 99));

    Canvas canvas (300, 200);
    art::tile (canvas.g, texture, { 0, 0, 300, 200 }, { -137.0f, -61.0f });

    // At half scale the texture repeats every 256 x 128 px. With the origin at (-137, -61), x 118
    // shows block 137 + 118 = 255 and x 119 wraps to 0; likewise y 66 shows block 127 and y 67
    // wraps to 0.
    struct Probe
    {
        int x, y, blockX, blockY;
    };
    // (0, 0) shows texture pixel (274, 122); 119 pixels on, the texture has wrapped to its start.
    for (const auto& p : { Probe { 0, 0, 137, 61 }, Probe { 10, 5, 147, 66 }, Probe { 119, 0, 0, 61 },
                           Probe { 118, 66, 255, 127 }, Probe { 119, 67, 0, 0 } })
    {
        const auto c = canvas.at (p.x, p.y);
        EXPECT_EQ (c.getRed(), p.blockX) << p.x << ", " << p.y;
        EXPECT_EQ (c.getGreen(), p.blockY) << p.x << ", " << p.y;
    }

    EXPECT_TRUE (canvas.recorder.fill.isTiledImage()) << "the image fill stays set";
}
