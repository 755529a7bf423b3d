#pragma once

#include "Domain/DictationValues.h"
#include "Platform/Clock.h"

#include <QDate>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <optional>

class DictationSettings;
class PasteHandOff;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SymbolView;

// The entries of one local calendar day, in history order.
struct DictationDayGroup
{
    QDate day;
    QList<DictationEntry> entries;

    bool operator==(const DictationDayGroup &) const = default;
};

namespace DictationHistoryList {

// The history's entries whose text contains `search` (case-insensitively; an empty search keeps
// all, a search of one space does not), grouped by the day of their date in `zone`: an entry
// joins the last group when that group has its day, else starts a new one. With the history
// newest first, each day is one group and the days run newest first.
QList<DictationDayGroup> group(const QList<DictationEntry> &history, const QString &search, const QTimeZone &zone);

// "TODAY", "YESTERDAY", else the weekday, day and month in upper case, in the locale's order
// ("MONDAY, JULY 14"; "MONTAG, 14. JULI" in German).
QString dayTitle(const QDate &day, const QDate &today, const QLocale &locale);

// The time of an entry as the locale writes a short time, hours and minutes ("9:41 AM").
QString timeText(const QDateTime &date, const QLocale &locale);

// Whether the row at `index` of a group has a hairline above it: never the first; otherwise
// unless the pointer is over it or over the row above it.
bool separatorAbove(const QList<DictationEntry> &entries, int index, const std::optional<QUuid> &hovered);

} // namespace DictationHistoryList

class DictationHistoryRow;

// The dictation history page: a search field, the entries grouped by day under their day titles,
// and a footer with the number of entries (all of them, whatever the search) and "Clear
// History…", which asks "Clear the dictation history?" before it clears. A row shows the time
// and up to three lines of text; a click on the text, its copy button or "Copy" puts the text on
// the clipboard and shows a green checkmark for 1 s. Its menu ("Copy", "Paste Again",
// "Delete") also opens on a right click. "Paste Again" first hands the keyboard back to the
// window the user came from (PasteHandOff). The page changes no history itself: it shows the new
// history when the settings object has it.
class DictationHistory : public QScrollArea
{
    Q_OBJECT
public:
    DictationHistory(DictationSettings &dictation, Clock &clock, QWidget *parent = nullptr);
    ~DictationHistory() override;

    QLineEdit *searchField() const { return m_search; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *clearButton() const { return m_clear; }
    // The list box (hidden while no entry matches), the day titles and the rows shown.
    QWidget *listBox() const { return m_box; }
    QStringList dayTitles() const;
    QList<DictationHistoryRow *> rows() const { return m_rows; }
    QMessageBox *clearConfirmation() const { return m_confirmation; }
    PasteHandOff *pasteHandOff() const { return m_handOff; }

    std::optional<QUuid> hovered() const { return m_hovered; }
    void setHovered(std::optional<QUuid> id);
    // The row actions, as the row and its menu call them.
    void copy(DictationHistoryRow *row);
    void pasteAgain(const DictationEntry &entry);
    void deleteEntry(const DictationEntry &entry);

private:
    void rebuild();
    void updateSeparators();
    void confirmClear();

    DictationSettings &m_dictation;
    Clock &m_clock;
    PasteHandOff *m_handOff;
    QLineEdit *m_search;
    QWidget *m_box;
    QVBoxLayout *m_boxLayout;
    QLabel *m_count;
    QPushButton *m_clear;
    QList<QWidget *> m_headers;
    QList<DictationHistoryRow *> m_rows;
    std::optional<QUuid> m_hovered;
    QPointer<QMessageBox> m_confirmation;
};

// One entry of the history page.
class DictationHistoryRow : public QWidget
{
    Q_OBJECT
public:
    DictationHistoryRow(DictationEntry entry, int indexInGroup, DictationHistory &page, Clock &clock,
                        QWidget *parent = nullptr);

    const DictationEntry &entry() const { return m_entry; }
    int indexInGroup() const { return m_index; }
    bool separator() const { return m_separator; }
    void setSeparator(bool separator);
    bool isCopied() const { return m_copied; }
    // Copy feedback: the checkmark for 1 s.
    void showCopied();
    bool actionsVisible() const;
    QLabel *textLabel() const { return m_text; }
    QLabel *timeLabel() const { return m_time; }
    QToolButton *copyButton() const { return m_copyButton; }
    QToolButton *menuButton() const { return m_menuButton; }
    // A new row menu: "Copy", "Paste Again", a divider, "Delete".
    QMenu *makeMenu(QWidget *parent);
    void refreshLook();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DictationEntry m_entry;
    int m_index;
    DictationHistory &m_page;
    Clock &m_clock;
    ClockTimer m_copiedTimer;
    bool m_separator = false;
    bool m_copied = false;
    QLabel *m_time;
    QLabel *m_text;
    QWidget *m_actions;
    QToolButton *m_copyButton;
    QToolButton *m_menuButton;
};
