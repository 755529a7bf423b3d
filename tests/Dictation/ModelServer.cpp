#include "ModelServer.h"

namespace {
const QByteArray etag = "\"model-v1\"";
}

ModelServer::ModelServer(QObject *parent)
    : QObject(parent)
{
    m_http.handler = [this](const LoopbackHttpServer::Request &request) { return answer(request); };
}

QUrl ModelServer::baseURL() const
{
    return m_http.url();
}

int ModelServer::count(const QString &path) const
{
    return int(std::count_if(log.begin(), log.end(), [&](const Request &r) { return r.path == path; }));
}

LoopbackHttpServer::Response ModelServer::answer(const LoopbackHttpServer::Request &received)
{
    const Request request{received.url().path(), received.headers.value("range"), received.headers.value("if-range")};
    log.append(request);
    if (m_held.contains(request.path))
        return LoopbackHttpServer::Response::wait();

    LoopbackHttpServer::Response response;
    const int forced = m_statuses.value(request.path, 0);
    if (forced || !m_files.contains(request.path)) {
        response.status = forced ? forced : 404;
        response.body = "not here.";
        return response;
    }
    const QByteArray body = m_files.value(request.path);
    qint64 from = 0;
    if (request.range.startsWith("bytes=") && !m_ignoreRanges && (request.ifRange.isEmpty() || request.ifRange == etag))
        from = request.range.mid(6, request.range.indexOf('-') - 6).toLongLong();
    response.body = body.mid(from);
    if (from > 0) {
        response.status = 206;
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(body.size() - 1)
                                                      + '/' + QByteArray::number(body.size())});
    }
    response.headers.append({"ETag", etag});
    if (const auto oversized = m_oversized.find(request.path); oversized != m_oversized.end()) {
        response.body += QByteArray(oversized->first, 'x');
        response.sendLength = oversized->second;
    }
    auto drop = m_drops.find(request.path);
    if (drop != m_drops.end() && drop->second > 0) {
        --drop->second;
        response.cutAfter = drop->first; // the connection breaks with the body unfinished
    }
    return response;
}
