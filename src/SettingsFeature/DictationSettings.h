#pragma once

#include <QObject>

// What the dictation pages of the settings window read and act on: the dictation permissions,
// the model size, the history and the actions that reach the dictation engine. Its members come
// with those pages; for now its presence only decides whether the sidebar lists "Widgets".
class DictationSettings : public QObject
{
    Q_OBJECT
public:
    explicit DictationSettings(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
