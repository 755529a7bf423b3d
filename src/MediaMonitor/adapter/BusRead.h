#pragma once

#include "MediaMonitor/adapter/PlayerReport.h"

#include <systemd/sd-bus.h>

#include <optional>
#include <string>

// Reading the values of MPRIS messages with sd-bus. Each function reads from the message's
// current position and returns a negative errno when the message does not hold what it should.
namespace BusRead {

// A variant (signature "v") holding a string or an object path; another type is skipped and
// gives none.
int variantText(sd_bus_message *m, std::optional<std::string> &out);
// A variant holding a number of any D-Bus numeric type, as a 64-bit integer (a double is
// rounded; one outside the range gives none).
int variantInteger(sd_bus_message *m, std::optional<int64_t> &out);

// An a{sv} of the Player interface's properties, applied to `state`: "PlaybackStatus",
// "Shuffle" and "Metadata" (which replaces all metadata); other members are skipped. `state`
// is changed only when the whole dictionary reads.
int playerProperties(sd_bus_message *m, PlayerState &state);

// An a{sv} of the root interface's properties: its "DesktopEntry" (empty when it names none).
int desktopEntry(sd_bus_message *m, std::string &out);

}
