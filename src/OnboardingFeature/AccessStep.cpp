#include "OnboardingFeature/AccessStep.h"

#include "DesignSystem/Tokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int rowPaddingH = 10;
constexpr int rowPaddingV = 8;

QColor withAlpha(QColor c, float alpha)
{
    c.setAlphaF(alpha);
    return c;
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// Text in the secondary style: the window's text colour at 0.6, following palette changes (the
// desktop's light or dark scheme).
class SecondaryLabel : public QLabel
{
public:
    SecondaryLabel(const QString &text, const QFont &font, QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(font);
        setWordWrap(true);
        recolour();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            recolour();
    }

private:
    void recolour()
    {
        // Derived from the inherited palette, not from this label's own, which already holds the
        // derived colour; setting an equal colour again would only loop.
        const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
        const QColor wanted = withAlpha(inherited.color(QPalette::WindowText), 0.6f);
        if (palette().color(QPalette::WindowText) == wanted)
            return;
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, wanted);
        setPalette(pal);
    }
};

// One group of the form: a rounded box, its rows separated by hairlines.
class FormBox : public QWidget
{
public:
    explicit FormBox(QWidget *parent)
        : QWidget(parent)
        , m_rows(new QVBoxLayout(this))
    {
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
    }

    void addRow(QWidget *row)
    {
        row->setParent(this);
        row->setContentsMargins(rowPaddingH, rowPaddingV, rowPaddingH, rowPaddingV);
        m_rows->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        const bool dark = isDark(palette());
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(box, withAlpha(text, dark ? 0.05f : 0.035f));
        p.setPen(QPen(withAlpha(text, dark ? 0.1f : 0.08f), 1));
        p.drawPath(box);

        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 1; i < m_rows->count(); ++i) {
            const QWidget *row = m_rows->itemAt(i)->widget();
            if (row && !row->isHidden())
                p.drawLine(rowPaddingH, row->geometry().top(), width() - rowPaddingH - 1, row->geometry().top());
        }
    }

private:
    QVBoxLayout *m_rows;
};

// An on/off switch: a capsule with a round knob, the highlight colour when on and a faint track
// when off. A click or Space flips it.
class Switch : public QAbstractButton
{
public:
    explicit Switch(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(36, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
        p.fillPath(capsule, isChecked() ? palette().color(QPalette::Highlight)
                                        : withAlpha(palette().color(QPalette::WindowText), 0.18f));
        const qreal knob = track.height() - 4;
        const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        const QRectF knobRect(x, track.top() + 2, knob, knob);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(knobRect.translated(0, 0.5));
        p.setBrush(Qt::white);
        p.drawEllipse(knobRect);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(palette().color(QPalette::Highlight), 0.5f), 2));
            p.drawPath(capsule);
        }
    }
};

// A bordered prominent button at the large control size: filled with the highlight colour,
// its title in the highlighted-text colour.
class ProminentButton : public QPushButton
{
public:
    ProminentButton(const QString &title, QWidget *parent)
        : QPushButton(title, parent)
    {
        setFont(NotchFont::system(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        return {std::max(int(std::ceil(fm.horizontalAdvance(text()))) + 2 * padX, minWidth), height_};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        if (isDown())
            fill = fill.darker(115);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.fillPath(shape, fill);
        if (hasFocus()) {
            p.setPen(QPen(withAlpha(palette().color(QPalette::Highlight), 0.5f), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        }
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int padX = 20;
    static constexpr int minWidth = 96;
    static constexpr int height_ = 30;
    static constexpr qreal radius = 7;
};

} // namespace

AccessStep::AccessStep(const QString &title, const QList<AccessItem> &items, BoolBinding startAtLogin,
                       std::function<void()> next, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_binding(std::move(startAtLogin))
    , m_title(new QLabel(this))
    , m_switch(new Switch(this))
    , m_rowsBox(new FormBox(this))
    , m_footer(new SecondaryLabel(QStringLiteral("Your data stays on this computer."),
                                  NotchFont::style(TextStyle::callout), this))
    , m_continue(new ProminentButton(QStringLiteral("Continue"), this))
{
    setFixedSize(contentSize);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 32, 0, 0);
    page->setSpacing(0);

    // Header.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(32, 0, 32, 0);
    header->setSpacing(4);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setFont(NotchFont::system(22, QFont::Bold));
    header->addWidget(m_title);
    header->addWidget(new SecondaryLabel(
        QStringLiteral("Turn on what you need. You can change it later in Settings."), NotchFont::body(), this));
    page->addLayout(header);

    // The form scrolls when the rows are more than the page can hold.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *form = new QWidget;
    form->setAutoFillBackground(false);
    auto *groups = new QVBoxLayout(form);
    groups->setContentsMargins(20, 20, 20, 8);
    groups->setSpacing(20);

    auto *switchBox = new FormBox(form);
    auto *switchRow = new QWidget;
    auto *switchLine = new QHBoxLayout(switchRow);
    switchLine->setContentsMargins(0, 0, 0, 0);
    auto *switchTitle = new QLabel(switchRow);
    switchTitle->setTextFormat(Qt::PlainText);
    switchTitle->setText(QStringLiteral("Start at login"));
    switchTitle->setFont(NotchFont::body());
    m_switch->setParent(switchRow);
    m_switch->setAccessibleName(switchTitle->text());
    switchLine->addWidget(switchTitle, 0, Qt::AlignVCenter);
    switchLine->addStretch(1);
    switchLine->addWidget(m_switch, 0, Qt::AlignVCenter);
    switchBox->addRow(switchRow);
    groups->addWidget(switchBox);

    auto *accessGroup = new QVBoxLayout;
    accessGroup->setSpacing(6);
    m_rowsBox->setParent(form);
    for (const AccessItem &item : items) {
        auto *row = new AccessRow(item, clock);
        row->setObjectName(item.id);
        static_cast<FormBox *>(m_rowsBox)->addRow(row);
        m_rows.append(row);
    }
    m_rowsBox->setVisible(!m_rows.isEmpty());
    m_footer->setParent(form);
    m_footer->setContentsMargins(rowPaddingH, 0, rowPaddingH, 0);
    accessGroup->addWidget(m_rowsBox);
    accessGroup->addWidget(m_footer);
    groups->addLayout(accessGroup);
    groups->addStretch(1);
    scroll->setWidget(form);
    page->addWidget(scroll, 1);

    // Bottom bar.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 20, 20, 20);
    bar->addStretch(1);
    m_continue->setDefault(true);
    bar->addWidget(m_continue);
    page->addLayout(bar);

    connect(m_continue, &QPushButton::clicked, this, [next = std::move(next)] {
        if (next)
            next();
    });
    // Return is the window's default action wherever the focus is, as on a dialog.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_continue, &QPushButton::click);
    }

    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_binding.set)
            m_binding.set(on);
        showBinding();
    });
    if (m_binding.observe)
        m_binding.observe(this, [this] { showBinding(); });
    showBinding();
}

void AccessStep::showBinding()
{
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(m_binding.get ? m_binding.get() : false);
    m_switch->update();
}
