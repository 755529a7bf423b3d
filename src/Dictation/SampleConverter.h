#pragma once

#include <QAudioFormat>

#include <memory>
#include <vector>

struct soxr;

// Turns captured audio of any format Qt delivers into 16 kHz mono floats, buffer by buffer:
// channels are averaged, then libsoxr resamples, keeping its filter state from one buffer to the
// next. Bytes of an incomplete frame wait for the next buffer. One converter per capture.
class SampleConverter
{
public:
    static constexpr double outputRate = 16000;

    // Null `error` on success; the converter is unusable otherwise.
    explicit SampleConverter(const QAudioFormat &input);
    ~SampleConverter();
    SampleConverter(const SampleConverter &) = delete;
    SampleConverter &operator=(const SampleConverter &) = delete;

    bool isValid() const { return m_soxr != nullptr; }
    // The converted samples of `bytes` (may be empty while the resampler fills its filter).
    std::vector<float> convert(const char *data, qint64 bytes);
    // What the resampler still holds at the end of the capture.
    std::vector<float> finish();

    // The loudest absolute sample, 0 for none.
    static float peak(const std::vector<float> &samples);

private:
    std::vector<float> resample(const float *mono, size_t frames);

    QAudioFormat m_format;
    soxr *m_soxr = nullptr;
    QByteArray m_partialFrame;
};
