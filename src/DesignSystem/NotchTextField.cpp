#include "DesignSystem/NotchTextField.h"

#include "DesignSystem/Tokens.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

NotchTextField::NotchTextField(QString placeholder, std::function<void()> onSubmit, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_onSubmit(std::move(onSubmit))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    layout->addWidget(m_edit);

    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setFont(NotchFont::body());
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setContentsMargins(0, 0, 0, 0);
    m_edit->setPlaceholderText(placeholder);
    // Shown without a focus chain entry so opening a view never moves the keyboard into it.
    m_edit->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, NotchColor::primary);
    pal.setColor(QPalette::PlaceholderText, NotchColor::secondary);
    pal.setColor(QPalette::Highlight, QColor(255, 255, 255, 80));
    pal.setColor(QPalette::HighlightedText, NotchColor::primary);
    m_edit->setPalette(pal);
    m_edit->setAutoFillBackground(false);

    connect(m_edit, &QLineEdit::textChanged, this, &NotchTextField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
}

QString NotchTextField::text() const
{
    return m_edit->text();
}

void NotchTextField::setText(const QString &text)
{
    if (text != m_edit->text())
        m_edit->setText(text);
}

QString NotchTextField::placeholder() const
{
    return m_edit->placeholderText();
}

void NotchTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), NotchRadius::field, NotchRadius::field);
    p.fillPath(background, NotchColor::track);
}
