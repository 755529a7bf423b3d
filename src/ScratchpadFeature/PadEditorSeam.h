#pragma once

#include <functional>

class QUrl;
class QWidget;
class ScratchpadModel;

// The scratchpad section's editor: the one function the section calls to make the widget that
// shows and edits the model's document. The editor reads the page environment
// (NotchEnvironment) from its ancestors itself, tells the model about every change
// (ScratchpadModel::markEdited) and reports through `setLinkOpen` while its link field is
// shown. A link the user clicks goes to `openUrl`. It must draw no background: the section's placeholder sits over its top-left corner
// while the document is empty, and takes no mouse events.
QWidget *makePadEditor(ScratchpadModel &model, std::function<void(bool linkOpen)> setLinkOpen,
                       std::function<void(const QUrl &)> openUrl, QWidget *parent);
