#pragma once
// Deleting a window's generated form so that none of the window's handlers can
// run on it afterwards. Once a window's own destructor has run, Qt still hides
// the window and deletes its children: a field losing the focus then emits
// "editing finished", a tab widget losing its pages "current changed", and a
// handler of the window would read a form that is gone.
#include <memory>

class QObject;

namespace FormTeardown {

// Cuts every connection from the window and its descendants to the window
// itself: its handlers, whatever signal they hang on.
void detachHandlers(QObject* window);

template <class Form>
void deleteForm(QObject* window, Form*& form)
{
    detachHandlers(window);
    delete form;
    form = nullptr;
}

template <class Form>
void deleteForm(QObject* window, std::unique_ptr<Form>& form)
{
    detachHandlers(window);
    form.reset();
}

}  // namespace FormTeardown
