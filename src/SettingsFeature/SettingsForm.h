#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;
class SymbolView;

// The grouped-form look of the settings pages, built from the window's palette so that it reads
// the same on a light and on a dark desktop theme.
namespace SettingsStyle {

enum class Tone {
    primary,   // the window's text colour
    secondary, // the text colour at 60 %
    tertiary,  // the text colour at 30 %
    red,       // the desktop's red, for errors and destructive buttons
};

bool isDark(const QPalette &palette);
QColor color(const QPalette &palette, Tone tone);
// Sets the text colour of a button (for the red "Delete…").
void setButtonTone(QPushButton *button, Tone tone);

} // namespace SettingsStyle

// A plain-text label in one of the form's tones; the colour follows palette changes.
class ToneLabel : public QLabel
{
    Q_OBJECT
public:
    ToneLabel(const QString &text, const QFont &font, SettingsStyle::Tone tone, QWidget *parent = nullptr);

    SettingsStyle::Tone tone() const { return m_tone; }
    void setTone(SettingsStyle::Tone tone);

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolor();

    SettingsStyle::Tone m_tone;
    bool m_recoloring = false;
};

// One group of a form: an optional header, a rounded box whose rows are separated by hairlines,
// and an optional footer. The box is left out while it holds no row.
class FormSection : public QWidget
{
    Q_OBJECT
public:
    explicit FormSection(const QString &header = QString(), QWidget *parent = nullptr);

    // Adds a row to the box (the section takes ownership).
    void addRow(QWidget *row);
    // Deletes every row.
    void clearRows();
    QList<QWidget *> rows() const;

    // The footer line; hidden while empty.
    ToneLabel *footer() const { return m_footer; }
    void setFooter(const QString &text, SettingsStyle::Tone tone = SettingsStyle::Tone::secondary);
    QLabel *header() const { return m_header; }

private:
    QLabel *m_header;
    QWidget *m_box;
    QVBoxLayout *m_rows;
    ToneLabel *m_footer;
};

// A page of the settings window: a scrolling column of sections on the window's background.
class SettingsForm : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsForm(QWidget *parent = nullptr);

    FormSection *addSection(const QString &header = QString());
    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_column;
};

// A row with a title over a subtitle (2 apart, the subtitle in the callout font and the
// secondary colour) on the leading side, a flexible space, and a button.
class ActionRow : public QWidget
{
    Q_OBJECT
public:
    ActionRow(const QString &title, const QString &subtitle, const QString &buttonTitle, QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button;
};

// A borderless button as wide as its row: the title (body font) over an optional subtitle
// (callout, secondary), a flexible space and a "chevron.right" in the tertiary colour.
class LinkRow : public QAbstractButton
{
    Q_OBJECT
public:
    LinkRow(const QString &title, const QString &subtitle = QString(), QWidget *parent = nullptr);

    QString title() const { return text(); }
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ToneLabel *m_subtitle = nullptr;
    SymbolView *m_chevron;
};

// A window-modal confirmation owned by `owner` (so it goes with the page), titled with the
// question, with one destructive button that calls `confirm` and a Cancel that calls nothing
// (the default, and Escape). Opened with open(), never exec(); deleted when closed. While `open`
// still holds one, that one is raised instead; otherwise `open` holds the new one.
void openConfirmation(QPointer<QMessageBox> &open, QWidget *owner, const QString &question, const QString &message,
                      const QString &destructiveTitle, std::function<void()> confirm);
