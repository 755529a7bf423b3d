#include "SettingsFeature/AboutPage.h"

#include "DesignSystem/Tokens.h"
#include "SettingsFeature/AcknowledgementsSheet.h"
#include "SettingsFeature/ProductInfo.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int iconSide = 64;

// The application's icon at 64 × 64. Without one (a build run from its tree before the icon is
// installed) it draws the notch itself: a black rounded square with a white capsule at the top.
class AppIconView : public QWidget
{
public:
    explicit AppIconView(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(iconSide, iconSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QIcon icon = QGuiApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, rect());
            return;
        }
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        QPainterPath square;
        square.addRoundedRect(box, 12, 12);
        p.fillPath(square, Qt::black);
        const QRectF notch(box.center().x() - 14, box.top() + 9, 28, 9);
        QPainterPath capsule;
        capsule.addRoundedRect(notch, 4.5, 4.5);
        p.fillPath(capsule, Qt::white);
    }
};

} // namespace

bool isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

AboutPage::AboutPage(Inputs inputs, QWidget *parent)
    : SettingsForm(parent)
    , m_inputs(std::move(inputs))
{
    // The header: a row of its own, centred.
    auto *headerSection = addSection();
    auto *header = new QWidget;
    auto *stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 8, 0, 8);
    stack->setSpacing(6);
    stack->addWidget(new AppIconView(header), 0, Qt::AlignHCenter);
    stack->addSpacing(8);
    auto *name = new ToneLabel(QStringLiteral("Nuvek"), NotchFont::system(17, QFont::DemiBold),
                               SettingsStyle::Tone::primary, header);
    stack->addWidget(name, 0, Qt::AlignHCenter);
    m_version = new ToneLabel(ProductInfo::versionLine(), NotchFont::style(TextStyle::body),
                              SettingsStyle::Tone::secondary, header);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_version, 0, Qt::AlignHCenter);
    if (m_inputs.checkForUpdates) {
        stack->addSpacing(8);
        m_update = new QPushButton(QStringLiteral("Check for Updates…"), header);
        m_update->setAutoDefault(false);
        connect(m_update, &QPushButton::clicked, this, [this] { m_inputs.checkForUpdates(); });
        stack->addWidget(m_update, 0, Qt::AlignHCenter);
    }
    headerSection->addRow(header);

    auto *help = addSection(QStringLiteral("Help"));
    addLink(help, QStringLiteral("What’s New"), QStringLiteral("Changes in this version"),
            [this] { open(ProductInfo::websitePage(QStringLiteral("/changelog"))); });
    addLink(help, QStringLiteral("Welcome Tour"), QStringLiteral("See the main features again in one minute"), [this] {
        if (m_inputs.showTour)
            m_inputs.showTour();
    });
    addLink(help, QStringLiteral("Send Feedback…"), QStringLiteral("Report a bug or share an idea"), [this] {
        if (m_inputs.sendFeedback)
            m_inputs.sendFeedback();
    });
    addLink(help, QStringLiteral("Contact Support"), ProductInfo::supportAddress(),
            [this] { open(ProductInfo::supportMailLink()); });

    auto *legal = addSection();
    addLink(legal, QStringLiteral("Acknowledgements"), QStringLiteral("Open-source software in Nuvek"),
            [this] { showAcknowledgements(); });
    addLink(legal, QStringLiteral("Privacy Policy"), QString(),
            [this] { open(ProductInfo::websitePage(QStringLiteral("/privacy"))); });
    addLink(legal, QStringLiteral("Terms of Use"), QString(),
            [this] { open(ProductInfo::websitePage(QStringLiteral("/terms"))); });
    legal->setFooter(ProductInfo::copyright());
    legal->footer()->setAlignment(Qt::AlignHCenter);
}

LinkRow *AboutPage::addLink(FormSection *section, const QString &title, const QString &subtitle,
                            std::function<void()> action)
{
    auto *row = new LinkRow(title, subtitle);
    connect(row, &QAbstractButton::clicked, this, std::move(action));
    section->addRow(row);
    m_links << row;
    return row;
}

LinkRow *AboutPage::linkRow(const QString &title) const
{
    for (LinkRow *row : m_links) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

void AboutPage::open(const QUrl &url) const
{
    if (m_inputs.openUrl && isOpenableLink(url))
        m_inputs.openUrl(url);
}

void AboutPage::showAcknowledgements()
{
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto *sheet = new AcknowledgementsSheet(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}
