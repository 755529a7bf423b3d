#include "SettingsFeature/AcknowledgementsSheet.h"

#include "DesignSystem/Tokens.h"
#include "SettingsFeature/SettingsForm.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The rounded, faintly filled box the text scrolls in.
class TextBox : public QWidget
{
public:
    explicit TextBox(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f); // the quaternary tone (10 %) at half opacity
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, fill);
    }
};

} // namespace

AcknowledgementsSheet::AcknowledgementsSheet(QWidget *parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setWindowTitle(QStringLiteral("Acknowledgements"));
    setFont(NotchFont::style(TextStyle::body)); // a window of its own inherits no font
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 360);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Acknowledgements"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(NotchFont::style(TextStyle::headline));
    column->addWidget(title);

    auto *box = new TextBox(this);
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(12, 12, 12, 12);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(NotchFont::style(TextStyle::caption));
    m_text->setPlainText(text());
    // The text sits on the box's fill, not on a field of its own.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    m_text->setFocusPolicy(Qt::ClickFocus);
    inside->addWidget(m_text);
    column->addWidget(box, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    m_done->setFocus();
}

QString AcknowledgementsSheet::text()
{
    QFile file(QStringLiteral(":/settings/acknowledgements.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
