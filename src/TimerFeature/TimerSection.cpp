#include "TimerFeature/TimerSection.h"

#include <QVBoxLayout>

namespace {
QWidget *padded(FocusPanel *panel)
{
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(panel);
    return box;
}
}

TimerSection::TimerSection(TimerSectionEnvironment environment, QWidget *parent)
    : TimerSection(new FocusPanel(environment, chips()), parent)
{
}

TimerSection::TimerSection(FocusPanel *panel, QWidget *parent)
    : ContentInsets(padded(panel), parent)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("TimerSection"));
}

QList<TimerChip> TimerSection::chips()
{
    return {{QStringLiteral("25m"), 1500}, {QStringLiteral("50m"), 3000}, {QStringLiteral("90m"), 5400}};
}
