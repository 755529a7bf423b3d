#pragma once

#include "Support/FakeNotchSpace.h"
#include "Support/ManualClock.h"
#include "NotchShell/NotchController.h"
#include "Platform/DefaultsStore.h"

#include <QList>

#include <functional>

// A panel that records what the controller asked of it.
class RecordingSurface final : public NotchSurface
{
public:
    ~RecordingSurface() override
    {
        if (onEnd)
            onEnd(*this);
    }
    void setFrame(const QRect &f) override { frame = f; }
    void setExpanded(bool e) override
    {
        expanded = e;
        if (!e)
            key = false;
    }
    void setInputRect(const QRect &r) override { inputRects.append(r); }
    void makeKey() override { key = true; }
    bool isKey() const override { return key; }
    quintptr windowId() const override { return 77; }
    void orderOut() override { orderedOut = true; }

    QRect frame;
    bool expanded = false;
    bool key = false;
    bool orderedOut = false;
    QList<QRect> inputRects;
    // Called as the panel is destroyed, with what it recorded until then. The panel's owner
    // decides when it goes: a test that looks at a panel after that keeps what this hands over.
    std::function<void(const RecordingSurface &)> onEnd;
};

// NotchShellPreferences with plain settable values.
class TestShellPreferences final : public NotchShellPreferences
{
public:
    QString noNotchStyle() const override { return style; }
    std::optional<QString> displayUUID() const override { return uuid; }
    void set(QString s, std::optional<QString> u)
    {
        style = std::move(s);
        uuid = std::move(u);
        Q_EMIT changed();
    }
    QString style = QStringLiteral("notch");
    std::optional<QString> uuid;
};

// The application's state that the test content's closures read.
struct TestContentState
{
    struct Section
    {
        QString id;
        qreal width = 400;
        bool visible = true;
        bool trailing = false;
    };
    QList<Section> sections;
    bool activity = false;
    std::optional<QString> activityID;
    qreal wingWidth = 0;
    QSizeF bannerGrow{0, 0};
    QSizeF alertSize{0, 0};
    qreal footerHeight = 0;
    bool keepsOpen = false;
    int activityVisibleCalls = 0;

    // Content whose closures read this state (which must outlive it).
    NotchContent content(std::function<QWidget *(const QString &)> page = {})
    {
        NotchContent c;
        for (int i = 0; i < sections.size(); ++i) {
            const QString id = sections[i].id;
            c.sections.emplace_back(
                id, QStringLiteral("circle"), id, [this, i] { return sections[i].width; },
                [this, i] { return sections[i].visible; }, sections[i].trailing,
                [page, id]() -> QWidget * { return page ? page(id) : nullptr; });
        }
        c.isActivityVisible = [this] {
            ++activityVisibleCalls;
            return activity;
        };
        c.activityID = [this] { return activityID; };
        c.wingWidth = [this] { return wingWidth; };
        c.bannerGrow = [this] { return bannerGrow; };
        c.alertSize = [this] { return alertSize; };
        c.footerHeight = [this] { return footerHeight; };
        c.keepsOpen = [this] { return keepsOpen; };
        return c;
    }
};

// Everything a controller needs, with fakes; the display is 1920 × 1080 at the origin.
struct NotchTestRig
{
    FakeNotchSpace space;
    DefaultsStore defaults{QString()};
    ManualClock clock;
    MotionSettings motion{0.15, false};
    TestShellPreferences preferences;
    TestContentState state;
    QPoint cursor{-5000, -5000};
    QList<QRect> appWindows;
    RecordingSurface *surface = nullptr;      // the last panel made
    QList<RecordingSurface *> surfaces;      // every panel made (owned by their controllers)

    NotchControllerServices services()
    {
        return NotchControllerServices{
            space, defaults, clock, motion, [this] { return cursor; },
            [this](QPoint p) {
                for (const QRect &r : appWindows)
                    if (r.contains(p))
                        return true;
                return false;
            },
            [this](NotchController &) {
                auto s = std::make_unique<RecordingSurface>();
                surface = s.get();
                surfaces.append(surface);
                return s;
            }};
    }

    static NotchDisplay display(QRect frame = QRect(0, 0, 1920, 1080))
    {
        return NotchDisplay{QStringLiteral("D1"), frame, 0, std::nullopt, std::nullopt};
    }

    std::unique_ptr<NotchController> make(ScreenStyle style, NotchDisplay d = display())
    {
        return std::make_unique<NotchController>(d, style, state.content(), preferences, services());
    }

    // A global point for a point in the panel's coordinates.
    static QPoint global(const NotchController &c, QPointF panelPoint)
    {
        return c.panelFrame().topLeft() + panelPoint.toPoint();
    }
    void moveTo(NotchController &c, QPointF panelPoint)
    {
        cursor = global(c, panelPoint);
        space.movePointer(cursor);
    }
    // Hovers the notch and opens it the way a click does.
    void clickOpen(NotchController &c)
    {
        moveTo(c, c.notchFrame().center());
        c.open(true, true);
    }
};
