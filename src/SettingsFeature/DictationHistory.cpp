#include "SettingsFeature/DictationHistory.h"

#include "DesignSystem/DateSkeleton.h"
#include "DesignSystem/SymbolView.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "SettingsFeature/DictationSettings.h"
#include "SettingsFeature/PasteHandOff.h"
#include "SettingsFeature/SettingsForm.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int actionSide = 26;
const QColor copiedGreen(52, 199, 89);

QColor primaryAt(const QPalette &palette, float alpha)
{
    QColor c = SettingsStyle::color(palette, SettingsStyle::Tone::primary);
    c.setAlphaF(alpha * c.alphaF());
    return c;
}

// A 26 × 26 button: a symbol on a rounded square of the symbol's colour at low opacity.
class RoundSymbolButton : public QToolButton
{
public:
    RoundSymbolButton(QString symbol, QWidget *parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(actionSide, actionSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAutoRaise(true);
    }
    void setLook(const QString &symbol, std::optional<QColor> color, float fill)
    {
        m_symbol = symbol;
        m_color = color;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_color.value_or(SettingsStyle::color(palette(), SettingsStyle::Tone::primary));
        QColor back = color;
        back.setAlphaF(m_fill * (isDown() ? 1.6f : 1.f));
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(box, back);
        Symbols::paint(p, QRectF(rect()), m_symbol, 14, color);
    }

private:
    QString m_symbol;
    std::optional<QColor> m_color;
    float m_fill = 0.1f;
};

// A widget that fills itself with the primary colour at `alpha` in a rounded rectangle.
class RoundedFill : public QWidget
{
public:
    RoundedFill(float alpha, qreal radius, QWidget *parent)
        : QWidget(parent)
        , m_alpha(alpha)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(box, primaryAt(palette(), m_alpha));
    }

private:
    float m_alpha;
    qreal m_radius;
};

} // namespace

namespace DictationHistoryList {

QList<DictationDayGroup> group(const QList<DictationEntry> &history, const QString &search, const QTimeZone &zone)
{
    QList<DictationDayGroup> groups;
    for (const DictationEntry &entry : history) {
        if (!search.isEmpty() && !entry.text.contains(search, Qt::CaseInsensitive))
            continue;
        const QDate day = entry.date.toTimeZone(zone).date();
        if (!groups.isEmpty() && groups.last().day == day)
            groups.last().entries << entry;
        else
            groups << DictationDayGroup{day, {entry}};
    }
    return groups;
}

QString dayTitle(const QDate &day, const QDate &today, const QLocale &locale)
{
    if (day == today)
        return QStringLiteral("TODAY");
    if (day == today.addDays(-1))
        return QStringLiteral("YESTERDAY");
    // The weekday, day and month in the locale's own order and punctuation.
    return locale.toUpper(DateSkeleton::format(day, QStringLiteral("EEEEMMMMd"), locale));
}

QString timeText(const QDateTime &date, const QLocale &locale)
{
    // The locale's short time, without seconds where its short form has them (the C locale's).
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return locale.toString(date.toLocalTime().time(), format);
}

bool separatorAbove(const QList<DictationEntry> &entries, int index, const std::optional<QUuid> &hovered)
{
    if (index <= 0 || index >= entries.size())
        return false;
    return hovered != entries[index].id && hovered != entries[index - 1].id;
}

} // namespace DictationHistoryList

// --- the page --------------------------------------------------------------------------------

DictationHistory::DictationHistory(DictationSettings &dictation, Clock &clock, QWidget *parent)
    : QScrollArea(parent)
    , m_dictation(dictation)
    , m_clock(clock)
    , m_handOff(new PasteHandOff(clock, this))
    , m_search(new QLineEdit)
    , m_box(new RoundedFill(0.05f, 13, nullptr))
    , m_boxLayout(new QVBoxLayout(m_box))
    , m_count(new QLabel)
    , m_clear(new QPushButton)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown once the list is longer than the page; an empty track beside a short list looks broken.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    setWidget(content);
    viewport()->setAutoFillBackground(false);

    auto *searchBar = new RoundedFill(0.08f, 8, content);
    searchBar->setFixedHeight(28);
    auto *searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(8);
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 15,
                                 SettingsStyle::color(palette(), SettingsStyle::Tone::secondary), searchBar);
    searchRow->addWidget(glass);
    m_search->setParent(searchBar);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search dictations"));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clearBase = m_search->palette();
    clearBase.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clearBase);
    searchRow->addWidget(m_search, 1);
    column->addWidget(searchBar);

    m_box->setParent(content);
    m_boxLayout->setContentsMargins(0, 4, 0, 4);
    m_boxLayout->setSpacing(0);
    column->addWidget(m_box);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(4, 0, 4, 0);
    m_count->setParent(content);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(NotchFont::system(12));
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, SettingsStyle::color(palette(), SettingsStyle::Tone::secondary));
    m_count->setPalette(secondary);
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_clear->setParent(content);
    m_clear->setText(QStringLiteral("Clear History…"));
    m_clear->setAutoDefault(false);
    SettingsStyle::setButtonTone(m_clear, SettingsStyle::Tone::red);
    connect(m_clear, &QPushButton::clicked, this, &DictationHistory::confirmClear);
    footer->addWidget(m_clear);
    column->addLayout(footer);
    column->addStretch(1);

    connect(m_search, &QLineEdit::textChanged, this, &DictationHistory::rebuild);
    connect(&m_dictation, &DictationSettings::historyChanged, this, &DictationHistory::rebuild);
    rebuild();
}

DictationHistory::~DictationHistory() = default;

QStringList DictationHistory::dayTitles() const
{
    QStringList titles;
    for (QWidget *header : m_headers)
        titles << static_cast<QLabel *>(header)->text();
    return titles;
}

void DictationHistory::rebuild()
{
    // The clicked row may be the one whose menu changed the history: rows go on the next turn.
    for (QWidget *old : std::as_const(m_headers)) {
        m_boxLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    for (DictationHistoryRow *old : std::as_const(m_rows)) {
        m_boxLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_headers.clear();
    m_rows.clear();

    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = m_clock.now().toTimeZone(zone).date();
    const QList<DictationDayGroup> groups = DictationHistoryList::group(m_dictation.history(), m_search->text(), zone);
    QFont headerFont = NotchFont::system(11, QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.44);
    for (const DictationDayGroup &group : groups) {
        auto *header = new ToneLabel(DictationHistoryList::dayTitle(group.day, today, QLocale()), headerFont,
                                     SettingsStyle::Tone::secondary, m_box);
        header->setContentsMargins(16, 12, 16, 6);
        m_boxLayout->addWidget(header);
        m_headers << header;
        for (int i = 0; i < group.entries.size(); ++i) {
            auto *row = new DictationHistoryRow(group.entries[i], i, *this, m_clock, m_box);
            m_boxLayout->addWidget(row);
            m_rows << row;
        }
    }
    m_box->setVisible(!groups.isEmpty());
    updateSeparators();

    const qsizetype count = m_dictation.history().size();
    m_count->setText(QStringLiteral("%1 dictations · kept for 30 days · text only").arg(count));
    m_clear->setEnabled(count > 0);
}

void DictationHistory::setHovered(std::optional<QUuid> id)
{
    if (id == m_hovered)
        return;
    m_hovered = id;
    updateSeparators();
}

void DictationHistory::updateSeparators()
{
    // Rows of one group follow each other in m_rows; the first of each has index 0.
    QList<DictationEntry> group;
    for (DictationHistoryRow *row : std::as_const(m_rows)) {
        if (row->indexInGroup() == 0)
            group.clear();
        group << row->entry();
        row->setSeparator(DictationHistoryList::separatorAbove(group, row->indexInGroup(), m_hovered));
        row->refreshLook();
    }
}

void DictationHistory::copy(DictationHistoryRow *row)
{
    QGuiApplication::clipboard()->setText(row->entry().text);
    row->showCopied();
}

void DictationHistory::pasteAgain(const DictationEntry &entry)
{
    const QUuid id = entry.id;
    const QString text = entry.text;
    const QPointer<DictationSettings> dictation(&m_dictation);
    m_handOff->run(
        window(),
        [dictation, id] {
            if (dictation)
                dictation->pasteAgain(id);
        },
        [text] { QGuiApplication::clipboard()->setText(text); });
}

void DictationHistory::deleteEntry(const DictationEntry &entry)
{
    m_dictation.deleteEntry(entry.id);
}

void DictationHistory::confirmClear()
{
    openConfirmation(m_confirmation, this, QStringLiteral("Clear the dictation history?"), QString(),
                     QStringLiteral("Clear History"), [this] { m_dictation.clear(); });
}

// --- a row -----------------------------------------------------------------------------------

DictationHistoryRow::DictationHistoryRow(DictationEntry entry, int indexInGroup, DictationHistory &page,
                                         Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_index(indexInGroup)
    , m_page(page)
    , m_clock(clock)
    , m_time(new QLabel(this))
    , m_text(new QLabel(this))
    , m_actions(new QWidget(this))
    , m_copyButton(new RoundSymbolButton(QStringLiteral("doc.on.doc"), m_actions))
    , m_menuButton(new RoundSymbolButton(QStringLiteral("ellipsis"), m_actions))
{
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    // 6 outside the hover background, 16 × 10 inside it.
    row->setContentsMargins(6 + 16, 10, 6 + 16, 10);
    row->setSpacing(14);

    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(NotchFont::system(12));
    m_time->setText(DictationHistoryList::timeText(m_entry.date, QLocale()));
    // 40 wide, unless the locale's time needs more: it is never cut.
    m_time->setFixedWidth(std::max(40, QFontMetrics(m_time->font()).horizontalAdvance(m_time->text()) + 1));
    m_time->setContentsMargins(0, 2, 0, 0);
    m_time->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette secondary = m_time->palette();
    secondary.setColor(QPalette::WindowText, SettingsStyle::color(palette(), SettingsStyle::Tone::secondary));
    m_time->setPalette(secondary);
    row->addWidget(m_time, 0, Qt::AlignTop);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(NotchFont::system(13));
    m_text->setText(m_entry.text);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMaximumHeight(3 * QFontMetrics(m_text->font()).lineSpacing());
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_text->setCursor(Qt::PointingHandCursor);
    m_text->installEventFilter(this);
    row->addWidget(m_text, 1, Qt::AlignTop);

    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    actions->addWidget(m_copyButton);
    actions->addWidget(m_menuButton);
    m_copyButton->setToolTip(QStringLiteral("Copy"));
    connect(m_copyButton, &QToolButton::clicked, this, [this] { m_page.copy(this); });
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(makeMenu(m_menuButton));
    QSizePolicy keep = m_actions->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_actions->setSizePolicy(keep);
    row->addWidget(m_actions, 0, Qt::AlignTop);
    refreshLook();
}

QMenu *DictationHistoryRow::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Copy"), this, [this] { m_page.copy(this); });
    menu->addAction(QStringLiteral("Paste Again"), this, [this] { m_page.pasteAgain(m_entry); });
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Delete"), this, [this] { m_page.deleteEntry(m_entry); });
    remove->setProperty("destructive", true);
    return menu;
}

void DictationHistoryRow::setSeparator(bool separator)
{
    if (separator == m_separator)
        return;
    m_separator = separator;
    update();
}

void DictationHistoryRow::showCopied()
{
    m_copied = true;
    refreshLook();
    m_copiedTimer = m_clock.after(1, [this] {
        m_copied = false;
        refreshLook();
    });
}

bool DictationHistoryRow::actionsVisible() const
{
    return m_page.hovered() == m_entry.id || m_copied;
}

void DictationHistoryRow::refreshLook()
{
    auto *copy = static_cast<RoundSymbolButton *>(m_copyButton);
    if (m_copied)
        copy->setLook(QStringLiteral("checkmark"), copiedGreen, 0.2f);
    else
        copy->setLook(QStringLiteral("doc.on.doc"), std::nullopt, 0.1f);
    m_actions->setVisible(actionsVisible());
    update();
}

void DictationHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(6, 0, -6, 0);
    if (m_page.hovered() == m_entry.id) {
        QPainterPath back;
        back.addRoundedRect(inner, 9, 9);
        p.fillPath(back, primaryAt(palette(), 0.06f));
    }
    if (m_separator)
        p.fillRect(QRectF(inner.left() + 62, inner.top(), inner.width() - 62 - 10, 0.5), primaryAt(palette(), 0.08f));
}

void DictationHistoryRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_page.setHovered(m_entry.id);
}

void DictationHistoryRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Another row may have taken the pointer already.
    if (m_page.hovered() == m_entry.id)
        m_page.setHovered(std::nullopt);
}

void DictationHistoryRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool DictationHistoryRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_page.copy(this);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
