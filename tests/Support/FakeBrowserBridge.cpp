#include "Support/FakeBrowserBridge.h"
