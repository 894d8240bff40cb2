// Draws the rack skin images procedurally and writes them as PNG files.
//
//     kaleidomorph-art <output folder>
//
// Every pixel comes from plain arithmetic and an integer hash (no renderer, no clock, no system
// randomness), so running the program again reproduces the files byte for byte. The images are
// authored at twice their display size; see the notes at each painter for what the kit relies on.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace
{
constexpr double pi = 3.14159265358979323846;

//==============================================================================
// Colours as doubles: red, green and blue 0..255, alpha 0..1, straight (not premultiplied).
struct Rgba
{
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba rgb (std::uint32_t hex, double alpha = 1.0)
{
    return { double ((hex >> 16) & 0xffu), double ((hex >> 8) & 0xffu), double (hex & 0xffu), alpha };
}

Rgba grey (double level, double alpha = 1.0) { return { level, level, level, alpha }; }

Rgba mix (Rgba a, Rgba b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

Rgba scaled (Rgba c, double k) { return { c.r * k, c.g * k, c.b * k, c.a }; }

double clamp01 (double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

double smoothstep (double edge0, double edge1, double v)
{
    const auto t = clamp01 ((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// Coverage of a hard edge at signed distance d (negative inside) for one sample.
bool inside (double d) { return d <= 0.0; }

//==============================================================================
// Deterministic noise.
std::uint32_t hash (std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A value in -1..1 for an integer lattice point and a seed.
double lattice (int i, std::uint32_t seed)
{
    const auto h = hash ((std::uint32_t) i * 0x9e3779b9u ^ hash (seed));
    return double (h & 0xffffffu) / double (0x7fffff) - 1.0;
}

double lattice2 (int i, int j, std::uint32_t seed)
{
    return lattice (i + j * 7919, seed ^ hash ((std::uint32_t) j + 0x51ed27u));
}

// Smooth 1-D value noise, periodic over `cells` lattice cells of `cellSize` each.
double periodicNoise (double t, double cellSize, int cells, std::uint32_t seed)
{
    const auto u = t / cellSize;
    const auto i0 = (int) std::floor (u);
    const auto f = u - std::floor (u);
    const auto wrap = [cells] (int i) { return ((i % cells) + cells) % cells; };
    const auto s = f * f * (3.0 - 2.0 * f);
    return lattice (wrap (i0), seed) * (1.0 - s) + lattice (wrap (i0 + 1), seed) * s;
}

//==============================================================================
// Rendering: each painter returns the straight colour at a point in image pixels; the renderer
// averages a 4 x 4 grid of samples per pixel (in premultiplied form) for smooth edges.
using Shader = std::function<Rgba (double x, double y)>;

juce::Image renderRgba (int width, int height, const Shader& shade)
{
    constexpr int grid = 4;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            double r = 0, g = 0, b = 0, a = 0;

            for (int sy = 0; sy < grid; ++sy)
            {
                for (int sx = 0; sx < grid; ++sx)
                {
                    const auto c = shade (x + (sx + 0.5) / grid, y + (sy + 0.5) / grid);
                    const auto alpha = clamp01 (c.a);
                    r += alpha * c.r;
                    g += alpha * c.g;
                    b += alpha * c.b;
                    a += alpha;
                }
            }

            // The image holds premultiplied pixels; the PNG writer turns them back into straight alpha.
            constexpr double n = grid * grid;
            const auto alphaByte = (int) std::lround (255.0 * a / n);
            const auto channel = [alphaByte] (double premultipliedSum)
            {
                return (juce::uint8) juce::jlimit (0, alphaByte, (int) std::lround (premultipliedSum / n));
            };
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            pixel->setARGB ((juce::uint8) alphaByte, channel (r), channel (g), channel (b));
        }
    }

    return image;
}

juce::Image renderRgb (int width, int height, const Shader& shade)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = shade (x + 0.5, y + 0.5);
            const auto byte = [] (double v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v)); };
            auto* pixel = reinterpret_cast<juce::PixelRGB*> (data.getPixelPointer (x, y));
            pixel->setARGB (255, byte (c.r), byte (c.g), byte (c.b));
        }
    }

    return image;
}

//==============================================================================
// Geometry helpers.
struct Polar
{
    double radius, angle, dx, dy; // angle: atan2 in image coordinates (y down)
};

Polar polar (double x, double y, double cx, double cy)
{
    const auto dx = x - cx, dy = y - cy;
    return { std::sqrt (dx * dx + dy * dy), std::atan2 (dy, dx), dx, dy };
}

// How much a direction (unit or not) faces the light, which comes from the upper left: -1..1.
double facingLight (double dx, double dy)
{
    const auto len = std::sqrt (dx * dx + dy * dy);
    if (len <= 0.0)
        return 0.0;
    return (-dx - dy) / (len * std::sqrt (2.0));
}

// Signed distance to a rounded rectangle (negative inside) and the outward normal of the nearest edge.
struct EdgeInfo
{
    double distance, nx, ny;
};

EdgeInfo roundedRect (double x, double y, double left, double top, double right, double bottom, double radius)
{
    const auto cx = 0.5 * (left + right), cy = 0.5 * (top + bottom);
    const auto hx = 0.5 * (right - left) - radius, hy = 0.5 * (bottom - top) - radius;
    const auto px = x - cx, py = y - cy;
    const auto qx = std::abs (px) - hx, qy = std::abs (py) - hy;
    const auto sx = px < 0 ? -1.0 : 1.0, sy = py < 0 ? -1.0 : 1.0;

    if (qx > 0.0 && qy > 0.0)
    {
        const auto len = std::sqrt (qx * qx + qy * qy);
        return { len - radius, sx * qx / len, sy * qy / len };
    }

    if (qx > qy)
        return { qx - radius, sx, 0.0 };

    return { qy - radius, 0.0, sy };
}

//==============================================================================
// rack_plate: 512 x 256, opaque. Crimson anodised metal brushed horizontally. Each row is nearly
// constant; the rows differ slightly and a few brighter streaks run along them. The texture repeats
// every 511 columns, so column 511 equals column 0 and the tile's left and right edges match; the
// row pattern repeats every 256 rows, so the top and bottom rows nearly match.
juce::Image drawRackPlate()
{
    constexpr int width = 512, height = 256;
    constexpr double period = width - 1;

    struct Streak
    {
        double row, halfThickness, strength;
        std::uint32_t seed;
    };
    static const Streak streaks[] = {
        { 23.0, 0.9, 0.55, 11 }, { 71.5, 1.4, 0.38, 12 }, { 118.0, 0.7, 0.62, 13 },
        { 160.5, 1.1, 0.30, 14 }, { 197.0, 0.8, 0.45, 15 }, { 239.5, 1.6, 0.24, 16 },
    };

    const auto columnWave = [] (double x)
    {
        // A slow, periodic drift along the row: the brushing is never perfectly even.
        double v = 0.0;
        for (int k = 1; k <= 4; ++k)
            v += std::sin (2.0 * pi * k * x / period + 1.7 * k) / (k * 1.5);
        return v;
    };

    return renderRgb (width, height, [&] (double x, double y)
    {
        const auto column = std::fmod (std::floor (x), period);
        const auto row = (int) std::floor (y);

        const auto broad = periodicNoise (row, 32.0, height / 32, 1) * 0.07;
        const auto medium = periodicNoise (row, 4.0, height / 4, 2) * 0.06;
        const auto fine = lattice (row, 3) * 0.045;
        const auto drift = columnWave (column) * 0.012;
        const auto grain = lattice2 ((int) column, row, 4) * 0.012;

        double streak = 0.0;
        for (const auto& s : streaks)
        {
            const auto d = std::abs (y - s.row);
            if (d < s.halfThickness + 1.0)
            {
                const auto across = clamp01 (1.0 - d / (s.halfThickness + 1.0));
                const auto along = 0.5 + 0.5 * std::sin (2.0 * pi * (column / period) * 2.0 + s.seed);
                streak += s.strength * across * (0.35 + 0.65 * along);
            }
        }

        const auto k = 0.985 + broad + medium + fine + drift + grain + streak;
        const Rgba crimson = rgb (0x4f080f);
        return Rgba { crimson.r * k, crimson.g * k + 1.2 * streak, crimson.b * k + 1.0 * streak, 1.0 };
    });
}

//==============================================================================
// screw: 56 x 56. Slotted head of radius 17 lit from the upper left, the slot falling 30 degrees
// from left to right, a soft shadow out to radius 23.
juce::Image drawScrew()
{
    constexpr double size = 56, centre = size / 2, head = 17.0, shadow = 23.0;
    const auto slotAngle = 30.0 * pi / 180.0;
    const auto ux = std::cos (slotAngle), uy = std::sin (slotAngle);

    return renderRgba (56, 56, [=] (double x, double y)
    {
        const auto p = polar (x, y, centre, centre);

        if (p.radius > head)
        {
            const auto t = clamp01 (1.0 - (p.radius - head) / (shadow - head));
            return grey (0.0, 0.75 * t * t);
        }

        const auto lit = facingLight (p.dx, p.dy) * std::pow (p.radius / head, 0.8);
        auto c = lit >= 0.0 ? mix (rgb (0x7c7c80), rgb (0xd8d8db), std::pow (lit, 1.3))
                            : mix (rgb (0x7c7c80), rgb (0x2d2d2f), std::pow (-lit, 1.1));

        // A chamfered rim: darker toward the very edge.
        c = scaled (c, 1.0 - 0.35 * smoothstep (14.5, head, p.radius));

        const auto along = p.dx * ux + p.dy * uy;
        const auto across = -p.dx * uy + p.dy * ux;

        if (std::abs (across) < 2.1 && std::abs (along) < 14.0)
        {
            // The lower wall of the slot catches the light.
            if (across > 1.3)
                return rgb (0x3a3a3d);
            return rgb (0x050505);
        }

        return c;
    });
}

//==============================================================================
// Buttons: 200 x 64, a rounded rectangle inset 3 pixels with corner radius 10, its shadow outside.
struct ButtonStyle
{
    Rgba face;
    Rgba topBands[4];        // from the top edge inward, one pixel each
    Rgba bottomEdge, bottomInner;
    double bottomBand;       // pixels
    double shadowAbove, shadowSides, shadowBelow, shadowFalloff;
};

juce::Image drawButton (const ButtonStyle& style)
{
    constexpr double inset = 3.0, radius = 10.0;

    return renderRgba (200, 64, [=] (double x, double y)
    {
        const auto e = roundedRect (x, y, inset, inset, 200 - inset, 64 - inset, radius);

        if (! inside (e.distance))
        {
            // Shadow: heavier below than at the sides, lightest above.
            const auto below = clamp01 (e.ny), above = clamp01 (-e.ny);
            const auto strength = style.shadowSides + (style.shadowBelow - style.shadowSides) * below
                                + (style.shadowAbove - style.shadowSides) * above;
            const auto fall = clamp01 (1.0 - style.shadowFalloff * e.distance) * clamp01 (3.6 - e.distance);
            return grey (0.0, strength * fall);
        }

        const auto depth = -e.distance;
        const auto up = smoothstep (0.25, 0.75, -e.ny);
        const auto down = smoothstep (0.25, 0.75, e.ny);

        Rgba top = style.face;
        if (depth < 4.0)
            top = style.topBands[(int) depth];

        Rgba bottom = style.face;
        if (depth < style.bottomBand)
            bottom = mix (style.bottomEdge, style.bottomInner, depth / style.bottomBand);

        Rgba side = depth < 1.0 ? mix (style.face, grey (0x12), 0.6) : style.face;

        auto c = mix (side, top, up);
        c = mix (c, bottom, down);
        return c;
    });
}

juce::Image drawButtonUp()
{
    ButtonStyle s;
    s.face = rgb (0x2d2d2f);
    s.topBands[0] = rgb (0x131315);
    s.topBands[1] = rgb (0x131315);
    s.topBands[2] = rgb (0x5f5f60);
    s.topBands[3] = rgb (0x6d6d6e);
    s.bottomEdge = rgb (0x0a0a0a);
    s.bottomInner = rgb (0x202020);
    s.bottomBand = 5.0;
    s.shadowAbove = 0.15;
    s.shadowSides = 0.43;
    s.shadowBelow = 0.80;
    s.shadowFalloff = 0.13;
    return drawButton (s);
}

juce::Image drawButtonDown()
{
    ButtonStyle s;
    s.face = rgb (0x272728);
    s.topBands[0] = rgb (0x0e0e0f);
    s.topBands[1] = rgb (0x4f4f4f);
    s.topBands[2] = rgb (0x8a8a8a);
    s.topBands[3] = mix (rgb (0x8a8a8a), rgb (0x272728), 0.7);
    s.bottomEdge = rgb (0x1a1a1b);
    s.bottomInner = rgb (0x272728);
    s.bottomBand = 3.0;
    s.shadowAbove = 0.06;
    s.shadowSides = 0.34;
    s.shadowBelow = 0.58;
    s.shadowFalloff = 0.28;
    return drawButton (s);
}

//==============================================================================
// lamp_off: 48 x 48. A dark lens of radius 10 in a warm metal bezel ring around radius 12, a
// narrow shadow outside, nothing beyond radius 17.
juce::Image drawLampOff()
{
    constexpr double centre = 24.0;

    return renderRgba (48, 48, [=] (double x, double y)
    {
        const auto p = polar (x, y, centre, centre);
        const auto lit = facingLight (p.dx, p.dy);

        if (p.radius < 9.6)
        {
            // Lens: a faint reflection toward the upper left.
            const auto glint = clamp01 (lit) * smoothstep (3.0, 8.5, p.radius);
            return scaled (rgb (0x2a2a2a), 0.9 + 0.35 * glint);
        }

        if (p.radius < 10.4)
            return rgb (0x121212);

        if (p.radius < 13.2)
        {
            // Bezel: a rounded ring, brightest across its middle, lit from the upper left.
            const auto across = (p.radius - 10.4) / 2.8;
            const auto profile = 0.72 + 0.28 * std::sin (pi * across);
            return scaled (rgb (0xa79e92), profile * (1.0 + 0.22 * lit));
        }

        if (p.radius < 17.0)
        {
            const auto t = 1.0 - (p.radius - 13.2) / 3.8;
            return grey (0.0, 0.6 * t * t);
        }

        return grey (0.0, 0.0);
    });
}

//==============================================================================
// lamp_glow: 48 x 48, pure white; the alpha falls from 246 at the centre through about 132 at
// radius 8 and 33 at radius 14 to nothing at radius 20. Used only as an alpha mask.
juce::Image drawLampGlow()
{
    constexpr double centre = 24.0, reach = 20.0, spread = 105.0;
    const auto floorValue = std::exp (-reach * reach / spread);

    return renderRgba (48, 48, [=] (double x, double y)
    {
        const auto p = polar (x, y, centre, centre);
        if (p.radius >= reach)
            return grey (255.0, 0.0);

        const auto g = (std::exp (-p.radius * p.radius / spread) - floorValue) / (1.0 - floorValue);
        return grey (255.0, (246.0 / 255.0) * g);
    });
}

//==============================================================================
// rack_knob: 320 x 320. A knurled knob from above, lit from the upper left: a mid-grey cap with
// a conical brushed sheen to radius 82, a dark serrated ring from 85 to 105, a lighter rim at
// 110..115, a dark outer ring to 127 and a soft shadow fading out at radius 160.
juce::Image drawRackKnob()
{
    constexpr double centre = 160.0, teeth = 60.0;

    return renderRgba (320, 320, [=] (double x, double y)
    {
        const auto p = polar (x, y, centre, centre);
        const auto lit = facingLight (p.dx, p.dy);

        if (p.radius >= 127.0)
        {
            if (p.radius >= 160.0)
                return grey (0.0, 0.0);
            const auto t = 1.0 - (p.radius - 127.0) / 33.0;
            return grey (0.0, (88.0 / 255.0) * t * t);
        }

        // The light's direction as an angle, for the conical sheen on the cap.
        const auto lightAngle = std::atan2 (-1.0, -1.0);
        const auto rel = p.angle - lightAngle;

        if (p.radius < 82.0)
        {
            const auto bins = 720.0;
            const auto brushed = periodicNoise ((p.angle + pi) / (2.0 * pi) * bins, 1.0, (int) bins, 21) * 3.0;
            const auto cone = 11.0 * std::cos (rel) + 9.0 * std::pow (std::abs (std::cos (rel)), 6.0) * (std::cos (rel) > 0 ? 1.0 : 0.35);
            auto level = 50.0 + cone + brushed;
            // A small bevel at the cap's edge, bright on the lit side.
            const auto bevel = smoothstep (78.5, 82.0, p.radius);
            level += bevel * 26.0 * lit;
            return grey (level);
        }

        if (p.radius < 85.0)
            return grey (12.0);

        if (p.radius < 105.0)
        {
            // Knurling: ridges around the ring whose flanks catch or turn from the light.
            const auto phase = teeth * p.angle;
            const auto ridge = 0.5 + 0.5 * std::cos (phase);
            const auto tx = -std::sin (p.angle), ty = std::cos (p.angle);
            const auto flank = -std::sin (phase) * facingLight (tx, ty);
            const auto fade = std::sin (pi * (p.radius - 85.0) / 20.0);
            return grey (20.0 + 12.0 * ridge * fade + 14.0 * flank * fade + 8.0 * lit);
        }

        if (p.radius < 110.0)
            return grey (20.0 + 5.0 * lit);

        if (p.radius < 115.0)
        {
            const auto across = (p.radius - 110.0) / 5.0;
            const auto profile = 0.75 + 0.25 * std::sin (pi * across);
            return grey (88.0 * profile * (1.0 + 0.35 * lit));
        }

        return grey (24.0 + 8.0 * lit - 6.0 * smoothstep (121.0, 127.0, p.radius));
    });
}

//==============================================================================
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "kaleidomorph-art");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    struct Entry
    {
        const char* name;
        std::function<juce::Image()> draw;
    };
    const Entry entries[] = {
        { "rack_plate.png", drawRackPlate },
        { "screw.png", drawScrew },
        { "button_up.png", drawButtonUp },
        { "button_down.png", drawButtonDown },
        { "lamp_off.png", drawLampOff },
        { "lamp_glow.png", drawLampGlow },
        { "rack_knob.png", drawRackKnob },
    };

    for (const auto& entry : entries)
    {
        const auto file = folder.getChildFile (entry.name);
        if (! writePng (entry.draw(), file))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    return 0;
}
