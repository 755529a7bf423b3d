#pragma once

#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class FrameTicker;
class MotionSettings;
class NotchController;
class SectionBar;
class SpringAnimator;
class LayerFade;

// The expanded notch's card: the top band (section bar, band trailing view), the page area with
// the pages of every visible section side by side in one strip, and the footer (made the first
// time it has a height).
//
// Every page lives while its section is visible; selecting or swiping only moves the strip, so a
// page keeps its own state while another is shown. Each page is laid out at its ideal height
// for its section's width, and that height goes to the controller, which sizes the notch.
class ExpandedCard final : public QWidget
{
    Q_OBJECT
public:
    ExpandedCard(NotchController &controller, FrameTicker &ticker, MotionSettings &motion, QWidget *parent);
    ~ExpandedCard() override;

    // Follows the controller: pages, their places and heights, the bar, the footer. Returns
    // whether the set of pages changed.
    bool sync();

    SectionBar *sectionBar() const { return m_bar; }
    QWidget *pageArea() const { return m_pageArea; }
    // The page host of a section (nullptr when the section has no page).
    QWidget *page(const QString &sectionID) const { return m_pages.value(sectionID).host; }
    QStringList pageIDs() const { return m_order; }
    // The footer's host: none until the footer first has a height.
    QWidget *footer() const { return m_footer; }
    bool isAnimating() const;

    static constexpr int bandTrailingMargin = 16;
    static constexpr qreal insetPerIcon = 32;

Q_SIGNALS:
    // A page or a slot asked for a new layout; the root view renders again.
    void contentLayoutChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeFooter();
    void syncPages();
    void placePages();
    void layoutBand(int width);
    void watch(QWidget *w);

    NotchController &m_controller;
    MotionSettings &m_motion;
    FrameTicker &m_ticker;
    SectionBar *m_bar = nullptr;
    QWidget *m_band = nullptr;
    QWidget *m_pageArea = nullptr;
    QPointer<QWidget> m_bandTrailing;
    QPointer<QWidget> m_footer;
    std::unique_ptr<LayerFade> m_footerFade;
    std::unique_ptr<SpringAnimator> m_strip;
    double m_stripTarget = 0;
    struct Page
    {
        QPointer<QWidget> host;    // as wide as the card, so content can reach into its margins
        QPointer<QWidget> content; // the section's own widget; gone once anything deletes it
        QMargins ownMargins;       // the widget's own contents margins, before the inset
    };
    QHash<QString, Page> m_pages; // by section id
    // With reduced motion the pages lie on one another and cross-fade.
    QHash<QString, std::shared_ptr<LayerFade>> m_pageFades;
    QStringList m_order;
    qreal m_lastFooterHeight = 0;
    bool m_footerMade = false;
};
