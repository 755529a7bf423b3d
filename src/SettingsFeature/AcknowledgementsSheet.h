#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The acknowledgements of the open-source software in this build: a 420 × 360 window-modal
// sheet with the title, the text in a scrolling rounded box (selectable, shown verbatim) and
// "Done", which Return also presses.
class AcknowledgementsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit AcknowledgementsSheet(QWidget *parent = nullptr);

    // The text as built into the program.
    static QString text();

    QPlainTextEdit *textView() const { return m_text; }
    QPushButton *doneButton() const { return m_done; }

private:
    QPlainTextEdit *m_text;
    QPushButton *m_done;
};
