#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

// A plain single-line text field in the notch's look: typed text in NotchColor::primary, the
// placeholder in NotchColor::secondary while the field is empty, padded 12 left and right and
// 8 top and bottom on a NotchColor::track background of radius NotchRadius::field. No frame and
// no focus ring.
//
// The text is two-way: read text(), set it with setText(), follow edits with textChanged().
// Return calls onSubmit once and leaves the text as it is. The field keeps no focus state of
// its own and does not take the focus when it is shown (only a click focuses it).
// The placeholder is shown verbatim.
class NotchTextField : public QWidget
{
    Q_OBJECT
public:
    NotchTextField(QString placeholder, std::function<void()> onSubmit, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

    // The editor inside (for focus and tests).
    QLineEdit *editor() const { return m_edit; }


Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
    std::function<void()> m_onSubmit;
};
