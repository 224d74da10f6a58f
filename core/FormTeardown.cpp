/*
 * Cuts signal connections that end at a window before its form is deleted.
 */
#include "FormTeardown.h"

#include <QObject>

namespace FormTeardown {

void detachHandlers(QObject* window)
{
    QObject::disconnect(window, nullptr, window, nullptr);
    // findChildren searches recursively, so grandchildren are covered too.
    for (QObject* child : window->findChildren<QObject*>())
        QObject::disconnect(child, nullptr, window, nullptr);
}

}  // namespace FormTeardown
