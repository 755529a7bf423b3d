#pragma once

#include <QString>

namespace GoogleConfiguration {
// The OAuth client identifier this build was configured with (CMake cache variable
// NUVEK_GOOGLE_CLIENT_ID); empty when none was given, and sign-in then reports itself unavailable.
QString clientID();
}
