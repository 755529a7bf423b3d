#include "GoogleCalendar/GoogleConfiguration.h"

#ifndef NUVEK_GOOGLE_CLIENT_ID
#define NUVEK_GOOGLE_CLIENT_ID ""
#endif

QString GoogleConfiguration::clientID()
{
    return QStringLiteral(NUVEK_GOOGLE_CLIENT_ID).trimmed();
}
