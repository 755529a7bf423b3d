#pragma once

// Speech for the recorder and recogniser tests: espeak-ng speaks a sentence into a WAV file, and
// the recogniser gets a model folder whose files are links to Debian's pocketsphinx-en-us.
#include "Dictation/SampleConverter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <vector>

namespace SpeechFixtures {

inline const QString debianModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()
        && QFile::exists(debianModel + QStringLiteral("/en-us/mdef"));
}

// Writes `text` spoken by espeak-ng to `wav`; true on success.
inline bool speak(const QString &text, const QString &wav)
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-s"), QStringLiteral("140"), QStringLiteral("-w"), wav, text});
    return espeak.waitForFinished(30000) && espeak.exitCode() == 0 && QFile(wav).size() > 44;
}

// The samples of a 16-bit PCM WAV file as 16 kHz mono floats.
inline std::vector<float> readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    QAudioFormat format;
    qsizetype pos = 12;
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
        const char *body = wav.constData() + pos + 8;
        if (id == "fmt ") {
            format.setChannelCount(qFromLittleEndian<quint16>(body + 2));
            format.setSampleRate(int(qFromLittleEndian<quint32>(body + 4)));
            format.setSampleFormat(QAudioFormat::Int16);
        } else if (id == "data") {
            const qint64 length = std::min<qint64>(size, wav.size() - pos - 8);
            SampleConverter converter(format);
            std::vector<float> samples = converter.convert(body, length);
            const std::vector<float> rest = converter.finish();
            samples.insert(samples.end(), rest.begin(), rest.end());
            return samples;
        }
        pos += 8 + size + (size & 1);
    }
    return {};
}

// Makes <models>/parakeet-ultra-v1 with the recogniser folder linked to Debian's model and an
// empty vocabulary folder; answers the model folder.
inline QString linkModel(const QString &models)
{
    const QDir model(QDir(models).filePath(QStringLiteral("parakeet-ultra-v1")));
    QDir().mkpath(model.filePath(QStringLiteral("parakeet-ultra")));
    QDir().mkpath(model.filePath(QStringLiteral("parakeet-ctc-110m-coreml")));
    for (const char *name : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
        QFile::link(QDir(debianModel).filePath(QLatin1String(name)),
                    model.filePath(QStringLiteral("parakeet-ultra/") + QLatin1String(name)));
    return model.path();
}

}
