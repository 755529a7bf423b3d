#pragma once

#include "Dictation/DictationSystem.h"

// The desktop's own dictation ports: the X11 hot-key tap and paste delivery, the default input
// through QtMultimedia, the downloading model store, and pocketsphinx over the downloaded model.
// They and their libraries are the target DictationDesktop, which the application does not link:
// only a launch environment that asks for dictation brings them.
std::unique_ptr<DictationSystem> makeDesktopDictation(const DictationSystemContext &context);
