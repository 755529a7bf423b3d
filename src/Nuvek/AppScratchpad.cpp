// The delegate's scratchpad: the one document, made part-way through the notch's pages (it reads
// its file as it is made), its page, its save at quit and its text in the data export.
#include "Nuvek/AppDelegate.h"

#include "NotchShell/NotchContent.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "ScratchpadFeature/ScratchpadSection.h"

void AppDelegate::makeScratchpad()
{
    m_scratchpad = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, *m_secrets});
    stepDone("scratchpad");
}

NotchViewFactory AppDelegate::scratchpadPage()
{
    return scratchpadSectionItem(*m_scratchpad, urlOpener()).content;
}

QString AppDelegate::scratchpadExportText()
{
    // Without a document "notes.md" is written empty.
    return m_scratchpad ? m_scratchpad->exportText() : QString();
}

bool AppDelegate::scratchpadPending() const
{
    return m_scratchpad && !m_scratchpad->isLoaded();
}

void AppDelegate::flushScratchpad()
{
    if (m_scratchpad)
        m_scratchpad->flush();
}
