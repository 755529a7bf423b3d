#include "MediaMonitor/PulseAudioSystem.h"

#include "Platform/PulseLibrary.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcAudio, "app.nuvek.audio")

namespace AudioSymbols {

std::optional<QString> symbolFor(const AudioDeviceFacts &d, bool isOutput)
{
    // Left out: what only passes sound on to other devices (combined, remapped and virtual sinks,
    // echo cancellers: class "filter") and the monitors of sinks. A null sink or source (class
    // "abstract") is a device of its own: one made for recording or routing, or the server's only
    // output where there is no sound card; sound goes there when it is the default, so it is listed
    // and can be chosen.
    if (d.isMonitor || d.deviceClass == QLatin1String("monitor") || d.deviceClass == QLatin1String("filter"))
        return std::nullopt;
    // PulseAudio files DisplayPort outputs under its HDMI port type too.
    if (d.activePortType == PA_DEVICE_PORT_TYPE_HDMI)
        return QStringLiteral("display");
    if (d.formFactor == QLatin1String("internal"))
        return QStringLiteral("laptopcomputer");
    if (d.bus == QLatin1String("bluetooth") || d.activePortType == PA_DEVICE_PORT_TYPE_BLUETOOTH) {
        if (d.name.contains(QLatin1String("AirPods Max")))
            return QStringLiteral("airpodsmax");
        if (d.name.contains(QLatin1String("AirPods Pro")))
            return QStringLiteral("airpodspro");
        if (d.name.contains(QLatin1String("AirPods")))
            return QStringLiteral("airpods");
        return QStringLiteral("headphones");
    }
    return isOutput ? QStringLiteral("hifispeaker") : QStringLiteral("mic");
}

}

namespace {
QString prop(pa_proplist *list, const char *key)
{
    const char *v = pa().proplist_gets(list, key);
    return v ? QString::fromUtf8(v) : QString();
}

template<typename Info>
AudioDeviceFacts factsOf(const Info *i)
{
    AudioDeviceFacts f;
    f.name = QString::fromUtf8(i->description ? i->description : i->name);
    f.bus = prop(i->proplist, PA_PROP_DEVICE_BUS);
    f.formFactor = prop(i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    f.deviceClass = prop(i->proplist, PA_PROP_DEVICE_CLASS);
    if (i->active_port)
        f.activePortType = int(i->active_port->type);
    return f;
}

QString appOf(pa_proplist *list)
{
    QString id = prop(list, PA_PROP_APPLICATION_ID);
    if (id.isEmpty())
        id = prop(list, PA_PROP_APPLICATION_PROCESS_BINARY);
    return id;
}
}

// The C callbacks of libpulse; each holds the system as its userdata.
struct PulseCallbacks
{
    static void state(pa_context *, void *self) { static_cast<PulseAudioSystem *>(self)->onState(); }
    static void event(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
    {
        static_cast<PulseAudioSystem *>(self)->reload();
    }
    static void server(pa_context *, const pa_server_info *i, void *userdata)
    {
        auto *s = static_cast<PulseAudioSystem *>(userdata);
        if (i) {
            s->m_next.defaultSink = QString::fromUtf8(i->default_sink_name ? i->default_sink_name : "");
            s->m_next.defaultSource = QString::fromUtf8(i->default_source_name ? i->default_source_name : "");
        }
        s->finishOne();
    }
    static void sink(pa_context *, const pa_sink_info *i, int eol, void *userdata)
    {
        auto *s = static_cast<PulseAudioSystem *>(userdata);
        if (eol) {
            s->finishOne();
            return;
        }
        PulseAudioSystem::Device d{i->index, QString::fromUtf8(i->name), factsOf(i), i->state == PA_SINK_RUNNING};
        s->m_next.sinks.append(d);
    }
    static void source(pa_context *, const pa_source_info *i, int eol, void *userdata)
    {
        auto *s = static_cast<PulseAudioSystem *>(userdata);
        if (eol) {
            s->finishOne();
            return;
        }
        PulseAudioSystem::Device d{i->index, QString::fromUtf8(i->name), factsOf(i), i->state == PA_SOURCE_RUNNING};
        d.facts.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
        s->m_next.sources.append(d);
    }
    static void sinkInput(pa_context *, const pa_sink_input_info *i, int eol, void *userdata)
    {
        auto *s = static_cast<PulseAudioSystem *>(userdata);
        if (eol) {
            s->finishOne();
            return;
        }
        s->m_next.sinkInputs.append({i->index, appOf(i->proplist), i->corked != 0});
    }
    static void sourceOutput(pa_context *, const pa_source_output_info *i, int eol, void *userdata)
    {
        auto *s = static_cast<PulseAudioSystem *>(userdata);
        if (eol) {
            s->finishOne();
            return;
        }
        s->m_next.sourceOutputs.append({i->index, appOf(i->proplist), i->corked != 0});
    }
};

PulseAudioSystem::PulseAudioSystem(const QString &server, QObject *parent)
    : AudioSystem(parent)
    , m_server(server)
{
    if (!pa().loaded()) {
        tellNoServer(pa().error);
        return;
    }
    m_loop = pa().glib_mainloop_new(nullptr);
    connectToServer(false);
}

PulseAudioSystem::~PulseAudioSystem()
{
    releaseContext();
    if (m_loop)
        pa().glib_mainloop_free(m_loop);
}

void PulseAudioSystem::releaseContext()
{
    if (!m_context)
        return;
    pa().context_set_state_callback(m_context, nullptr, nullptr);
    pa().context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa().context_disconnect(m_context);
    pa().context_unref(m_context);
    m_context = nullptr;
}

// The first connection fails where no server answers, which is the moment to say so: with
// PA_CONTEXT_NOFAIL libpulse would wait for the default server on the session bus in silence.
// The connection made after it waits that way.
void PulseAudioSystem::connectToServer(bool waitForServer)
{
    m_waitsForServer = waitForServer;
    pa_proplist *props = pa().proplist_new();
    pa().proplist_sets(props, PA_PROP_APPLICATION_NAME, "Nuvek");
    pa().proplist_sets(props, PA_PROP_APPLICATION_ID, "app.nuvek.Nuvek");
    m_context = pa().context_new_with_proplist(pa().glib_mainloop_get_api(m_loop), "Nuvek", props);
    pa().proplist_free(props);
    pa().context_set_state_callback(m_context, &PulseCallbacks::state, this);
    const QByteArray server = m_server.toUtf8();
    // A connection that fails at once fails the context inside context_connect(), whose state
    // callback has then said so and arranged the wait.
    if (pa().context_connect(m_context, m_server.isEmpty() ? nullptr : server.constData(),
                             waitForServer ? PA_CONTEXT_NOFAIL : PA_CONTEXT_NOFLAGS, nullptr)
        < 0)
        tellNoServer(QString::fromUtf8(pa().strerror(pa().context_errno(m_context))));
}

void PulseAudioSystem::tellNoServer(const QString &reason)
{
    if (!std::exchange(m_toldNoServer, true))
        qCWarning(lcAudio, "no sound server: %s", qUtf8Printable(reason));
}

void PulseAudioSystem::onState()
{
    switch (pa().context_get_state(m_context)) {
    case PA_CONTEXT_READY:
        m_wasReady = true;
        pa().context_set_subscribe_callback(m_context, &PulseCallbacks::event, this);
        pa().operation_unref(pa().context_subscribe(
            m_context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                   | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT
                                   | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        reload();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (m_wasReady) {
            // Once connected, a failure means the context is unusable: keep the last snapshot
            // until the application restarts.
            qCWarning(lcAudio) << "sound server connection ended:" << pa().strerror(pa().context_errno(m_context));
            break;
        }
        tellNoServer(QString::fromUtf8(pa().strerror(pa().context_errno(m_context))));
        if (!m_waitsForServer) {
            // A failed context cannot connect again; it is replaced on the next turn, outside
            // libpulse's callback.
            m_waitsForServer = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    releaseContext();
                    connectToServer(true);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void PulseAudioSystem::reload()
{
    if (m_pending > 0) {
        // A reload is under way; one more after it sees every change since.
        m_reloadAgain = true;
        return;
    }
    m_next = Snapshot{};
    m_pending = 5;
    pa().operation_unref(pa().context_get_server_info(m_context, &PulseCallbacks::server, this));
    pa().operation_unref(pa().context_get_sink_info_list(m_context, &PulseCallbacks::sink, this));
    pa().operation_unref(pa().context_get_source_info_list(m_context, &PulseCallbacks::source, this));
    pa().operation_unref(pa().context_get_sink_input_info_list(m_context, &PulseCallbacks::sinkInput, this));
    pa().operation_unref(pa().context_get_source_output_info_list(m_context, &PulseCallbacks::sourceOutput, this));
}

void PulseAudioSystem::finishOne()
{
    if (--m_pending > 0)
        return;
    const QString oldDefault = m_snapshot.defaultSink;
    m_snapshot = std::move(m_next);
    m_next = Snapshot{};
    m_loaded = true;
    if (m_reloadAgain) {
        m_reloadAgain = false;
        reload();
    }
    Q_EMIT devicesChanged();
    if (m_snapshot.defaultSink != oldDefault)
        Q_EMIT defaultOutputChanged();
}

AudioRoute PulseAudioSystem::currentRoute() const
{
    AudioRoute route;
    auto list = [](const QList<Device> &devices, bool output) {
        QList<AudioDevice> out;
        for (const Device &d : devices) {
            if (auto symbol = AudioSymbols::symbolFor(d.facts, output))
                out.append({d.facts.name, *symbol, d.paName});
        }
        // Rows that would read the same are told apart by the server's names.
        QList<AudioDevice> named = out;
        for (AudioDevice &device : named) {
            const auto same = [&](const AudioDevice &other) { return other.name == device.name; };
            if (std::count_if(out.cbegin(), out.cend(), same) > 1)
                device.name += QStringLiteral(" (%1)").arg(device.id);
        }
        return named;
    };
    auto idOf = [](const QList<Device> &devices, const QString &paName) -> std::optional<QString> {
        for (const Device &d : devices) {
            if (d.paName == paName)
                return d.paName;
        }
        return std::nullopt;
    };
    route.outputs = list(m_snapshot.sinks, true);
    route.inputs = list(m_snapshot.sources, false);
    route.output = idOf(m_snapshot.sinks, m_snapshot.defaultSink);
    route.input = idOf(m_snapshot.sources, m_snapshot.defaultSource);
    for (const Device &d : m_snapshot.sources) {
        if (d.paName == m_snapshot.defaultSource)
            route.isMicInUse = d.running;
    }
    return route;
}

QStringList PulseAudioSystem::outputApplications() const
{
    QStringList apps;
    for (const Stream &s : m_snapshot.sinkInputs) {
        if (!s.corked && !s.app.isEmpty())
            apps.append(s.app);
    }
    return apps;
}

void PulseAudioSystem::moveStreams(pa_context *context, const QList<Stream> &streams, const QString &target, bool sinks)
{
    const QByteArray name = target.toUtf8();
    for (const Stream &s : streams) {
        pa_operation *op = sinks ? pa().context_move_sink_input_by_name(context, s.index, name.constData(), nullptr, nullptr)
                                 : pa().context_move_source_output_by_name(context, s.index, name.constData(), nullptr, nullptr);
        if (op)
            pa().operation_unref(op);
    }
}

void PulseAudioSystem::setDefaultOutput(const QString &id)
{
    if (!m_loaded || pa().context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    for (const Device &d : m_snapshot.sinks) {
        if (d.paName == id && AudioSymbols::symbolFor(d.facts, true)) {
            pa().operation_unref(pa().context_set_default_sink(m_context, d.paName.toUtf8().constData(), nullptr, nullptr));
            moveStreams(m_context, m_snapshot.sinkInputs, d.paName, true);
            return;
        }
    }
}

void PulseAudioSystem::setDefaultInput(const QString &id)
{
    if (!m_loaded || pa().context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    for (const Device &d : m_snapshot.sources) {
        if (d.paName == id && AudioSymbols::symbolFor(d.facts, false)) {
            pa().operation_unref(pa().context_set_default_source(m_context, d.paName.toUtf8().constData(), nullptr, nullptr));
            moveStreams(m_context, m_snapshot.sourceOutputs, d.paName, false);
            return;
        }
    }
}

QSet<QString> PulseAudioSystem::bluetoothDeviceNames() const
{
    QSet<QString> names;
    for (const QList<Device> *list : {&m_snapshot.sinks, &m_snapshot.sources}) {
        for (const Device &d : *list) {
            if (d.facts.bus == QLatin1String("bluetooth") && AudioSymbols::symbolFor(d.facts, true))
                names.insert(d.facts.name);
        }
    }
    return names;
}
