#pragma once

#include "Dictation/DictationSystem.h"

#include <memory>

class LocalDictation;

// The controller and the ports it works with; the controller goes first. A launch environment
// that wants dictation brings the ports (LaunchEnvironment::makeDictation); the desktop's own are
// makeDesktopDictation (Dictation/DesktopDictation.h, target DictationDesktop), which the
// application does not link, so the program loads none of their libraries.
struct AppDictation
{
    AppDictation();
    ~AppDictation();

    std::unique_ptr<DictationSystem> system;
    std::unique_ptr<LocalDictation> controller;
};
