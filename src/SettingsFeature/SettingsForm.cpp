#include "SettingsFeature/SettingsForm.h"

#include "DesignSystem/SymbolView.h"
#include "DesignSystem/Tokens.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int rowPaddingH = 10;
constexpr int rowPaddingV = 8;
constexpr qreal boxRadius = 8;

QColor withAlpha(QColor c, float alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The rounded box of a section, with hairlines between its visible rows.
class SectionBox : public QWidget
{
public:
    explicit SectionBox(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        const bool dark = SettingsStyle::isDark(palette());
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), boxRadius, boxRadius);
        p.fillPath(box, withAlpha(text, dark ? 0.05f : 0.035f));
        p.setPen(QPen(withAlpha(text, dark ? 0.1f : 0.08f), 1));
        p.drawPath(box);

        p.setRenderHint(QPainter::Antialiasing, false);
        bool first = true;
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (!w || w->isHidden())
                continue;
            if (!first) {
                const int y = w->geometry().top();
                p.drawLine(rowPaddingH, y, width() - rowPaddingH - 1, y);
            }
            first = false;
        }
    }
};

} // namespace

namespace SettingsStyle {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor color(const QPalette &palette, Tone tone)
{
    const QColor text = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::primary: return text;
    case Tone::secondary: return withAlpha(text, 0.6f);
    case Tone::tertiary: return withAlpha(text, 0.3f);
    case Tone::red: return isDark(palette) ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
    }
    return text;
}

void setButtonTone(QPushButton *button, Tone tone)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color(pal, tone));
    button->setPalette(pal);
}

} // namespace SettingsStyle

ToneLabel::ToneLabel(const QString &text, const QFont &font, SettingsStyle::Tone tone, QWidget *parent)
    : QLabel(parent)
    , m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    recolor();
}

void ToneLabel::setTone(SettingsStyle::Tone tone)
{
    m_tone = tone;
    recolor();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        recolor();
}

void ToneLabel::recolor()
{
    if (m_recoloring)
        return;
    // The tone derives from the palette this label inherits, not from its own (which holds the
    // derived colour already).
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QColor wanted = SettingsStyle::color(inherited, m_tone);
    if (palette().color(QPalette::WindowText) == wanted)
        return;
    m_recoloring = true;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, wanted);
    setPalette(pal);
    m_recoloring = false;
}

FormSection::FormSection(const QString &header, QWidget *parent)
    : QWidget(parent)
    , m_header(new QLabel(this))
    , m_box(new SectionBox(this))
    , m_rows(new QVBoxLayout(m_box))
    , m_footer(new ToneLabel(QString(), NotchFont::style(TextStyle::callout), SettingsStyle::Tone::secondary, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_header->setTextFormat(Qt::PlainText);
    m_header->setText(header);
    m_header->setFont(NotchFont::style(TextStyle::headline));
    m_header->setContentsMargins(rowPaddingH, 0, rowPaddingH, 0);
    m_header->setVisible(!header.isEmpty());

    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_box->hide();

    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(rowPaddingH, 0, rowPaddingH, 0);
    m_footer->hide();

    column->addWidget(m_header);
    column->addWidget(m_box);
    column->addWidget(m_footer);
}

void FormSection::addRow(QWidget *row)
{
    row->setParent(m_box);
    row->setContentsMargins(rowPaddingH, rowPaddingV, rowPaddingH, rowPaddingV);
    m_rows->addWidget(row);
    // Shown now, not on the layout's next pass, so a row added to a visible section is usable at once.
    row->show();
    m_box->show();
}

void FormSection::clearRows()
{
    // A row may be clearing its own section (a button's click changed the list), so rows leave
    // the layout now and are deleted once control is back in the event loop.
    for (QWidget *row : rows()) {
        m_rows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_box->hide();
}

QList<QWidget *> FormSection::rows() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (QWidget *w = m_rows->itemAt(i)->widget())
            out << w;
    }
    return out;
}

void FormSection::setFooter(const QString &text, SettingsStyle::Tone tone)
{
    m_footer->setText(text);
    m_footer->setTone(tone);
    m_footer->setVisible(!text.isEmpty());
}

SettingsForm::SettingsForm(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 4, 20, 12);
    m_column->setSpacing(20);
    m_column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

FormSection *SettingsForm::addSection(const QString &header)
{
    auto *section = new FormSection(header);
    addWidget(section);
    return section;
}

void SettingsForm::addWidget(QWidget *widget)
{
    // Before the closing stretch, so sections stay at the top.
    m_column->insertWidget(m_column->count() - 1, widget);
}

ActionRow::ActionRow(const QString &title, const QString &subtitle, const QString &buttonTitle, QWidget *parent)
    : QWidget(parent)
    , m_button(new QPushButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ToneLabel(title, NotchFont::style(TextStyle::body), SettingsStyle::Tone::primary, this);
    auto *subtitleLabel = new ToneLabel(subtitle, NotchFont::style(TextStyle::callout), SettingsStyle::Tone::secondary, this);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts);
    row->addStretch(1);
    // Doubled so an ampersand shows instead of becoming a keyboard mnemonic.
    m_button->setText(QString(buttonTitle).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_button->setAutoDefault(false);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
}

LinkRow::LinkRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_chevron(new SymbolView(QStringLiteral("chevron.right"), 14, QColor(), this))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ToneLabel(title, NotchFont::style(TextStyle::body), SettingsStyle::Tone::primary, this);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        m_subtitle = new ToneLabel(subtitle, NotchFont::style(TextStyle::callout), SettingsStyle::Tone::secondary, this);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts);
    row->addStretch(1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // The whole row is the button: its texts and chevron let clicks through.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron->setColor(SettingsStyle::color(palette(), SettingsStyle::Tone::tertiary));
}

QString LinkRow::subtitle() const
{
    return m_subtitle ? m_subtitle->text() : QString();
}

void LinkRow::paintEvent(QPaintEvent *)
{
    if (!isDown() && !hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = palette().color(isDown() ? QPalette::WindowText : QPalette::Highlight);
    tint.setAlphaF(isDown() ? 0.06f : 0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
}

void LinkRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_chevron->setColor(SettingsStyle::color(palette(), SettingsStyle::Tone::tertiary));
}

void openConfirmation(QPointer<QMessageBox> &open, QWidget *owner, const QString &question, const QString &message,
                      const QString &destructiveTitle, std::function<void()> confirm)
{
    if (open) {
        open->raise();
        return;
    }
    auto *box = new QMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setFont(owner->font()); // a window of its own inherits no font
    box->setIcon(QMessageBox::Warning);
    // The question is the box's text; a title bar as narrow as the box would cut it. Without a
    // title of its own the box carries the settings window's name.
    box->setText(question);
    if (!message.isEmpty())
        box->setInformativeText(message);
    QPushButton *destructive = box->addButton(destructiveTitle, QMessageBox::DestructiveRole);
    SettingsStyle::setButtonTone(destructive, SettingsStyle::Tone::red);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, owner,
                     [destructive, confirm = std::move(confirm)](QAbstractButton *clicked) {
                         if (clicked == destructive && confirm)
                             confirm();
                     });
    open = box;
    box->open();
}
