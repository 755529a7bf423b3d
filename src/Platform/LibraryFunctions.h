#pragma once

#include <QHash>
#include <QLibrary>
#include <QString>

// Functions of a shared library, resolved at run time through QLibrary: a library that only one
// feature uses is then loaded when that feature first needs it, not with the program. The
// library is never unloaded (what it sets up lives as long as the process).
//
//   struct Crypto { decltype(&::RAND_bytes) randBytes = nullptr; QString error; };
//   const Crypto crypto = LibraryFunctions::load<Crypto>(QStringLiteral("crypto"), 3, // libcrypto.so.3
//       [](LibraryFunctions &library, Crypto &c) { library.resolve("RAND_bytes", c.randBytes); });
class LibraryFunctions
{
public:
    // Loads the file `name` with the version suffix `version` (none when negative).
    LibraryFunctions(const QString &name, int version);

    // Sets `function` to the address of `symbol`, or null; the first miss is kept as the error.
    template<typename Function>
    void resolve(const char *symbol, Function &function)
    {
        function = m_loaded ? reinterpret_cast<Function>(m_library.resolve(symbol)) : nullptr;
        if (!function && m_error.isEmpty())
            m_error = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QLatin1String(symbol));
    }

    // The file of the program's module `fileName` ("nuvek-wayland.so"): beside the program where
    // it is there (a build tree), else in the installed library folder (<prefix>/<libdir>/nuvek).
    static QString programModule(const QString &fileName);

    // A set of functions (a struct of pointers with a QString `error`) filled by
    // `resolveAll(library, functions)`: all of them when every one was found, else every pointer
    // null, with `error` saying what is missing; nothing half resolved is left to call.
    template<typename Functions, typename ResolveAll>
    static Functions load(const QString &name, int version, ResolveAll resolveAll)
    {
        LibraryFunctions library(name, version);
        Functions functions;
        resolveAll(library, functions);
        if (!library.m_error.isEmpty())
            functions = Functions{};
        functions.error = library.m_error;
        return functions;
    }

    // One of the program's modules: `file`, or programModule(`fileName`) when empty, loaded the
    // first time it is asked for and kept, as load() fills `Functions`. It is refused as well
    // (every pointer null, `error` set) when the function pointer `interfaceVersion` that
    // `resolveAll` fills gives another number than `version`: a module of another build. A
    // module that fails calls `failed(error)` once and stays failed. Main thread only.
    template<typename Functions, typename ResolveAll, typename Failed>
    static const Functions &loadModule(const QString &fileName, const QString &file, int version,
                                       ResolveAll resolveAll, Failed failed)
    {
        static QHash<QString, Functions> loaded;
        const QString path = file.isEmpty() ? programModule(fileName) : file;
        auto it = loaded.find(path);
        if (it != loaded.end())
            return *it;
        Functions functions = load<Functions>(path, -1, resolveAll);
        if (functions.error.isEmpty() && functions.interfaceVersion() != version) {
            functions = Functions{};
            functions.error = QStringLiteral("%1 is not the module of this build").arg(path);
        }
        if (!functions.error.isEmpty())
            failed(functions.error);
        return *loaded.insert(path, functions);
    }

private:
    QLibrary m_library;
    bool m_loaded = false;
    QString m_error;
};
