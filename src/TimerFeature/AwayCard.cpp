#include "TimerFeature/AwayCard.h"

#include "DesignSystem/PillButton.h"
#include "DesignSystem/Tokens.h"
#include "TimerFeature/AccentPill.h"
#include "TimerFeature/AwayCheck.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

AwayCard::AwayCard(AwayCheck &check, QWidget *parent)
    : QWidget(parent)
    , m_check(check)
    , m_label(new QLabel(this))
    , m_yes(new AccentPill(QStringLiteral("Yes"), std::nullopt, 28, [this] { m_check.dismiss(); }, this))
    , m_no(new PillButton(QStringLiteral("No"), false, std::nullopt, [this] { m_check.answer(false); }, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(NotchFont::title());
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, NotchColor::primary);
    m_label->setPalette(pal);
    m_label->setWordWrap(false);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 12);
    row->setSpacing(10);
    // The stretch keeps the pills at the trailing edge; the row's spacing keeps at least 8 free.
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    row->addWidget(m_yes, 0, Qt::AlignVCenter);
    row->addWidget(m_no, 0, Qt::AlignVCenter);

    connect(&m_check, &AwayCheck::awayChanged, this, &AwayCard::refresh);
    connect(&m_check, &AwayCheck::lastAwayChanged, this, &AwayCard::refresh);
    refresh();
}

QString AwayCard::text() const
{
    const std::optional<double> seconds = m_check.away() ? m_check.away() : m_check.lastAway();
    if (!seconds)
        return {};
    const auto minutes = static_cast<long long>(std::floor(std::max(0.0, *seconds) / 60));
    return QCoreApplication::translate("AwayCard", "No input for %1 min · Were you active?").arg(minutes);
}

void AwayCard::refresh()
{
    const QString shown = text();
    m_label->setText(shown);
    // Only ever hidden while unplaced: showing a widget without a parent would open a window.
    if (shown.isEmpty())
        hide();
    else if (parentWidget())
        show();
}
