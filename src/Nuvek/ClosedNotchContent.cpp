#include "Nuvek/ClosedNotchContent.h"

#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/Tour.h"
#include "OnboardingFeature/TourRow.h"
#include "WidgetsFeature/RecordingWings.h"

#include <QVBoxLayout>

namespace {

template<typename T>
T answer(const std::function<T()> &read, T absent)
{
    return read ? read() : absent;
}

bool isOn(const std::function<bool()> &read)
{
    return answer(read, false);
}

std::optional<ClosedNotchContent::ViewChoice> choice(const QString &key, const NotchViewFactory &make)
{
    return ClosedNotchContent::ViewChoice{key, make};
}

}

ClosedNotchContent::ClosedNotchContent(ClosedNotchInputs inputs, WelcomeFlag &welcome, Tour &tour, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_welcome(welcome)
    , m_tour(tour)
{
    connect(&m_welcome, &WelcomeFlag::showingChanged, this, &ClosedNotchContent::modelChanged);
    connect(&m_tour, &Tour::indexChanged, this, &ClosedNotchContent::modelChanged);
    observeInputs();
}

void ClosedNotchContent::plug(ClosedNotchInputs inputs)
{
    m_inputs = std::move(inputs);
    observeInputs();
    modelChanged();
}

void ClosedNotchContent::observeInputs()
{
    // Going, the old context takes its connections with it.
    m_observing = std::make_unique<QObject>();
    const auto onChange = [this] { modelChanged(); };
    for (const ChangeObserver *changes :
         {&m_inputs.dictation.changes, &m_inputs.device.changes, &m_inputs.call.changes, &m_inputs.session.changes,
          &m_inputs.music.changes, &m_inputs.meeting.changes, &m_inputs.awayCheck.changes}) {
        if (*changes)
            (*changes)(m_observing.get(), onChange);
    }
}

void ClosedNotchContent::modelChanged()
{
    // The latch follows every change, also while no alert widget exists to ask for the card.
    updateLatch();
    Q_EMIT changed();
}

void ClosedNotchContent::fill(NotchContent &content)
{
    content.closedLeading = [this] { return makeLeading(); };
    content.closedTrailing = [this] { return makeTrailing(); };
    content.isActivityVisible = [this] { return isActivityVisible(); };
    content.activityID = [this] { return activityID(); };
    content.wingWidth = [this] { return wingWidth(); };
    content.closedBanner = [this] { return makeBanner(); };
    content.bannerGrow = [this] { return bannerGrow(); };
    content.alert = [this] { return makeAlert(); };
    content.alertSize = [this] { return alertSize(); };
    content.footer = [this] { return makeFooter(); };
    content.footerHeight = [this] { return footerHeight(); };
    content.barAccessory = {};
    content.bandTrailing = {};
    content.keepsOpen = [this] { return keepsOpen(); };
}

bool ClosedNotchContent::dictationForWings() const
{
    if (m_welcome.showing())
        return false;
    // The wings and the card show exactly what their views have to show.
    const std::optional<DictationState> state = answer(m_inputs.dictation.state, std::optional<DictationState>());
    return state && RecordingWings::isActive(*state);
}

bool ClosedNotchContent::dictationForAlert() const
{
    if (m_welcome.showing())
        return false;
    const std::optional<DictationState> state = answer(m_inputs.dictation.state, std::optional<DictationState>());
    return state && RecordingWings::showsAlert(*state);
}

ClosedNotchContent::Column ClosedNotchContent::column() const
{
    if (dictationForWings())
        return Column::dictation;
    if (m_welcome.showing())
        return Column::welcome;
    if (answer(m_inputs.device.announced, std::optional<QString>()))
        return Column::device;
    if (isOn(m_inputs.call.shown))
        return Column::call;
    if (isOn(m_inputs.session.running))
        return Column::session;
    return Column::otherwise;
}

bool ClosedNotchContent::musicShowsInWings() const
{
    return !answer(m_inputs.device.announced, std::optional<QString>()) && !isOn(m_inputs.call.shown)
           && isOn(m_inputs.music.playing) && !isOn(m_inputs.session.running);
}

bool ClosedNotchContent::isActivityVisible() const
{
    switch (column()) {
    case Column::welcome:
        return false;
    case Column::otherwise:
        return musicShowsInWings();
    default:
        return true;
    }
}

std::optional<QString> ClosedNotchContent::activityID() const
{
    switch (column()) {
    case Column::dictation:
        return QStringLiteral("dictation");
    case Column::welcome:
        return std::nullopt;
    case Column::device:
        return QStringLiteral("device:") + *m_inputs.device.announced();
    case Column::call:
        return QStringLiteral("call");
    case Column::session:
        return QStringLiteral("timer");
    case Column::otherwise:
        break;
    }
    return musicShowsInWings() ? std::optional<QString>(QStringLiteral("music")) : std::nullopt;
}

qreal ClosedNotchContent::wingWidth() const
{
    switch (column()) {
    case Column::dictation:
        return RecordingWings::wingWidth;
    case Column::welcome:
        return 0;
    case Column::device:
        return 38;
    case Column::call:
    case Column::session:
        return 60;
    case Column::otherwise:
        break;
    }
    return 37;
}

std::optional<ClosedNotchContent::ViewChoice> ClosedNotchContent::wingView(bool leading) const
{
    const auto side = [leading](const WingViews &wings) { return leading ? wings.leading : wings.trailing; };
    const QString name = leading ? QStringLiteral("leading") : QStringLiteral("trailing");
    switch (column()) {
    case Column::dictation:
        return choice(QStringLiteral("dictation ") + name, side(m_inputs.dictation.wings));
    case Column::welcome:
        return std::nullopt;
    case Column::device:
        return choice(*activityID() + QLatin1Char(' ') + name, side(m_inputs.device.wings));
    case Column::call:
        return choice(QStringLiteral("call ") + name, side(m_inputs.call.wings));
    case Column::session:
        return choice(QStringLiteral("timer ") + name, side(m_inputs.session.wings));
    case Column::otherwise:
        break;
    }
    if (musicShowsInWings())
        return choice(QStringLiteral("music ") + name, side(m_inputs.music.wings));
    return std::nullopt;
}

std::optional<ClosedNotchContent::ViewChoice> ClosedNotchContent::leadingView() const
{
    return wingView(true);
}

std::optional<ClosedNotchContent::ViewChoice> ClosedNotchContent::trailingView() const
{
    return wingView(false);
}

std::optional<ClosedNotchContent::ViewChoice> ClosedNotchContent::bannerView() const
{
    if (dictationForWings() || m_welcome.showing() || !musicShowsInWings())
        return std::nullopt;
    return choice(QStringLiteral("music banner"), m_inputs.music.banner);
}

QSizeF ClosedNotchContent::bannerGrow() const
{
    if (!dictationForWings() && !m_welcome.showing() && musicShowsInWings() && isOn(m_inputs.music.showsBanner))
        return musicBannerGrow;
    return {0, 0};
}

QSizeF ClosedNotchContent::alertSize() const
{
    if (dictationForAlert())
        return RecordingWings::alertSize;
    if (m_welcome.showing())
        return {0, 0};
    if (isOn(m_inputs.meeting.current))
        return meetingAlertSize;
    if (isOn(m_inputs.awayCheck.away))
        return smallAlertSize;
    return {0, 0};
}

void ClosedNotchContent::updateLatch()
{
    if (dictationForAlert() || m_welcome.showing())
        return;
    if (isOn(m_inputs.meeting.current))
        m_awayCardLatched = false;
    else if (isOn(m_inputs.awayCheck.away))
        m_awayCardLatched = true;
}

ClosedNotchContent::Card ClosedNotchContent::alertCard()
{
    if (dictationForAlert())
        return Card::dictation;
    if (m_welcome.showing())
        return Card::none;
    updateLatch();
    if (m_awayCardLatched && isOn(m_inputs.awayCheck.lastAway))
        return Card::away;
    if (isOn(m_inputs.meeting.lastShown))
        return Card::meeting;
    return Card::none;
}

std::optional<ClosedNotchContent::ViewChoice> ClosedNotchContent::alertView()
{
    switch (alertCard()) {
    case Card::dictation:
        return choice(QStringLiteral("dictation alert"), m_inputs.dictation.alert);
    case Card::away:
        return choice(QStringLiteral("away card"), m_inputs.awayCheck.card);
    case Card::meeting:
        return choice(QStringLiteral("meeting card"), m_inputs.meeting.card);
    case Card::none:
        break;
    }
    return std::nullopt;
}

qreal ClosedNotchContent::footerHeight() const
{
    return m_tour.index() ? TourRow::footerHeight : 0;
}

bool ClosedNotchContent::keepsOpen() const
{
    return m_welcome.showing() || m_tour.index().has_value();
}

QWidget *ClosedNotchContent::makeLeading()
{
    return new ChosenView([this] { return leadingView(); }, *this);
}

QWidget *ClosedNotchContent::makeTrailing()
{
    return new ChosenView([this] { return trailingView(); }, *this);
}

QWidget *ClosedNotchContent::makeBanner()
{
    return new ChosenView([this] { return bannerView(); }, *this);
}

QWidget *ClosedNotchContent::makeAlert()
{
    return new ChosenView([this] { return alertView(); }, *this);
}

QWidget *ClosedNotchContent::makeFooter()
{
    return new TourRow(m_tour);
}

ChosenView::ChosenView(std::function<std::optional<ClosedNotchContent::ViewChoice>()> choose,
                       ClosedNotchContent &table, QWidget *parent)
    : QWidget(parent)
    , m_choose(std::move(choose))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&table, &ClosedNotchContent::changed, this, &ChosenView::pick);
    pick();
}

void ChosenView::pick()
{
    const std::optional<ClosedNotchContent::ViewChoice> picked = m_choose();
    const std::optional<QString> key = picked ? std::optional<QString>(picked->key) : std::nullopt;
    if (m_chosen && key == m_key)
        return;
    m_chosen = true;
    m_key = key;
    delete m_view;
    QWidget *view = (picked && picked->make) ? picked->make() : nullptr;
    m_view = view;
    if (view)
        layout()->addWidget(view);
    // An empty choice, or a view its feature cannot make, leaves the slot empty.
    if (!view)
        hide();
    else if (parentWidget())
        show();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false); // not yet adopted: the shell shows it
}
