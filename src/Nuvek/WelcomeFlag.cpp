#include "Nuvek/WelcomeFlag.h"

#include "Platform/DefaultsStore.h"

WelcomeFlag::WelcomeFlag(bool showing, QObject *parent)
    : QObject(parent)
    , m_showing(showing)
{
}

bool WelcomeFlag::onboardingDone(const DefaultsStore &defaults)
{
    return defaults.boolForKey(QString::fromLatin1(onboardingDoneKey));
}

void WelcomeFlag::setShowing(bool showing)
{
    if (m_showing == showing)
        return;
    m_showing = showing;
    Q_EMIT showingChanged();
}
