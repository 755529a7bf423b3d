#include "MeetControl/PulseMicrophoneWatch.h"

#include "Platform/BrowserProcesses.h"
#include "Platform/PulseLibrary.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

Q_LOGGING_CATEGORY(lcMicrophones, "app.nuvek.calls")

// The callbacks run on the mainloop's thread; results cross to the main thread by a queued call.
struct PulseWatchCallbacks
{
    static void list(pa_context *c, PulseMicrophoneWatch *w)
    {
        if (w->m_listing) {
            w->m_listAgain = true;
            return;
        }
        w->m_listing = true;
        w->m_collecting.clear();
        if (pa_operation *op = pa().context_get_source_output_info_list(c, &PulseWatchCallbacks::entry, w))
            pa().operation_unref(op);
        else
            w->m_listing = false;
    }

    static void entry(pa_context *c, const pa_source_output_info *info, int eol, void *data)
    {
        auto *w = static_cast<PulseMicrophoneWatch *>(data);
        if (eol) {
            w->m_listing = false;
            const QSet<quint32> found = w->m_collecting;
            QPointer<PulseMicrophoneWatch> target(w);
            QMetaObject::invokeMethod(w, [target, found] { if (target) target->publish(found); }, Qt::QueuedConnection);
            if (std::exchange(w->m_listAgain, false))
                list(c, w);
            return;
        }
        if (!info || info->corked)
            return;
        const char *binary = pa().proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        const char *name = pa().proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
        if (PulseMicrophoneWatch::isBrowser(QString::fromUtf8(binary ? binary : ""), QString::fromUtf8(name ? name : "")))
            w->m_collecting.insert(info->index);
    }

    static void event(pa_context *c, pa_subscription_event_type_t type, uint32_t, void *data)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT)
            list(c, static_cast<PulseMicrophoneWatch *>(data));
    }

    // A connection that fails at once fails the context inside pa().context_connect(), which then
    // reports the failure too: both say so here, and the line is written once.
    static void noServer(PulseMicrophoneWatch *w)
    {
        if (!w->m_toldNoServer.exchange(true))
            qCInfo(lcMicrophones) << "no sound server: browsers using the microphone are not seen";
    }

    static void state(pa_context *c, void *data)
    {
        auto *w = static_cast<PulseMicrophoneWatch *>(data);
        switch (pa().context_get_state(c)) {
        case PA_CONTEXT_READY:
            pa().context_set_subscribe_callback(c, &PulseWatchCallbacks::event, w);
            if (pa_operation *op = pa().context_subscribe(c, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
                pa().operation_unref(op);
            list(c, w);
            break;
        case PA_CONTEXT_FAILED:
            noServer(w);
            {
                QPointer<PulseMicrophoneWatch> target(w);
                QMetaObject::invokeMethod(w, [target] { if (target) target->publish({}); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
};

PulseMicrophoneWatch::PulseMicrophoneWatch(QString server, QObject *parent)
    : MicrophoneWatch(parent)
    , m_server(std::move(server))
{
}

PulseMicrophoneWatch::~PulseMicrophoneWatch()
{
    if (m_loop) {
        pa().threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa().context_disconnect(m_context);
            pa().context_unref(m_context);
        }
        pa().threaded_mainloop_free(m_loop);
    }
}

bool PulseMicrophoneWatch::start()
{
    if (m_loop)
        return true;
    if (!pa().loaded()) {
        PulseWatchCallbacks::noServer(this);
        return false;
    }
    m_loop = pa().threaded_mainloop_new();
    if (!m_loop)
        return false;
    pa_proplist *props = pa().proplist_new();
    pa().proplist_sets(props, PA_PROP_APPLICATION_NAME, "Nuvek");
    m_context = pa().context_new_with_proplist(pa().threaded_mainloop_get_api(m_loop), "Nuvek", props);
    pa().proplist_free(props);
    if (!m_context)
        return false;
    pa().context_set_state_callback(m_context, &PulseWatchCallbacks::state, this);
    const QByteArray server = m_server.toUtf8();
    if (pa().context_connect(m_context, m_server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        PulseWatchCallbacks::noServer(this);
        return false;
    }
    return pa().threaded_mainloop_start(m_loop) == 0;
}

bool PulseMicrophoneWatch::isBrowser(const QString &processBinary, const QString &applicationName)
{
    if (!processBinary.isEmpty())
        return BrowserProcesses::kindOfExecutable(processBinary).has_value();
    for (BrowserKind kind : BrowserKinds::all()) {
        if (applicationName == BrowserKinds::displayName(kind))
            return true;
    }
    return false;
}

void PulseMicrophoneWatch::publish(const QSet<quint32> &streams)
{
    if (streams == m_streams)
        return;
    m_streams = streams;
    Q_EMIT changed();
}
