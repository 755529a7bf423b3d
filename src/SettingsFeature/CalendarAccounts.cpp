#include "SettingsFeature/CalendarAccounts.h"

#include "DesignSystem/Tokens.h"
#include "Domain/CalendarService.h"
#include "SettingsFeature/HoverHighlight.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

const QString defaultFooter = QStringLiteral("Only connected accounts get meeting alerts.");

// Runs one sign-in to its end. It holds the section only weakly: the section may be gone by
// then, and the service may be too.
QCoro::Task<> signIn(QPointer<CalendarService> calendar, QPointer<CalendarAccounts> section)
{
    if (!calendar)
        co_return;
    const Result<void> result = co_await calendar->addAccount();
    if (!section)
        co_return;
    if (result)
        section->signInEnded(std::nullopt);
    else if (!result.error().isEmpty())
        section->signInEnded(QStringLiteral("Sign-in failed: ") + result.error());
    // A failure without a description is a sign-in that a newer one replaced: the newer one
    // reports, so the footer stays as it is.
}

QPushButton *button(const QString &title, Clock &clock, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setAutoDefault(false);
    new HoverHighlight(b, clock);
    return b;
}

} // namespace

CalendarAccounts::CalendarAccounts(CalendarService &calendar, Clock &clock, bool canSignIn, QWidget *parent)
    : FormSection(QStringLiteral("Calendar"), parent)
    , m_calendar(&calendar)
    , m_clock(clock)
    , m_canSignIn(canSignIn)
{
    connect(&calendar, &CalendarService::accountsChanged, this, &CalendarAccounts::rebuild);
    rebuild();
    setError(std::nullopt);
}

void CalendarAccounts::rebuild()
{
    clearRows();
    m_rows.clear();
    m_connect = nullptr;
    m_unavailable = nullptr;
    if (!m_calendar)
        return;
    for (const CalendarAccount &account : m_calendar->accounts()) {
        Row shown{account.id};
        shown.row = new QWidget;
        auto *line = new QHBoxLayout(shown.row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *address = new ToneLabel(account.id, NotchFont::style(TextStyle::body), SettingsStyle::Tone::primary, shown.row);
        address->setTextInteractionFlags(Qt::NoTextInteraction);
        line->addWidget(address, 0, Qt::AlignVCenter);
        line->addStretch(1);
        if (account.needsSignIn && m_canSignIn) {
            shown.signIn = button(QStringLiteral("Sign in again"), m_clock, shown.row);
            connect(shown.signIn, &QPushButton::clicked, this, &CalendarAccounts::connectAccount);
            line->addWidget(shown.signIn, 0, Qt::AlignVCenter);
        }
        shown.disconnect = button(QStringLiteral("Disconnect"), m_clock, shown.row);
        const QString id = account.id;
        connect(shown.disconnect, &QPushButton::clicked, this, [this, id] {
            if (m_calendar)
                m_calendar->removeAccount(id);
        });
        line->addWidget(shown.disconnect, 0, Qt::AlignVCenter);
        addRow(shown.row);
        m_rows << shown;
    }

    auto *connectRow = new QWidget;
    auto *line = new QHBoxLayout(connectRow);
    line->setContentsMargins(0, 0, 0, 0);
    if (m_canSignIn) {
        m_connect = button(QStringLiteral("Connect Google account…"), m_clock, connectRow);
        connect(m_connect, &QPushButton::clicked, this, &CalendarAccounts::connectAccount);
        line->addWidget(m_connect, 0, Qt::AlignVCenter);
        line->addStretch(1);
    } else {
        // As the first-run window's row: the action's name, and why it cannot be done here.
        auto *title = new ToneLabel(QStringLiteral("Connect Google account"), NotchFont::style(TextStyle::body),
                                    SettingsStyle::Tone::primary, connectRow);
        title->setTextInteractionFlags(Qt::NoTextInteraction);
        line->addWidget(title, 0, Qt::AlignVCenter);
        line->addStretch(1);
        m_unavailable = new ToneLabel(QStringLiteral("Not available in this build"), NotchFont::style(TextStyle::body),
                                      SettingsStyle::Tone::secondary, connectRow);
        m_unavailable->setTextInteractionFlags(Qt::NoTextInteraction);
        line->addWidget(m_unavailable, 0, Qt::AlignVCenter);
    }
    addRow(connectRow);
}

void CalendarAccounts::connectAccount()
{
    signIn(m_calendar, QPointer<CalendarAccounts>(this));
}

void CalendarAccounts::signInEnded(const std::optional<QString> &error)
{
    setError(error);
}

void CalendarAccounts::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    if (m_error)
        setFooter(*m_error, SettingsStyle::Tone::red);
    else
        setFooter(defaultFooter, SettingsStyle::Tone::secondary);
}
