#ifndef OSTREL_DESIGN_PALETTE_H
#define OSTREL_DESIGN_PALETTE_H

#include "platform/design/componentclass.h"

#include <QList>
#include <QPixmap>
#include <QStringList>

// The component palette: named pages, each holding component classes in
// the order they were registered. A package fills it from its registration
// entry; a designer lists it and creates components from it.
class TPalette
{
public:
    static TPalette &instance();

    // Adds classes to page, creating the page after the existing ones when
    // it is new. A class already on the palette (on any page) is refused
    // with an error, so two packages cannot claim one class name.
    void RegisterComponents(const QString &page, const QList<TComponentClass> &classes);
    // Forgets every page (packages unloading, tests).
    void Clear();

    QStringList Pages() const;
    QList<TComponentClass> Classes(const QString &page) const;
    // The class of that name, or an empty one (metaObject nullptr).
    TComponentClass FindClass(const QString &className) const;
    // The page that holds the class, or an empty text.
    QString PageOf(const QString &className) const;

    // The palette picture of a class: the resource named after the class in
    // capital letters under ":/palette/" (":/palette/TOSTREL"). A class
    // without one gets a null pixmap and the designer shows its name.
    static QPixmap Image(const QString &className);

private:
    struct Page {
        QString name;
        QList<TComponentClass> classes;
    };
    QList<Page> m_pages;
};

// The registration call of a package, after the environment's own.
inline void RegisterComponents(const QString &page, const QList<TComponentClass> &classes)
{
    TPalette::instance().RegisterComponents(page, classes);
}

#endif
