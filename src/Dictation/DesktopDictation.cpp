#include "Dictation/DesktopDictation.h"

#include "Dictation/DownloadingModelStore.h"
#include "Dictation/PocketSphinxBackend.h"
#include "Dictation/QtAudioRecorder.h"
#include "Dictation/Transcriber.h"
#include "Dictation/X11KeyTap.h"
#include "Dictation/X11TextDelivery.h"

std::unique_ptr<DictationSystem> makeDesktopDictation(const DictationSystemContext &context)
{
    if (!context.x11) // the key tap and the text delivery are X11's
        return nullptr;
    auto system = std::make_unique<DictationSystem>();
    auto models = std::make_unique<DownloadingModelStore>(context.modelsFolder, context.network, context.clock);
    system->backend = std::make_unique<PocketSphinxBackend>();
    system->transcriber = std::make_unique<Transcriber>(models->modelFolder(), *system->backend);
    system->recorder = std::make_unique<QtAudioRecorder>();
    system->delivery = std::make_unique<X11TextDelivery>(context.clock);
    system->taps = std::make_unique<X11KeyTapInstaller>();
    system->models = std::move(models);
    system->panels = DesktopPanels::system();
    return system;
}
