#include "HomeFeature/AppList.h"

#include "DesignSystem/TabularText.h"
#include "DesignSystem/Tokens.h"
#include "DesignSystem/ViewMotion.h"
#include "HomeFeature/ScreenTimeModel.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace {

// The Icon value of the entry's [Desktop Entry] group; empty when there is none.
QString desktopEntryIcon(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    // Entries are small; a bounded read keeps a damaged or hostile file from costing more.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && line.startsWith("Icon")) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0 && line.left(eq).trimmed() == "Icon")
                return QString::fromUtf8(line.mid(eq + 1).trimmed());
        }
    }
    return {};
}

} // namespace

std::optional<QIcon> iconFor(const QString &key, QHash<QString, QIcon> &icons)
{
    if (auto it = icons.constFind(key); it != icons.constEnd())
        return *it;
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, key + QStringLiteral(".desktop"));
    if (entry.isEmpty())
        return std::nullopt;
    const QString name = desktopEntryIcon(entry);
    QIcon icon;
    if (name.startsWith(QLatin1Char('/')))
        icon = QFile::exists(name) ? QIcon(name) : QIcon();
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    icons.insert(key, icon);
    return icon;
}

AppList::AppList(ScreenTimeModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_progress(new ViewAnimator(this, {1.0}))
{
    setFixedWidth(240);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(&m_model, &ScreenTimeModel::changed, this, &AppList::modelChanged);
    connect(m_progress, &ViewAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_progress, &ViewAnimator::settled, this, [this] {
        // The rows that went are gone.
        m_to.removeIf([](const RowLook &look) { return look.opacity <= 0; });
        m_from = m_to;
    });
    modelChanged();
}

QSize AppList::sizeHint() const
{
    return QSize(240, 5 * rowHeight + 4 * rowSpacing);
}

AppList::BarWidths AppList::barWidths(const AppRow &row, double scale, double width)
{
    const double s = scale > 0 ? scale : 1;
    return {width, std::min(width, row.seconds * width / s), std::min(width, row.session * width / s)};
}

QList<AppList::RowLook> AppList::layout(const AppRows &rows)
{
    QList<RowLook> looks;
    double top = 0;
    for (const AppRow &row : rows.rows) {
        const BarWidths bar = barWidths(row, rows.scale, 1);
        looks.append({row, top, bar.activity, bar.session, 1});
        top += rowHeight + rowSpacing;
    }
    return looks;
}

QList<AppList::RowLook> AppList::looks() const
{
    const double t = std::clamp(m_progress->value(0), 0.0, 1.0);
    if (t >= 1)
        return m_to;
    QList<RowLook> now = m_to;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const RowLook &a = m_from[i];
        RowLook &b = now[i];
        b.top = a.top + (b.top - a.top) * t;
        b.activity = a.activity + (b.activity - a.activity) * t;
        b.session = a.session + (b.session - a.session) * t;
        b.opacity = a.opacity + (b.opacity - a.opacity) * t;
    }
    return now;
}

void AppList::modelChanged()
{
    const Scope scope = m_model.scope();
    const bool scopeChanged = m_scope && *m_scope != scope;
    m_scope = scope;
    QList<RowLook> to = layout(m_model.rows());
    if (!scopeChanged || !m_progress->motionFor(changeMotion, ReducedMotion::skip)) {
        m_from = m_to = to;
        m_progress->setValue({1.0});
        update();
        return;
    }
    // Start from what is drawn now; rows that go stay where they are and fade out.
    const QList<RowLook> current = looks();
    QList<RowLook> from;
    for (const RowLook &row : to) {
        const auto was = std::find_if(current.begin(), current.end(),
                                      [&](const RowLook &c) { return c.row.key == row.row.key && c.opacity > 0; });
        if (was != current.end())
            from.append(*was);
        else
            from.append({row.row, row.top, row.activity, row.session, 0});
    }
    for (const RowLook &was : current) {
        const bool stays = std::any_of(to.begin(), to.end(), [&](const RowLook &r) { return r.row.key == was.row.key; });
        if (stays || was.opacity <= 0)
            continue;
        from.append(was);
        to.append({was.row, was.top, was.activity, was.session, 0});
    }
    m_from = from;
    m_to = to;
    m_progress->setValue({0.0});
    m_progress->animateTo({1.0}, changeMotion, ReducedMotion::skip);
    update();
}

void AppList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont text = NotchFont::system(14);
    const QFont monogram = NotchFont::system(13, QFont::DemiBold);
    const QFontMetricsF metrics(text);
    const double textX = 28 + 12;
    const double columnWidth = width() - textX;
    const double lineHeight = std::ceil(metrics.height());
    const double blockHeight = lineHeight + 6 + 4;

    for (const RowLook &look : looks()) {
        if (look.opacity <= 0)
            continue;
        const AppRow &row = look.row;
        const double y = look.top;
        p.setOpacity(look.opacity);
        // Icon or monogram tile.
        const QRectF iconRect(0, y, 28, 28);
        QPainterPath tile;
        tile.addRoundedRect(iconRect, 7, 7);
        const std::optional<QIcon> icon = iconFor(row.key, m_model.cache().icons);
        if (icon && !icon->isNull()) {
            p.save();
            p.setClipPath(tile);
            p.drawPixmap(iconRect.toRect(), icon->pixmap(QSize(28, 28), devicePixelRatioF()));
            p.restore();
        } else {
            p.fillPath(tile, ScreenTimeColor::emptyFill);
            p.setFont(monogram);
            p.setPen(ScreenTimeColor::primaryText);
            p.drawText(iconRect, Qt::AlignCenter, row.label.left(1).toUpper());
        }

        // Name and time on one line, then the bar.
        const double top = y + (28 - blockHeight) / 2;
        const QString time = ScreenTime::durationText(row.seconds);
        const double timeWidth = TabularText::width(text, time);
        p.setFont(text);
        p.setPen(ScreenTimeColor::primaryText);
        const QString label = metrics.elidedText(row.label, Qt::ElideRight, std::max(0.0, columnWidth - timeWidth - 8));
        p.drawText(QRectF(textX, top, columnWidth - timeWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setPen(ScreenTimeColor::secondaryText);
        TabularText::draw(p, text, QRectF(textX, top, columnWidth, lineHeight), Qt::AlignRight, time);

        const QRectF barRect(textX, top + lineHeight + 6, columnWidth, 4);
        QPainterPath clip;
        clip.addRoundedRect(barRect, 2, 2);
        p.save();
        p.setClipPath(clip);
        p.fillRect(barRect, ScreenTimeColor::track);
        p.fillRect(QRectF(barRect.left(), barRect.top(), look.activity * columnWidth, 4), ScreenTimeColor::activity);
        p.fillRect(QRectF(barRect.left(), barRect.top(), look.session * columnWidth, 4), ScreenTimeColor::session);
        p.restore();
    }
}

void AppList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_model.clearSelection();
}
