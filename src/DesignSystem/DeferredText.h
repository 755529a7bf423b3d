#pragma once

#include <QString>

#include <functional>
#include <utility>

class QShowEvent;

// A widget whose text can be given as the way to make it, made when it is first needed: when the
// widget is shown, painted or its text is read. Texts such as formatted dates load the locale's
// calendar data (some megabytes), which a page that is never opened should not cost.
// The widget says what a made text changes (applyText) and calls makeText() where it paints or
// hands out its text.
template <typename Widget>
class WithDeferredText : public Widget
{
public:
    using Widget::Widget;

    void setTextWhenNeeded(std::function<QString()> make)
    {
        m_make = std::move(make);
        if (this->isVisible())
            makeText();
    }
    // Makes the waiting text, if any.
    void makeText()
    {
        if (m_make)
            applyText(std::exchange(m_make, nullptr)());
    }

protected:
    virtual void applyText(const QString &text) = 0;
    void showEvent(QShowEvent *event) override
    {
        makeText();
        Widget::showEvent(event);
    }

private:
    std::function<QString()> m_make; // the text not made yet
};
