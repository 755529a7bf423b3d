#include "OnboardingFeature/WelcomePage.h"

#include "DesignSystem/PillButton.h"
#include "DesignSystem/Tokens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel *notchLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}
} // namespace

WelcomePage::WelcomePage(std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_button(new PillButton(QStringLiteral("Get Started"), true, std::nullopt, std::move(action), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 12, 0, 28);
    column->setSpacing(6);
    column->addWidget(notchLabel(QStringLiteral("Welcome to Nuvek"), NotchFont::system(22, QFont::DemiBold),
                                 NotchColor::primary, this),
                      0, Qt::AlignHCenter);
    column->addWidget(notchLabel(QStringLiteral("Your work day, in the notch"), NotchFont::body(),
                                 NotchColor::secondary, this),
                      0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    // Given more height than it needs, the column stays in the middle.
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
}
