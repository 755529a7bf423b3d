#include "Dictation/SampleConverter.h"

#include <soxr.h>

#include <cmath>

SampleConverter::SampleConverter(const QAudioFormat &input)
    : m_format(input)
{
    if (!input.isValid() || input.sampleRate() <= 0 || input.channelCount() <= 0)
        return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    m_soxr = soxr_create(input.sampleRate(), outputRate, 1, &error, &io, &quality, nullptr);
    if (error) {
        soxr_delete(m_soxr);
        m_soxr = nullptr;
    }
}

SampleConverter::~SampleConverter()
{
    soxr_delete(m_soxr);
}

std::vector<float> SampleConverter::convert(const char *data, qint64 bytes)
{
    if (!m_soxr || bytes <= 0)
        return {};
    const int frameBytes = m_format.bytesPerFrame();
    const int sampleBytes = m_format.bytesPerSample();
    const int channels = m_format.channelCount();
    QByteArray joined;
    if (!m_partialFrame.isEmpty()) {
        joined = m_partialFrame + QByteArray::fromRawData(data, bytes);
        m_partialFrame.clear();
        data = joined.constData();
        bytes = joined.size();
    }
    const qint64 frames = bytes / frameBytes;
    if (const qint64 rest = bytes - frames * frameBytes)
        m_partialFrame = QByteArray(data + frames * frameBytes, rest);

    std::vector<float> mono(size_t(frames), 0.0f);
    for (qint64 f = 0; f < frames; ++f) {
        const char *frame = data + f * frameBytes;
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += m_format.normalizedSampleValue(frame + c * sampleBytes);
        mono[size_t(f)] = sum / float(channels);
    }
    return resample(mono.data(), mono.size());
}

std::vector<float> SampleConverter::finish()
{
    if (!m_soxr)
        return {};
    return resample(nullptr, 0); // no input: flush what the filter holds
}

std::vector<float> SampleConverter::resample(const float *mono, size_t frames)
{
    std::vector<float> out;
    // Room for the buffer's share of output plus the filter's delay; soxr is asked again until
    // it has nothing more to give for this input.
    const size_t chunk = size_t(double(frames) * outputRate / m_format.sampleRate()) + 1024;
    size_t consumed = 0;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + chunk);
        size_t done = 0;
        size_t produced = 0;
        soxr_error_t error = soxr_process(m_soxr, mono ? mono + consumed : nullptr, frames - consumed, &done,
                                          out.data() + start, chunk, &produced);
        out.resize(start + produced);
        consumed += done;
        if (error || (produced < chunk && consumed >= frames))
            break;
    }
    return out;
}

float SampleConverter::peak(const std::vector<float> &samples)
{
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}
