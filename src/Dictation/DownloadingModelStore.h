#pragma once

#include "Dictation/DictationPorts.h"
#include "Dictation/ModelDownload.h"

#include <QObject>
#include <QUrl>

class HttpTransport;

// The speech model in the models folder: downloaded as a zip archive in three parts from the
// download server, joined, checked against the SHA-256 fixed at build time, unpacked and moved
// into place with an empty ".complete" marker. Slow file work runs off the main thread; the rest
// on it. The store must outlive a running installModel.
class DownloadingModelStore final : public QObject, public ModelStore
{
    Q_OBJECT
public:
    static constexpr auto modelName = "parakeet-ultra-v1";
    static constexpr auto markerName = ".complete";
    static constexpr auto stagingPrefix = "download-";
    static constexpr int partCount = 3;

    // `downloadBase`, `archiveDigest` and `partSizes` default to the build settings
    // (ModelConfiguration); without a base, a digest or a size for each part every installation
    // fails with a message, before any request. No part is downloaded beyond its size.
    DownloadingModelStore(QString modelsFolder, HttpTransport &network, Clock &clock, QUrl downloadBase,
                          QString archiveDigest, QList<qint64> partSizes, DownloadPolicy policy = {},
                          QObject *parent = nullptr);
    DownloadingModelStore(QString modelsFolder, HttpTransport &network, Clock &clock, QObject *parent = nullptr);

    // <models>/parakeet-ultra-v1, the transcriber's folder.
    QString modelFolder() const;
    // <base>/models/parakeet-ultra-v1.zip.part<number>, number 1…3.
    QUrl partUrl(int number) const;

    bool isModelComplete() override;
    QCoro::Task<Result<void, QString>> installModel(std::function<void(double)> progress) override;
    void cancelInstall() override;
    void remove() override;

private:
    QCoro::Task<Result<void, QString>> install(QString staging, std::function<void(double)> progress,
                                               DownloadControl *control);
    void removeStaleStaging();

    QString m_models;
    HttpTransport &m_network;
    Clock &m_clock;
    QUrl m_base;
    QString m_digest;
    QList<qint64> m_partSizes;
    DownloadPolicy m_policy;
    QPointer<DownloadControl> m_running;
};
