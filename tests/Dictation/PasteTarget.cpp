// A small application to paste into: one line edit (and a button to move the focus to), with
// accessibility on. It puts "user's words" plus a binary format on the clipboard at start and
// answers commands on standard input, one per line, with one JSON object per line:
//   report                      -> {"field": text, "clipboard": {format: base64, ...}}
//   set <base64 text> <caret> <selection length>  (focus the field)
//   button                      (focus the button)
//   copy <text>                 (put a text on the clipboard, as the user would)
//   clear                       (empty the clipboard)
//   original                    (put the start's clipboard back)
// It writes {"ready": pid} once its window is shown and active.
#include "Dictation/QtX11Time.h"
#include "Platform/Clock.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {
void say(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Paste target");
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit("hello");
    auto *button = new QPushButton("Button");
    layout->addWidget(field);
    layout->addWidget(button);

    auto copyOriginal = [] {
        auto *data = new QMimeData;
        data->setText("user's words");
        data->setData("application/x-nuvek-sample", QByteArray("\x00\x01\x02sample", 9));
        QApplication::clipboard()->setMimeData(data);
    };
    copyOriginal();

    // A program copies and pastes on a key press, whose time is later than any clipboard claim
    // made before it; these commands come without one, and Qt would use the time of the last X
    // event it happened to handle. So each clipboard action first gets a time from the server
    // that is strictly later than the claim the test made before sending the command: the
    // server accepts a claim of the same time, but the old owner's Qt ignores its loss and
    // goes on answering for the clipboard itself.
    SystemClock clock;
    QtX11Time serverTime(clock, 5.0);
    auto freshTime = [&] {
        const std::optional<quint32> first = serverTime.refresh();
        std::optional<quint32> now = first;
        while (now && *now == *first)
            now = serverTime.refresh();
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        // Getting a fresh time runs events: the next commands wait until this one is done.
        input.setEnabled(false);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            const QByteArray command = words.value(0);
            if (command == "report" || command == "copy" || command == "original" || command == "clear")
                freshTime();
            if (command == "report") {
                QJsonObject clipboard;
                if (const QMimeData *now = QApplication::clipboard()->mimeData()) {
                    for (const QString &format : now->formats()) {
                        if (format != "application/x-qt-image")
                            clipboard[format] = QString::fromLatin1(now->data(format).toBase64());
                    }
                }
                say({{"field", field->text()}, {"clipboard", clipboard}});
            } else if (command == "set") {
                field->setFocus();
                field->setText(QString::fromUtf8(QByteArray::fromBase64(words.value(1))));
                field->setSelection(words.value(2).toInt(), words.value(3).toInt());
                if (words.value(3).toInt() == 0)
                    field->setCursorPosition(words.value(2).toInt());
            } else if (command == "button") {
                button->setFocus();
            } else if (command == "copy") {
                QApplication::clipboard()->setText(QString::fromUtf8(words.mid(1).join(' ')));
            } else if (command == "original") {
                copyOriginal();
            } else if (command == "clear") {
                QApplication::clipboard()->clear();
            }
        }
        input.setEnabled(true);
    });

    window.show();
    window.activateWindow();
    field->setFocus();
    bool told = false;
    auto tellReady = [&] {
        if (told || !window.isActiveWindow())
            return;
        told = true;
        say({{"ready", QCoreApplication::applicationPid()}});
    };
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, tellReady);
    tellReady();
    return app.exec();
}
