#include "NotchShell/NotchContent.h"

#include <QWidget>

bool hiddenByItself(const QWidget *widget)
{
    return widget && widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
}
