#pragma once

#include "HomeFeature/ScreenTimeModel.h"
#include "DesignSystem/NotchEnvironment.h"
#include "Platform/Clock.h"

#include <QLocale>
#include <QWidget>

class AppList;
class ScreenTimeAxis;
class ScreenTimeChart;
class ScreenTimeHeader;
class ScreenTimeHeadline;
class ScreenTimeSource;

// The screen-time card: header, headline and chart on the left, the application list on the
// right, all drawn from one ScreenTimeModel.
//
// Refresh: while the notch panel is expanded the card takes a new "now" every 60 s when it
// shows the present day or week, else every 3600 s, on the source's clock; when the panel
// expands it refreshes at once; while the panel is closed nothing is scheduled. Collapsing the
// panel clears the selection. While the card is shown, horizontal trackpad swipes over the
// chart step between days or weeks (an application event filter that never takes the event).
class ScreenTimeView : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenTimeView(ScreenTimeSource &source, const QLocale &locale = QLocale(), QWidget *parent = nullptr);
    ~ScreenTimeView() override;

    ScreenTimeModel &model() { return m_model; }
    ScreenTimeHeader *header() const { return m_header; }
    ScreenTimeHeadline *headline() const { return m_headline; }
    ScreenTimeChart *chart() const { return m_chart; }
    ScreenTimeAxis *axis() const { return m_axis; }
    AppList *appList() const { return m_list; }

    // The interval of the pending refresh tick; none while nothing is scheduled.
    std::optional<double> scheduledRefresh() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void environmentChanged();
    void schedule();
    void tick();

    ScreenTimeModel m_model;
    ScreenTimeHeader *m_header;
    ScreenTimeHeadline *m_headline;
    ScreenTimeChart *m_chart;
    ScreenTimeAxis *m_axis;
    AppList *m_list;
    bool m_expanded = false;
    ClockTimer m_timer;
    std::optional<double> m_interval;
    bool m_watchingWheel = false;
};

// The "screentime" section's page: the card, 356 points high, inside the notch's page insets.
// Give it to the notch as the section's page factory: [&source] { return new ScreenTimeSection(source); }.
class ScreenTimeSection : public ContentInsets
{
    Q_OBJECT
public:
    static constexpr int height = 356;

    explicit ScreenTimeSection(ScreenTimeSource &source, const QLocale &locale = QLocale(), QWidget *parent = nullptr);

    ScreenTimeView *card() const { return m_card; }

private:
    ScreenTimeView *m_card;
};
