#pragma once

#include "DesignSystem/SpringAnimator.h"

// A frame ticker for tests: time stands still until the test advances it, frame by frame at
// 60 Hz. It records whether frames would be running, so a test can prove that nothing ticks
// once everything has settled.
class ManualFrameTicker final : public FrameTicker
{
public:
    double now() const override { return m_now; }

    // Advances time by `seconds` in frames of 1/60 s, delivering each frame while any animator
    // is attached. Returns the number of frames delivered.
    int advance(double seconds)
    {
        int frames = 0;
        const double end = m_now + seconds;
        while (m_now + 1e-9 < end) {
            m_now = std::min(end, m_now + 1.0 / 60.0);
            if (m_framesRunning) {
                frame();
                ++frames;
            }
        }
        return frames;
    }

    bool framesRunning() const { return m_framesRunning; }

protected:
    void startFrames() override { m_framesRunning = true; }
    void stopFrames() override { m_framesRunning = false; }

private:
    double m_now = 0;
    bool m_framesRunning = false;
};
