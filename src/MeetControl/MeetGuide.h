#pragma once

#include "MeetControl/GuideStep.h"
#include "MeetControl/MeetSetup.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTextDocument;

// The guide's card: 460 wide, dark, naming the task, the browser and the step, picturing what to
// do in the browser's extensions page, with the step's instruction or the problem, a privacy
// note, and Back / Next / Check / Done. It follows its GuideStep and calls the actions it was
// built with; its height follows its content (`resize` is called with every new size).
class MeetGuide : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> close;
        std::function<void()> allow; // starts the access step's request
        std::function<void()> check; // starts the check
        std::function<void(QSize)> resize;
        std::function<bool(const QUrl &)> openUrl; // opens the privacy page
    };

    using TextOf = MeetSetup::StepText (*)(const GuideBrowser &, const GuideStep &, const QString &);

    MeetGuide(GuideBrowser browser, GuideStep &guide, TextOf text, QString extensionFolder, Actions actions,
              QWidget *parent = nullptr);
    ~MeetGuide() override;

    static constexpr int cardWidth = 460;
    QSize sizeHint() const override;

    // The browser's name on the steps' chip.
    QString browserChip() const;
    // The text area's lines as drawn (markdown marks kept): on the steps the instruction and
    // under it the problem, else the detail; on the checking and done pages their one line.
    QStringList textLines() const;

    // The primary button's label: "Done", "Check" or "Next".
    QString primaryTitle() const;
    // Presses the primary / Back / close button as a click would.
    void pressPrimary();
    void pressBack();
    void pressClose();

    // "How it works": the privacy page.
    static QString privacyAddress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Layout;
    Layout layout() const;
    void modelChanged();
    void accessStepMaybe();

    GuideBrowser m_browser;
    QPointer<GuideStep> m_guide;
    TextOf m_text;
    QString m_extensionFolder;
    Actions m_actions;
    bool m_accessAsked = false;
    int m_spinnerAngle = 0;
    int m_spinnerTimer = 0;
    QSize m_lastSize;

protected:
    void timerEvent(QTimerEvent *event) override;
};
