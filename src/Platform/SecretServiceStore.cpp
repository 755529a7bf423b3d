#include "Platform/SecretServiceStore.h"

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>
#include <utility>

namespace {

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    case QKeychain::CouldNotDeleteEntry:
        return SecretStore::Status::couldNotDelete;
    case QKeychain::AccessDeniedByUser:
        return SecretStore::Status::accessDeniedByUser;
    case QKeychain::AccessDenied:
        return SecretStore::Status::accessDenied;
    case QKeychain::NoBackendAvailable:
        return SecretStore::Status::noBackend;
    case QKeychain::NotImplemented:
        return SecretStore::Status::notImplemented;
    case QKeychain::OtherError:
        break;
    }
    return SecretStore::Status::otherError;
}

// Jobs are owned here rather than deleted by QtKeychain, so the job is still alive when the
// coroutine resumes and reads its result.
template<typename JobT>
std::unique_ptr<JobT, void (*)(JobT *)> makeJob(const QString &service, const QString &account)
{
    std::unique_ptr<JobT, void (*)(JobT *)> job(new JobT(service), [](JobT *j) { j->deleteLater(); });
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Resumes the awaiting coroutine when the job finishes. Connected before the job starts,
// because QtKeychain may finish a job inside start() (for example when no backend exists).
class JobFinished
{
public:
    explicit JobFinished(QKeychain::Job *job)
        : m_state(std::make_shared<State>())
    {
        std::weak_ptr<State> weak = m_state;
        m_state->connection = QObject::connect(job, &QKeychain::Job::finished, job, [weak] {
            auto state = weak.lock();
            if (!state)
                return;
            state->done = true;
            if (auto h = std::exchange(state->waiter, {}))
                h.resume();
        });
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_state->waiter = h; }
    void await_resume() const noexcept {}

private:
    struct State
    {
        bool done = false;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        ~State() { QObject::disconnect(connection); }
    };
    std::shared_ptr<State> m_state;
};

QCoro::Task<> run(QKeychain::Job *job)
{
    JobFinished finished(job);
    // QtKeychain queues jobs and runs them one at a time in start order.
    job->start();
    co_await finished;
}

}

QCoro::Task<SecretStore::ReadResult> SecretServiceStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    const Status status = statusOf(job->error());
    if (status != Status::ok)
        co_return ReadResult{status, std::nullopt};
    co_return ReadResult{Status::ok, job->binaryData()};
}

QCoro::Task<SecretStore::Status> SecretServiceStore::write(QString service, QString account, QByteArray secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(secret);
    co_await run(job.get());
    co_return statusOf(job->error());
}

QCoro::Task<SecretStore::Status> SecretServiceStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    const Status status = statusOf(job->error());
    co_return status == Status::notFound ? Status::ok : status;
}
