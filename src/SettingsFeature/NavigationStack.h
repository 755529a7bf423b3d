#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

// A page with pages pushed onto it, as a settings pane leads into a deeper page: while a page is
// pushed, a bar above it shows a back button named after the page below and the pushed page's
// title. Going back deletes the page left.
class NavigationStack : public QWidget
{
    Q_OBJECT
public:
    // `root` is the page at the bottom, titled `rootTitle` (shown on the back button above it).
    NavigationStack(QWidget *root, QString rootTitle, QWidget *parent = nullptr);

    // Pushes `page` (the stack takes it) under `title`.
    void push(QWidget *page, const QString &title);
    // Back to the page below; nothing at the root.
    void pop();
    // 1 at the root.
    int depth() const;
    QWidget *currentPage() const;
    QString currentTitle() const { return m_titles.last(); }
    QPushButton *backButton() const { return m_back; }

Q_SIGNALS:
    void depthChanged(int depth);

private:
    void updateBar();

    QWidget *m_bar;
    QPushButton *m_back;
    QLabel *m_title;
    QStackedWidget *m_pages;
    QStringList m_titles;
};
