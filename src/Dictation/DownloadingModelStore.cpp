#include "Dictation/DownloadingModelStore.h"

#include "Dictation/ModelArchive.h"
#include "Dictation/ModelConfiguration.h"
#include "Dictation/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

DownloadingModelStore::DownloadingModelStore(QString modelsFolder, HttpTransport &network, Clock &clock,
                                             QUrl downloadBase, QString archiveDigest, QList<qint64> partSizes,
                                             DownloadPolicy policy, QObject *parent)
    : QObject(parent)
    , m_models(std::move(modelsFolder))
    , m_network(network)
    , m_clock(clock)
    , m_base(std::move(downloadBase))
    , m_digest(archiveDigest.toLower())
    , m_partSizes(std::move(partSizes))
    , m_policy(policy)
{
}

DownloadingModelStore::DownloadingModelStore(QString modelsFolder, HttpTransport &network, Clock &clock,
                                             QObject *parent)
    : DownloadingModelStore(std::move(modelsFolder), network, clock, ModelConfiguration::downloadBase(),
                            ModelConfiguration::archiveDigest(), ModelConfiguration::partSizes(), DownloadPolicy{}, parent)
{
}

QString DownloadingModelStore::modelFolder() const
{
    return QDir(m_models).filePath(QLatin1String(modelName));
}

QUrl DownloadingModelStore::partUrl(int number) const
{
    QUrl url = m_base;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/models/%1.zip.part%2").arg(QLatin1String(modelName)).arg(number));
    return url;
}

bool DownloadingModelStore::isModelComplete()
{
    const QFileInfo marker(QDir(modelFolder()).filePath(QLatin1String(markerName)));
    return marker.exists() || marker.isSymLink();
}

void DownloadingModelStore::removeStaleStaging()
{
    // Folders of installations that ended with the process; ours never outlive their install.
    const QDir models(m_models);
    const auto stale = models.entryList({QLatin1String(stagingPrefix) + QLatin1Char('*')},
                                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : stale)
        QDir(models.filePath(name)).removeRecursively();
}

QCoro::Task<Result<void, QString>> DownloadingModelStore::installModel(std::function<void(double)> progress)
{
    if (!m_base.isValid() || m_base.isEmpty() || m_base.host().isEmpty())
        co_return Failure{QStringLiteral("This build has no download server for the speech model.")};
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(m_digest).hasMatch())
        co_return Failure{QStringLiteral("This build has no checksum for the speech model.")};
    if (m_partSizes.size() != partCount
        || std::any_of(m_partSizes.begin(), m_partSizes.end(), [](qint64 size) { return size <= 0; }))
        co_return Failure{QStringLiteral("This build has no sizes for the parts of the speech model.")};
    if (m_running)
        co_return Failure{QStringLiteral("The speech model is already being downloaded.")};

    removeStaleStaging();
    const QString staging
        = QDir(m_models).filePath(QLatin1String(stagingPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkpath(staging))
        co_return Failure{QStringLiteral("Cannot create the folder %1.").arg(staging)};

    // The control may be the sender whose signal resumed us (a cancel ends a pause or a request
    // at once): it goes later, never inside its own emission.
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    std::unique_ptr<DownloadControl, DeleteLater> control(new DownloadControl);
    m_running = control.get();
    auto result = co_await install(staging, std::move(progress), control.get());
    m_running = nullptr;
    QDir(staging).removeRecursively();
    co_return result;
}

QCoro::Task<Result<void, QString>> DownloadingModelStore::install(QString staging, std::function<void(double)> progress,
                                                                  DownloadControl *control)
{
    const QString archive = QDir(staging).filePath(QStringLiteral("model.zip"));
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly))
            co_return Failure{QStringLiteral("Cannot create %1: %2").arg(archive, file.errorString())};
    }

    for (int i = 0; i < partCount; ++i) {
        const QString part = QDir(staging).filePath(QStringLiteral("part%1").arg(i));
        std::function<void(double)> partProgress = [progress, i](double fraction) {
            if (progress)
                progress((i + fraction) / partCount);
        };
        const QUrl url = partUrl(i + 1);
        auto fetched
            = co_await downloadFile(m_network, m_clock, url, part, m_partSizes[i], partProgress, control, m_policy);
        if (!fetched)
            co_return Failure{fetched.error()};
        auto join = [part, archive] {
            auto result = ModelArchive::append(part, archive);
            QFile::remove(part); // one part at most lies next to the growing archive
            return result;
        };
        auto appended = co_await offThread(std::move(join));
        if (!appended)
            co_return appended;
        if (control->cancelled())
            co_return Failure{QStringLiteral("The download was cancelled.")};
    }

    auto hash = [archive] { return ModelArchive::sha256(archive); };
    auto digest = co_await offThread(std::move(hash));
    if (!digest)
        co_return Failure{digest.error()};
    if (digest.value() != m_digest)
        co_return Failure{QStringLiteral("The downloaded speech model is damaged (its checksum does not match).")};
    if (control->cancelled())
        co_return Failure{QStringLiteral("The download was cancelled.")};

    const QString unpackedFolder = QDir(staging).filePath(QStringLiteral("unpacked"));
    auto unpack = [archive, unpackedFolder] { return ModelArchive::extractZip(archive, unpackedFolder); };
    auto unpacked = co_await offThread(std::move(unpack));
    if (!unpacked)
        co_return unpacked;
    // The last point at which a cancellation keeps the installed model.
    if (control->cancelled())
        co_return Failure{QStringLiteral("The download was cancelled.")};

    QDir(modelFolder()).removeRecursively();
    const QString unpackedModel = QDir(unpackedFolder).filePath(QLatin1String(modelName));
    if (!QFileInfo(unpackedModel).isDir())
        co_return Failure{QStringLiteral("The speech model archive holds no folder \"%1\".").arg(QLatin1String(modelName))};
    if (!QDir().rename(unpackedModel, modelFolder()))
        co_return Failure{QStringLiteral("Cannot move the speech model to %1.").arg(modelFolder())};
    QFile marker(QDir(modelFolder()).filePath(QLatin1String(markerName)));
    (void)marker.open(QIODevice::WriteOnly); // without it the model counts as incomplete
    co_return {};
}

void DownloadingModelStore::cancelInstall()
{
    if (m_running)
        m_running->cancel();
}

void DownloadingModelStore::remove()
{
    QDir(modelFolder()).removeRecursively();
}
