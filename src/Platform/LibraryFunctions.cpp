#include "Platform/LibraryFunctions.h"

LibraryFunctions::LibraryFunctions(const QString &name, int version)
    : m_library(name, version)
{
    m_loaded = m_library.load();
    if (!m_loaded)
        m_error = m_library.errorString();
}
