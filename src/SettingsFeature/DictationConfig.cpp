#include "SettingsFeature/DictationConfig.h"

#include "DesignSystem/AccessRow.h"
#include "DesignSystem/SymbolView.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "Domain/PreferencesService.h"
#include "SettingsFeature/DictationHistory.h"
#include "SettingsFeature/DictationSettings.h"
#include "SettingsFeature/HotkeyRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

// The permission walk: one request at a time, in list order, each only while not yet asked.
QCoro::Task<> askInTurn(QList<AccessItem> items)
{
    for (const AccessItem &item : items) {
        if (item.status && item.status() == AccessStatus::notAsked && item.request)
            co_await item.request();
    }
}

QToolButton *symbolButton(const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap(QSize(18, 18) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, QRectF(0, 0, 18, 18), symbol, 18,
                   SettingsStyle::color(parent ? parent->palette() : QPalette(), SettingsStyle::Tone::secondary));
    p.end();
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

DictationConfig::DictationConfig(Inputs inputs, Clock &clock, QWidget *parent)
    : SettingsForm(parent)
    , m_preferences(inputs.preferences)
    , m_dictation(inputs.dictation)
    , m_push(std::move(inputs.push))
    , m_clock(clock)
{
    // The hot key.
    auto *hotkeyRow = new QWidget;
    auto *hotkeyLayout = new QHBoxLayout(hotkeyRow);
    hotkeyLayout->setContentsMargins(0, 0, 0, 0);
    hotkeyLayout->addWidget(new ToneLabel(QStringLiteral("Hotkey"), NotchFont::body(), SettingsStyle::Tone::primary));
    hotkeyLayout->addStretch(1);
    PreferencesService *preferences = &m_preferences;
    const QPointer<DictationSettings> dictation(&m_dictation);
    m_recorder = new HotkeyRecorder([preferences] { return preferences->dictationHotkey(); },
                                    [preferences](const std::optional<Hotkey> &key) { preferences->setDictationHotkey(key); },
                                    [dictation] {
                                        if (dictation)
                                            requestMissingPermissions(dictation->access());
                                    },
                                    inputs.recording);
    hotkeyLayout->addWidget(m_recorder);
    connect(preferences, &PreferencesService::dictationHotkeyChanged, m_recorder, &HotkeyRecorder::refresh);
    addSection()->addRow(hotkeyRow);

    // The custom words.
    m_words = addSection(QStringLiteral("Words"));
    connect(preferences, &PreferencesService::dictationWordsChanged, this, &DictationConfig::wordsChanged);
    rebuildWords();

    // The permissions.
    FormSection *access = addSection();
    for (const AccessItem &item : m_dictation.access()) {
        auto *row = new AccessRow(item, clock);
        access->addRow(row);
        m_accessRows << row;
    }
    // Without items the section would only leave a gap.
    access->setVisible(!m_accessRows.isEmpty());

    // The history.
    m_history = new LinkRow(QStringLiteral("History"));
    connect(m_history, &LinkRow::clicked, this, [this] {
        if (m_push)
            m_push(new DictationHistory(m_dictation, m_clock), QStringLiteral("History"));
    });
    addSection()->addRow(m_history);

    // The model.
    auto *removeRow = new QWidget;
    auto *removeLayout = new QHBoxLayout(removeRow);
    removeLayout->setContentsMargins(0, 0, 0, 0);
    m_remove = new QPushButton(removeRow);
    m_remove->setFlat(true);
    m_remove->setAutoDefault(false);
    m_remove->setCursor(Qt::PointingHandCursor);
    QString removeTitle = QStringLiteral("Remove model · ") + m_dictation.modelSize();
    m_remove->setText(removeTitle.replace(QLatin1Char('&'), QStringLiteral("&&")));
    SettingsStyle::setButtonTone(m_remove, SettingsStyle::Tone::red);
    connect(m_remove, &QPushButton::clicked, this, &DictationConfig::confirmRemove);
    removeLayout->addWidget(m_remove);
    removeLayout->addStretch(1);
    addSection()->addRow(removeRow);
}

void DictationConfig::requestMissingPermissions(const QList<AccessItem> &items)
{
    askInTurn(items);
}

void DictationConfig::wordsChanged()
{
    const QList<DictationWord> words = m_preferences.dictationWords();
    if (words.size() != m_wordRows.size()) {
        rebuildWords();
        return;
    }
    // Same rows: only texts changed (usually by typing in them), so the fields stay, with their
    // focus and cursor.
    for (int i = 0; i < words.size(); ++i) {
        if (m_wordRows[i].heard->text() != words[i].heard)
            m_wordRows[i].heard->setText(words[i].heard);
        if (m_wordRows[i].written->text() != words[i].written)
            m_wordRows[i].written->setText(words[i].written);
    }
}

void DictationConfig::rebuildWords()
{
    m_words->clearRows();
    m_wordRows.clear();
    const QList<DictationWord> words = m_preferences.dictationWords();
    PreferencesService *preferences = &m_preferences;
    for (int i = 0; i < words.size(); ++i) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *heard = new QLineEdit(words[i].heard, row);
        heard->setPlaceholderText(QStringLiteral("Heard"));
        heard->setAccessibleName(QStringLiteral("Heard"));
        auto *arrow = new SymbolView(QStringLiteral("arrow.right"), 14,
                                     SettingsStyle::color(palette(), SettingsStyle::Tone::secondary), row);
        auto *written = new QLineEdit(words[i].written, row);
        written->setPlaceholderText(QStringLiteral("Written"));
        written->setAccessibleName(QStringLiteral("Written"));
        QToolButton *remove = symbolButton(QStringLiteral("minus.circle"), row);
        remove->setAccessibleName(QStringLiteral("Remove"));
        layout->addWidget(heard, 1);
        layout->addWidget(arrow);
        layout->addWidget(written, 1);
        layout->addWidget(remove);
        // Every keystroke stores the whole list; the row's position is its identity.
        connect(heard, &QLineEdit::textEdited, this, [preferences, i](const QString &text) {
            preferences->modifyDictationWords([&](QList<DictationWord> &list) {
                if (i < list.size())
                    list[i].heard = text;
            });
        });
        connect(written, &QLineEdit::textEdited, this, [preferences, i](const QString &text) {
            preferences->modifyDictationWords([&](QList<DictationWord> &list) {
                if (i < list.size())
                    list[i].written = text;
            });
        });
        connect(remove, &QToolButton::clicked, this, [preferences, i] {
            preferences->modifyDictationWords([i](QList<DictationWord> &list) {
                if (i < list.size())
                    list.removeAt(i);
            });
        });
        m_words->addRow(row);
        m_wordRows << WordRow{heard, written, remove};
    }
    auto *addRow = new QWidget;
    auto *addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    m_add = symbolButton(QStringLiteral("plus"), addRow);
    m_add->setAccessibleName(QStringLiteral("Add"));
    connect(m_add, &QToolButton::clicked, this, [preferences] {
        preferences->modifyDictationWords([](QList<DictationWord> &list) { list.append(DictationWord{}); });
    });
    addLayout->addWidget(m_add);
    addLayout->addStretch(1);
    m_words->addRow(addRow);
}

void DictationConfig::confirmRemove()
{
    openConfirmation(m_confirmation, this, QStringLiteral("Remove the dictation model?"), QString(), QStringLiteral("Remove"),
                     [this] { m_dictation.remove(); });
}
