/*
 * Holds a constant table of ready-made programs and hands out its entries by number. An entry's
 * place in the table is its program number, so reordering entries renumbers the programs. Each
 * pattern is written as twelve text rows in lane order, and rowToWord turns such a row into the
 * bit word form of a pattern. All the data is constant and lives as long as the binary, so nothing
 * here allocates or needs freeing.
 */
#include "FactoryPrograms.h"

#include <iterator>

namespace kal
{
namespace
{
// Sixteen dots, a row with no step lit: rowToWord makes 0 of it.
constexpr const char* off = "................";

// clang-format off
constexpr FactoryProgram kPresets[] = {
    { "Init (clean)",
      { off, off, off, off, off, off, off, off, off, off, off, off },
      16, 1, 0.0f, 0.0f,
      kDefA,
      kDefB },
    { "Stutter Vox",
      { "............xxxx", off, off, off, off, off, "............xxxx", off, off, "......x.......x.", off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.66f, 0.60f, 0.50f, 0.30f, 0.50f, 0.80f },
      { 0.30f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.30f, 0.40f, 0.60f, 0.10f, 0.45f, 0.00f } },
    { "Tape Breakdown",
      { off, off, off, "..............xx", off, off, ".......xxxxxxxxx", off, off, off, "...............x", off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.60f, 0.75f, 0.45f, 0.25f, 0.60f, 0.50f, 0.40f, 0.60f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.35f, 0.40f, 0.60f, 0.20f, 0.55f, 0.00f } },
    { "Half-Time Glitch",
      { "...x.......x...x", "......x.......x.", "....x.......x...", off, off, off, off, off, off, off, off, off },
      16, 1, 15.0f, 0.0f,
      { 0.40f, 0.00f, 0.30f, 0.40f, 0.75f, 0.45f, 0.30f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.60f, 0.00f, 0.00f, 0.40f, 0.40f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Robot Chop",
      { off, off, off, off, off, off, off, off, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxx", off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.60f, 0.55f, 0.35f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.40f, 0.40f, 0.80f, 0.10f, 0.45f, 0.00f } },
    { "Lo-Fi Bounce",
      { off, off, off, off, off, off, off, "xxxxxxxxxxxxxxxx", off, "..x...x...x...x.", off, "xxxxxxxxxxxxxxxx" },
      16, 1, 20.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.65f, 0.50f, 0.50f, 0.50f, 0.70f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.40f, 0.50f, 0.60f, 0.30f, 0.45f, 0.00f } },
    { "Granular Haze",
      { off, off, off, off, off, "....xxxx....xxxx", "xxxxxxxxxxxxxxxx", off, off, off, "...x...x...x...x", off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.55f, 0.35f, 0.60f, 0.50f, 0.40f, 0.60f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.60f, 0.30f, 0.40f, 0.60f, 0.20f, 0.55f, 0.00f } },
    { "Pitch Riser",
      { "............xxxx", off, off, off, "........xxxxxxxx", off, "........xxxxxxxx", off, off, off, off, off },
      16, 1, 0.0f, 0.0f,
      { 0.80f, 0.00f, 0.50f, 0.40f, 1.00f, 0.45f, 0.70f, 0.60f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 1.00f, 0.40f, 0.30f, 0.40f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Drum Mangler",
      { "...x..x....x.xxx", ".......x.......x", "..x.....x.....x.", off, off, off, off, "x...x...x...x...", off, off, off, off },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.30f, 0.70f, 0.50f, 0.40f, 0.50f, 0.80f },
      { 0.20f, 0.30f, 1.00f, 0.00f, 0.00f, 0.40f, 0.40f, 0.60f, 0.60f, 0.20f, 0.45f, 0.00f } },
    { "Vocal Throws",
      { off, off, off, off, off, off, "...x...x...x...x", off, off, off, "...x...x...x...x", "...x...x...x...x" },
      16, 1, 0.0f, 0.0f,
      { 0.60f, 0.00f, 0.50f, 0.40f, 0.75f, 0.45f, 0.70f, 0.60f, 0.50f, 0.40f, 0.40f, 1.00f },
      { 0.20f, 0.30f, 0.50f, 0.00f, 0.00f, 0.40f, 0.20f, 0.40f, 0.60f, 0.20f, 0.60f, 1.00f } },
    { "Chaos Engine",
      { "......x.......xx", off, off, off, off, off, "xxxx........xxxx", off, off, "x.x.x.x.x.x.x.x.", off, off },
      16, 1, 20.0f, 60.0f,
      kDefA,
      kDefB },
};
// clang-format on

constexpr int kNumPrograms = (int) std::size (kPresets);
} // namespace

// The count comes from the size of the table, so a program added there is counted without a second
// number to update.
int numFactoryPrograms()
{
    return kNumPrograms;
}

// The result points into the constant table: the caller must not delete it and may keep it. With
// the eleven entries here, 0 to 10 give a program, while -1 and 11 give nullptr.
const FactoryProgram* factoryProgram (int index)
{
    // The range test comes first, so an element's address is formed only for an index inside the
    // table.
    return index >= 0 && index < kNumPrograms ? &kPresets[index] : nullptr;
}

// The leftmost character becomes the lowest bit, so the word reads mirrored to the text:
// "x...x...x...x..." sets bits 0, 4, 8 and 12 and gives 0x1111, and "............xxxx" gives
// 0xF000. Any character other than 'x' leaves its bit clear. The row must not be null.
uint32_t rowToWord (const char* row)
{
    uint32_t word = 0;
    // The length limit is tested before the character is read, and the terminator ends a shorter
    // row early, so nothing past the end of the text is touched.
    for (int s = 0; s < 16 && row[s] != '\0'; ++s)
        if (row[s] == 'x')
            word |= 1u << s;
    return word;
}
} // namespace kal
