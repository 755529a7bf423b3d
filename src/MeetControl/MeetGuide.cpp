#include "MeetControl/MeetGuide.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "MeetControl/GuidePalette.h"
#include "MeetControl/GuidePictures.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QUrl>

using namespace GuidePalette;

namespace {

constexpr qreal pad = 22;
constexpr qreal inner = MeetGuide::cardWidth - 2 * pad; // 416
constexpr qreal spacing = 16;

// A small markdown text (bold marks) laid out at a width.
struct Text
{
    std::unique_ptr<QTextDocument> doc = std::make_unique<QTextDocument>();
    Text(const QString &markdown, int size, qreal width, bool markdownText = true)
    {
        doc->setDocumentMargin(0);
        doc->setDefaultFont(NotchFont::system(size));
        if (markdownText)
            doc->setMarkdown(markdown, QTextDocument::MarkdownDialectCommonMark);
        else
            doc->setPlainText(markdown);
        doc->setTextWidth(width);
    }
    qreal height() const { return doc->size().height(); }
    void draw(QPainter &p, QPointF at, const QColor &color) const
    {
        p.save();
        p.translate(at);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, color);
        doc->documentLayout()->draw(&p, ctx);
        p.restore();
    }
};

const QString title = QStringLiteral("Turn on call controls");
const QString subtitle = QStringLiteral("Mute, turn off the camera and leave the call from the notch.");
const QString privacy = QStringLiteral("Nuvek uses this only to press mute, camera and leave in your call tab. It never reads your pages.");

}

struct MeetGuide::Layout
{
    qreal height = 0;
    QRectF close, stepRow, picture, textArea, privacy, back, primary, link;
    qreal subtitleHeight = 0;
    qreal privacyHeight = 0;
};

MeetGuide::MeetGuide(GuideBrowser browser, GuideStep &guide, TextOf text, QString extensionFolder, Actions actions,
                     QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_guide(&guide)
    , m_text(text)
    , m_extensionFolder(std::move(extensionFolder))
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    for (auto signal : {&GuideStep::valueChanged, &GuideStep::phaseChanged, &GuideStep::problemChanged})
        connect(&guide, signal, this, &MeetGuide::modelChanged);
    setFixedSize(sizeHint());
    m_lastSize = size();
    modelChanged();
}

MeetGuide::~MeetGuide() = default;

QString MeetGuide::privacyAddress()
{
    return QStringLiteral("https://nuvek.app/privacy#call-controls");
}

MeetGuide::Layout MeetGuide::layout() const
{
    Layout l;
    if (!m_guide)
        return l;
    const GuideStep &g = *m_guide;
    qreal y = pad;
    l.subtitleHeight = Text(subtitle, 13, inner - 40, false).height();
    l.close = QRectF(pad + inner - 28, y, 28, 28);
    y += std::max<qreal>(28, 24 + 4 + l.subtitleHeight) + spacing;
    if (g.phase() == GuideStep::Phase::steps) {
        l.stepRow = QRectF(pad, y, inner, 22);
        y += 22 + spacing;
    }
    l.picture = QRectF(pad, y, inner, 200);
    y += 200 + spacing;
    qreal textHeight = 0;
    if (g.phase() == GuideStep::Phase::steps) {
        const QStringList lines = textLines();
        textHeight = Text(lines.value(0), 15, inner).height();
        if (lines.size() > 1)
            textHeight += 4 + Text(lines.at(1), 13, inner, !g.problem()).height();
        textHeight = std::max<qreal>(44, textHeight);
    } else {
        textHeight = Text(QStringLiteral("x"), 13, inner, false).height();
    }
    l.textArea = QRectF(pad, y, inner, textHeight);
    y += textHeight + spacing;
    if (g.phase() == GuideStep::Phase::steps) {
        l.privacyHeight = Text(privacy + QStringLiteral(" How it works"), 12, inner - 24 - 22, false).height();
        l.privacy = QRectF(pad, y, inner, l.privacyHeight + 20);
        y += l.privacy.height() + spacing;
    }
    const QFontMetricsF fm(NotchFont::system(13, QFont::DemiBold));
    const qreal primaryWidth = std::max<qreal>(96, fm.horizontalAdvance(primaryTitle()) + 36);
    l.primary = QRectF(pad + inner - primaryWidth, y, primaryWidth, 34);
    if (g.phase() == GuideStep::Phase::steps && g.value() >= 1)
        l.back = QRectF(pad, y, QFontMetricsF(NotchFont::system(13, QFont::Medium)).horizontalAdvance(QStringLiteral("Back")) + 28, 34);
    y += 34 + pad;
    l.height = y;
    return l;
}

QSize MeetGuide::sizeHint() const
{
    return QSize(cardWidth, int(std::ceil(layout().height)));
}

QString MeetGuide::browserChip() const
{
    return m_browser.fullName();
}

QStringList MeetGuide::textLines() const
{
    if (!m_guide)
        return {};
    switch (m_guide->phase()) {
    case GuideStep::Phase::steps: {
        const auto t = m_text(m_browser, *m_guide, m_extensionFolder);
        QStringList lines{t.instruction};
        if (m_guide->problem())
            lines << *m_guide->problem();
        else if (t.detail)
            lines << *t.detail;
        return lines;
    }
    case GuideStep::Phase::checking:
        return {QStringLiteral("This takes a second.")};
    case GuideStep::Phase::done:
        break;
    }
    return {QStringLiteral("To turn it off, remove the Nuvek extension in ") + m_browser.fullName() + QLatin1Char('.')};
}

QString MeetGuide::primaryTitle() const
{
    if (!m_guide)
        return {};
    if (m_guide->phase() == GuideStep::Phase::done)
        return QStringLiteral("Done");
    return m_guide->value() == m_guide->lastStep() ? QStringLiteral("Check") : QStringLiteral("Next");
}

void MeetGuide::modelChanged()
{
    if (!m_guide)
        return;
    const bool checking = m_guide->phase() == GuideStep::Phase::checking;
    if (checking && !m_spinnerTimer)
        m_spinnerTimer = startTimer(16);
    else if (!checking && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
    const QSize wanted = sizeHint();
    if (wanted != m_lastSize) {
        m_lastSize = wanted;
        setFixedSize(wanted);
        if (m_actions.resize)
            m_actions.resize(wanted);
    }
    accessStepMaybe();
    update();
}

void MeetGuide::accessStepMaybe()
{
    // The access step asks by itself when it comes up; leaving and coming back asks again.
    const bool onAccessStep = m_guide->askAccess() && m_guide->value() == 3;
    if (onAccessStep && !m_accessAsked && m_actions.allow)
        m_actions.allow();
    m_accessAsked = onAccessStep;
}

void MeetGuide::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinnerTimer)
        return QWidget::timerEvent(event);
    // One turn every 0.8 s.
    m_spinnerAngle = (m_spinnerAngle + 360 * 16 / 800) % 360;
    update();
}

void MeetGuide::pressPrimary()
{
    if (!m_guide)
        return;
    switch (m_guide->phase()) {
    case GuideStep::Phase::checking:
        return;
    case GuideStep::Phase::done:
        if (m_actions.close)
            m_actions.close();
        return;
    case GuideStep::Phase::steps:
        if (m_guide->value() == m_guide->lastStep()) {
            if (m_actions.check)
                m_actions.check();
        } else {
            m_guide->setValue(m_guide->value() + 1);
        }
        return;
    }
}

void MeetGuide::pressBack()
{
    if (m_guide && m_guide->phase() == GuideStep::Phase::steps && m_guide->value() >= 1)
        m_guide->setValue(m_guide->value() - 1);
}

void MeetGuide::pressClose()
{
    if (m_actions.close)
        m_actions.close();
}

void MeetGuide::mouseReleaseEvent(QMouseEvent *event)
{
    const Layout l = layout();
    const QPointF at = event->position();
    if (l.close.contains(at))
        pressClose();
    else if (l.primary.contains(at))
        pressPrimary();
    else if (!l.back.isNull() && l.back.contains(at))
        pressBack();
    else if (!l.privacy.isNull() && l.privacy.contains(at) && at.y() > l.privacy.bottom() - 28 && m_actions.openUrl)
        m_actions.openUrl(QUrl(privacyAddress()));
}

void MeetGuide::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        pressPrimary();
    else if (event->key() == Qt::Key_Escape)
        pressClose();
    else
        QWidget::keyPressEvent(event);
}

void MeetGuide::paintEvent(QPaintEvent *)
{
    if (!m_guide)
        return;
    const GuideStep &g = *m_guide;
    const Layout l = layout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Card.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 23), 1));
    p.setBrush(cardFill);
    p.drawRoundedRect(card, 22, 22);

    // Header.
    p.setPen(cardText);
    p.setFont(NotchFont::system(17, QFont::DemiBold));
    p.drawText(QRectF(pad, pad, inner - 40, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
    Text(subtitle, 13, inner - 40, false).draw(p, QPointF(pad, pad + 28), grey);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 15));
    p.drawEllipse(l.close);
    Symbols::paint(p, l.close, QStringLiteral("xmark"), 12, grey);

    // Step row: browser chip, progress, counter.
    if (g.phase() == GuideStep::Phase::steps) {
        const QString name = browserChip();
        const QFont chipFont = NotchFont::system(11, QFont::DemiBold);
        const QRectF chip(l.stepRow.left(), l.stepRow.top(), QFontMetricsF(chipFont).horizontalAdvance(name) + 18, 22);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(chip, 11, 11);
        p.setFont(chipFont);
        p.setPen(chipText);
        p.drawText(chip, Qt::AlignCenter, name);
        const QString counter = QStringLiteral("Step %1 of %2").arg(g.value() + 1).arg(g.stepCount());
        const QFont counterFont = NotchFont::system(12);
        const qreal counterWidth = QFontMetricsF(counterFont).horizontalAdvance(counter);
        p.setFont(counterFont);
        p.setPen(counterGrey);
        p.drawText(QRectF(l.stepRow.right() - counterWidth, l.stepRow.top(), counterWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
                   counter);
        const qreal left = chip.right() + 10;
        const qreal width = l.stepRow.right() - counterWidth - 10 - left;
        const qreal segment = (width - 4 * (g.stepCount() - 1)) / g.stepCount();
        p.setPen(Qt::NoPen);
        for (int i = 0; i < g.stepCount(); ++i) {
            p.setBrush(i <= g.value() ? blue : QColor(255, 255, 255, 31));
            p.drawRoundedRect(QRectF(left + i * (segment + 4), l.stepRow.center().y() - 2, segment, 4), 2, 2);
        }
    }

    // Picture box.
    QPainterPath clip;
    clip.addRoundedRect(l.picture, 14, 14);
    p.save();
    p.setClipPath(clip);
    p.fillRect(l.picture, pictureFill);
    if (g.phase() == GuideStep::Phase::steps) {
        GuidePictures::paint(p, l.picture, m_browser.extensionsPage(), int(g.value()));
    } else if (g.phase() == GuideStep::Phase::checking) {
        const QRectF spinner(l.picture.center().x() - 14, l.picture.center().y() - 26, 28, 28);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 31), 3));
        p.drawEllipse(spinner.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(QPen(blue, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(spinner.adjusted(1.5, 1.5, -1.5, -1.5), (90 - m_spinnerAngle) * 16, -90 * 16);
        p.setFont(NotchFont::system(13));
        p.setPen(grey);
        p.drawText(QRectF(l.picture.left(), spinner.bottom() + 12, l.picture.width(), 20), Qt::AlignCenter,
                   QStringLiteral("Checking your call tab…"));
    } else {
        const QRectF badge(l.picture.center().x() - 24, l.picture.center().y() - 52, 48, 48);
        QColor halo = successGreen;
        halo.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(badge);
        Symbols::paint(p, badge, QStringLiteral("checkmark"), 26, successGreen);
        p.setPen(cardText);
        p.setFont(NotchFont::system(15, QFont::DemiBold));
        p.drawText(QRectF(l.picture.left(), badge.bottom() + 10, l.picture.width(), 20), Qt::AlignCenter,
                   QStringLiteral("Call controls are on"));
        p.setPen(grey);
        p.setFont(NotchFont::system(13));
        p.drawText(QRectF(l.picture.left(), badge.bottom() + 34, l.picture.width(), 18), Qt::AlignCenter,
                   QStringLiteral("Mute, camera and leave now work from the notch."));
    }
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 15), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(l.picture, 14, 14);

    // Text area.
    const QStringList lines = textLines();
    if (g.phase() == GuideStep::Phase::steps) {
        const Text instruction(lines.value(0), 15, inner);
        instruction.draw(p, l.textArea.topLeft(), cardText);
        const QPointF below(l.textArea.left(), l.textArea.top() + instruction.height() + 4);
        if (lines.size() > 1)
            Text(lines.at(1), 13, inner, !g.problem()).draw(p, below, g.problem() ? problemOrange : grey);
    } else {
        Text(lines.value(0), 13, inner, false).draw(p, l.textArea.topLeft(), grey);
    }

    // Privacy note.
    if (!l.privacy.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 10));
        p.drawRoundedRect(l.privacy, 12, 12);
        Symbols::paint(p, QRectF(l.privacy.left() + 12, l.privacy.top() + 10, 14, 14), QStringLiteral("lock"), 13, grey);
        Text note(privacy.toHtmlEscaped() + QStringLiteral(" <a href=\"x\" style=\"color:#64b5ff; text-decoration:none\">How it works</a>"),
                  12, inner - 24 - 22, false);
        note.doc->setHtml(privacy.toHtmlEscaped()
                          + QStringLiteral(" <span style=\"color:#64b5ff\">How it works</span>"));
        note.doc->setTextWidth(inner - 24 - 22);
        note.draw(p, QPointF(l.privacy.left() + 12 + 22, l.privacy.top() + 10), grey);
    }

    // Buttons.
    if (!l.back.isNull()) {
        p.setPen(backGrey);
        p.setFont(NotchFont::system(13, QFont::Medium));
        p.drawText(l.back, Qt::AlignCenter, QStringLiteral("Back"));
    }
    QColor primaryFill = blue;
    if (g.phase() == GuideStep::Phase::checking)
        primaryFill.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(primaryFill);
    p.drawRoundedRect(l.primary, 17, 17);
    p.setPen(Qt::white);
    p.setFont(NotchFont::system(13, QFont::DemiBold));
    p.drawText(l.primary, Qt::AlignCenter, primaryTitle());
}
