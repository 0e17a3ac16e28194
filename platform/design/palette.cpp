/*
 * Keeps a process-wide list of pages with component classes and answers lookups by page or class
 * name. Pages are few and ordered, so lookups scan the list from the front. Registration relies on
 * FindClass() to keep a class name from being claimed again, which lets FindClass() and PageOf()
 * stop at the first match.
 */
#include "platform/design/palette.h"

#include "platform/exception.h"

TPalette &TPalette::instance()
{
    // Created on the first call, so packages may register during static initialisation.
    static TPalette palette;
    return palette;
}

void TPalette::RegisterComponents(const QString &page, const QList<TComponentClass> &classes)
{
    // Check everything before adding anything, so a refused call leaves the
    // palette as it was.
    for (const TComponentClass &cls : classes) {
        // The meta-object supplies the name that lookups compare, and the factory is needed to
        // create the component.
        if (!cls.metaObject || !cls.create)
            throw Exception(QStringLiteral("Incomplete component class on page %1").arg(page));
        if (FindClass(cls.ClassName()).metaObject)
            throw Exception(QStringLiteral("Component class %1 is already registered")
                                .arg(cls.ClassName()));
    }
    // Iterates by reference, since the classes must be added to the stored page and not to a copy.
    for (Page &existing : m_pages) {
        if (existing.name == page) {
            existing.classes += classes;
            return;
        }
    }
    m_pages.append({page, classes});
}

void TPalette::Clear()
{
    m_pages.clear();
}

QStringList TPalette::Pages() const
{
    QStringList names;
    for (const Page &page : m_pages)
        names << page.name;
    return names;
}

QList<TComponentClass> TPalette::Classes(const QString &page) const
{
    for (const Page &existing : m_pages) {
        if (existing.name == page)
            return existing.classes;
    }
    // An unknown page gives the same empty list as a page without classes.
    return {};
}

TComponentClass TPalette::FindClass(const QString &className) const
{
    for (const Page &page : m_pages) {
        for (const TComponentClass &cls : page.classes) {
            if (cls.ClassName() == className)
                return cls;
        }
    }
    return {};
}

QString TPalette::PageOf(const QString &className) const
{
    for (const Page &page : m_pages) {
        for (const TComponentClass &cls : page.classes) {
            if (cls.ClassName() == className)
                return page.name;
        }
    }
    return {};
}

QPixmap TPalette::Image(const QString &className)
{
    // Class names differing only in case share one picture, although FindClass() tells them apart.
    // A QPixmap needs a running GUI application.
    return QPixmap(QStringLiteral(":/palette/") + className.toUpper());
}
