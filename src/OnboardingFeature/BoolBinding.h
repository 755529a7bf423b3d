#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

// A two-way binding to a Boolean that lives elsewhere (a preference, say): a view reads it with
// get(), writes it with set() and, through observe(), hears when it changes by other means, so
// it can show the new value at once.
struct BoolBinding
{
    std::function<bool()> get;
    std::function<void(bool)> set;
    // Calls `onChange` after every change of the value for as long as `context` lives; returns
    // the connection. Empty for a value that changes only through set().
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> onChange)> observe;

    // A binding over an object's getter, setter and change signal. The binding holds the object
    // weakly: once it is gone, get() gives false and set() does nothing.
    template<typename T>
    static BoolBinding of(T *object, bool (T::*getter)() const, void (T::*setter)(bool), void (T::*changed)())
    {
        const QPointer<T> source(object);
        return BoolBinding{
            [source, getter] { return source ? (source.data()->*getter)() : false; },
            [source, setter](bool value) {
                if (source)
                    (source.data()->*setter)(value);
            },
            [source, changed](QObject *context, std::function<void()> onChange) {
                if (!source)
                    return QMetaObject::Connection();
                return QObject::connect(source.data(), changed, context, std::move(onChange));
            },
        };
    }
};
