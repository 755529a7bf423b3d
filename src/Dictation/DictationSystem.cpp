#include "Dictation/DictationSystem.h"

#include "Dictation/DictationPorts.h"
#include "Dictation/SpeechRecogniser.h"

DictationSystem::DictationSystem() = default;
DictationSystem::~DictationSystem() = default;
