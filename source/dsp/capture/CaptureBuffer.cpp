/*
 * Allocates both channels at one length, cut to whole samples, and restarts writing.
 */
#include "CaptureBuffer.h"

namespace kal
{
void CaptureBuffer::prepare (double sampleRate)
{
    size = static_cast<int32_t> (kSeconds * sampleRate);
    left.assign (math::at (size), 0.0f);
    right.assign (math::at (size), 0.0f);
    writeIndex = 0;
}
} // namespace kal
