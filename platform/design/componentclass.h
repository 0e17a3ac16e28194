#ifndef OSTREL_DESIGN_COMPONENTCLASS_H
#define OSTREL_DESIGN_COMPONENTCLASS_H

#include <QMetaObject>
#include <QString>
#include <functional>

class QObject;
class QWidget;

// A component class as a palette offers it: its meta-object (name,
// properties) and a factory that creates one, owned by the given form and
// ready to be designed (the component's own design mode, if it has one).
struct TComponentClass
{
    const QMetaObject *metaObject = nullptr;
    std::function<QObject *(QWidget *owner)> create;

    QString ClassName() const
    {
        return metaObject ? QString::fromLatin1(metaObject->className()) : QString();
    }
};

#endif
