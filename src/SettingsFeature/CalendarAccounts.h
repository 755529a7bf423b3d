#pragma once

#include "SettingsFeature/SettingsForm.h"

#include <QPointer>

#include <optional>

class CalendarService;
class Clock;
class QLabel;
class QPushButton;

// The "Calendar" section of the General page: one row per connected Google account of the
// calendar service (its address, "Sign in again" while its sign-in has lapsed, "Disconnect"),
// then "Connect Google account…", and a footer.
//
// A build that cannot sign in (no Google client identifier) says so up front, as the first-run
// window does: the connect row reads "Connect Google account" with "Not available in this build"
// in the secondary colour in place of the button, and a lapsed account offers no "Sign in again".
//
// Connecting (and signing in again, the same action) starts a sign-in through the service and
// returns at once; the button stays enabled and every click starts another sign-in. When one
// ends, the footer shows "Sign-in failed: <description>" in red after a failure, and the usual
// footer after a success; the last sign-in to end decides. A sign-in that ends without a
// description (the service's word for one replaced by a newer sign-in) leaves the footer to the
// newer one. A sign-in outlives the section: it is
// not cancelled when the section goes away, and then reports to nobody.
//
// "Disconnect" removes the account at once, without asking, and leaves the footer as it is.
// The rows follow the service's account list whenever it changes.
class CalendarAccounts : public FormSection
{
    Q_OBJECT
public:
    CalendarAccounts(CalendarService &calendar, Clock &clock, bool canSignIn = true, QWidget *parent = nullptr);

    // One shown account: its row and its buttons (signIn is null unless the sign-in lapsed).
    struct Row
    {
        QString id;
        QWidget *row = nullptr;
        QPushButton *signIn = nullptr;
        QPushButton *disconnect = nullptr;
    };
    const QList<Row> &accountRows() const { return m_rows; }
    // Null in a build that cannot sign in; the text in its place is then `unavailableLabel`.
    QPushButton *connectButton() const { return m_connect; }
    QLabel *unavailableLabel() const { return m_unavailable; }
    const std::optional<QString> &error() const { return m_error; }

    // Where a sign-in reports its outcome.
    void signInEnded(const std::optional<QString> &error);

private:
    void rebuild();
    void connectAccount();
    void setError(std::optional<QString> error);

    QPointer<CalendarService> m_calendar;
    Clock &m_clock;
    bool m_canSignIn;
    QList<Row> m_rows;
    QPushButton *m_connect = nullptr;
    QLabel *m_unavailable = nullptr;
    std::optional<QString> m_error;
};
