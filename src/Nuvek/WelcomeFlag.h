#pragma once

#include <QObject>

class DefaultsStore;

// Whether the first-run welcome is up: true from the first launch until the onboarding is done.
// Made once at launch from "onboarding.done" (absent reads as false, so a first run starts with
// the welcome showing, and so does every launch until the onboarding was finished). Only the
// welcome page's "Get Started" turns it off. Setting the value it already holds notifies nobody.
class WelcomeFlag : public QObject
{
    Q_OBJECT
public:
    explicit WelcomeFlag(bool showing, QObject *parent = nullptr);

    // The user default that records a finished onboarding; written true once, never false.
    static constexpr const char *onboardingDoneKey = "onboarding.done";
    static bool onboardingDone(const DefaultsStore &defaults);

    bool showing() const { return m_showing; }
    void setShowing(bool showing);

Q_SIGNALS:
    void showingChanged();

private:
    bool m_showing;
};
