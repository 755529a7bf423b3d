#include "SettingsFeature/WidgetsPane.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "Domain/PreferencesService.h"
#include "SettingsFeature/DictationConfig.h"
#include "SettingsFeature/DictationSettings.h"
#include "SettingsFeature/SettingsForm.h"
#include "SettingsFeature/SwitchRow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The widget's badge: a white "mic.fill" on a 28 × 28 red rounded square.
class MicBadge : public QWidget
{
public:
    explicit MicBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(square, QColor::fromRgbF(1.0f, 0.27f, 0.23f));
        Symbols::paint(p, QRectF(rect()), QStringLiteral("mic.fill"), 13, Qt::white);
    }
};

bool isReady(const DictationModelState &model)
{
    return std::holds_alternative<DictationModelReady>(model);
}

} // namespace

WidgetsPane::WidgetsPane(PreferencesService &preferences, DictationSettings &dictation, Clock &clock, QWidget *parent)
    : NavigationStack(new SettingsForm, QStringLiteral("Widgets"), parent)
    , m_preferences(preferences)
    , m_dictation(dictation)
    , m_clock(clock)
{
    auto *form = static_cast<SettingsForm *>(currentPage());
    m_section = form->addSection();
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new MicBadge(m_row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ToneLabel(QStringLiteral("Dictation"), NotchFont::body(), SettingsStyle::Tone::primary, m_row));
    auto *subtitle = new ToneLabel(QStringLiteral("Hold a key, speak, the text is pasted at the cursor."),
                                   NotchFont::style(TextStyle::callout), SettingsStyle::Tone::secondary, m_row);
    // Wraps rather than widen the row past the window.
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1); // takes the free width, as a spacer would

    m_progress = new QProgressBar(m_row);
    m_progress->setFixedWidth(80);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    row->addWidget(m_progress);

    m_hotkey = new QPushButton(m_row);
    m_hotkey->setFlat(true);
    m_hotkey->setAutoDefault(false);
    m_hotkey->setCursor(Qt::PointingHandCursor);
    SettingsStyle::setButtonTone(m_hotkey, SettingsStyle::Tone::secondary);
    connect(m_hotkey, &QPushButton::clicked, this, [this] { open(true); });
    row->addWidget(m_hotkey);

    m_switch = new ToggleSwitch(m_row);
    m_switch->setAccessibleName(QStringLiteral("Dictation"));
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        m_preferences.setDictationOn(on);
        // A value the setting did not take shows at once.
        refresh();
    });
    row->addWidget(m_switch);
    m_row->installEventFilter(this);
    m_section->addRow(m_row);
    m_section->setFooter(
        QStringLiteral("Turned-off widgets do not show in the notch and do not use the microphone or any data."));

    connect(&m_preferences, &PreferencesService::dictationOnChanged, this, &WidgetsPane::refresh);
    connect(&m_preferences, &PreferencesService::dictationHotkeyChanged, this, &WidgetsPane::refresh);
    connect(&m_preferences, &PreferencesService::dictationModelChanged, this, &WidgetsPane::refresh);
    connect(&m_preferences, &PreferencesService::dictationModelChanged, this, &WidgetsPane::modelChanged);
    refresh();
}

void WidgetsPane::refresh()
{
    const DictationModelState model = m_preferences.dictationModel();
    const auto *downloading = std::get_if<DictationModelDownloading>(&model);
    m_progress->setVisible(downloading != nullptr);
    if (downloading)
        m_progress->setValue(int(std::clamp(downloading->fraction, 0.0, 1.0) * 1000));
    m_hotkey->setVisible(isReady(model));
    const std::optional<Hotkey> hotkey = m_preferences.dictationHotkey();
    QString title = (hotkey ? hotkey->label : QStringLiteral("Set hotkey")) + QStringLiteral(" ›");
    m_hotkey->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_preferences.dictationOn());
}

void WidgetsPane::open(bool recording)
{
    if (depth() > 1)
        return;
    QPointer<NavigationStack> stack(this);
    DictationConfig::Inputs inputs{m_preferences, m_dictation, recording, [stack](QWidget *page, const QString &title) {
                                           if (stack)
                                               stack->push(page, title);
                                       }};
    push(new DictationConfig(std::move(inputs), m_clock), QStringLiteral("Dictation"));
}

void WidgetsPane::rowTapped()
{
    if (isReady(m_preferences.dictationModel()))
        open(false);
}

void WidgetsPane::modelChanged()
{
    if (m_preferences.dictationOn() && isReady(m_preferences.dictationModel()) && !m_preferences.dictationHotkey())
        open(true);
}

bool WidgetsPane::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks on the button and the switch reach them; the rest of the row, its labels and
    // empty space included, opens the page.
    if (watched == m_row && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        rowTapped();
        return true;
    }
    return NavigationStack::eventFilter(watched, event);
}
