#include "Platform/DefaultApplication.h"

#include "Platform/LibraryFunctions.h"

#include <QFile>
#include <QLoggingCategory>

#include <gio/gio.h> // types only: the program does not link libgio

Q_LOGGING_CATEGORY(lcDefaultApplication, "app.nuvek.browser")

namespace {

struct Gio
{
    decltype(&::g_app_info_get_default_for_uri_scheme) defaultForScheme = nullptr;
    decltype(&::g_app_info_get_id) id = nullptr;
    decltype(&::g_app_info_get_executable) executable = nullptr;
    decltype(&::g_object_unref) unref = nullptr; // libgobject, which libgio needs
    QString error;
    bool loaded() const { return error.isEmpty(); }
};

const Gio &gio()
{
    static const Gio functions = [] {
        Gio loaded = LibraryFunctions::load<Gio>(QStringLiteral("gio-2.0"), 0, [](LibraryFunctions &library, Gio &f) {
            library.resolve("g_app_info_get_default_for_uri_scheme", f.defaultForScheme);
            library.resolve("g_app_info_get_id", f.id);
            library.resolve("g_app_info_get_executable", f.executable);
            library.resolve("g_object_unref", f.unref);
        });
        if (!loaded.loaded())
            qCWarning(lcDefaultApplication) << "the desktop's default applications cannot be read:" << loaded.error;
        return loaded;
    }();
    return functions;
}

}

std::optional<DefaultApplication::Handler> DefaultApplication::forScheme(const QString &scheme)
{
    const Gio &g = gio();
    if (!g.loaded())
        return std::nullopt;
    GAppInfo *info = g.defaultForScheme(scheme.toUtf8().constData());
    if (!info)
        return std::nullopt;
    const char *id = g.id(info);
    const char *program = g.executable(info);
    Handler handler{QString::fromUtf8(id ? id : ""), program ? QFile::decodeName(program) : QString()};
    g.unref(info);
    if (handler.desktopId.isEmpty())
        return std::nullopt;
    return handler;
}
