#pragma once

// The fake calendar service moved to the shared test support; this header stays only while
// tests elsewhere still include it by this path.
#include "Support/FakeCalendarService.h"
