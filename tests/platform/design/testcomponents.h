#ifndef OSTREL_TESTS_DESIGN_TESTCOMPONENTS_H
#define OSTREL_TESTS_DESIGN_TESTCOMPONENTS_H

#include <QMenuBar>
#include <QObject>
#include <QSize>
#include <QString>

// A small component with one property of each kind a designer meets;
// setter calls are counted so tests see whether the setter ran.
class TGadget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QMenuBar *Menu READ Menu WRITE SetMenu)
    Q_PROPERTY(QSize Extent READ Extent WRITE SetExtent)
    Q_PROPERTY(QString Fixed READ Fixed)

public:
    using QObject::QObject;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &value) { m_caption = value; ++captionWrites; }
    QString Folder() const { return m_folder; }
    void SetFolder(const QString &value) { m_folder = value; ++folderWrites; }
    bool Active() const { return m_active; }
    void SetActive(bool value) { m_active = value; }
    QMenuBar *Menu() const { return m_menu; }
    void SetMenu(QMenuBar *value) { m_menu = value; }
    QSize Extent() const { return m_extent; }
    void SetExtent(const QSize &value) { m_extent = value; }
    QString Fixed() const { return QStringLiteral("fixed"); }

    int captionWrites = 0;
    int folderWrites = 0;

private:
    QString m_caption;
    QString m_folder;
    bool m_active = false;
    QMenuBar *m_menu = nullptr;
    QSize m_extent;
};

// A class derived from TGadget, to check that bindings follow inheritance.
class TBigGadget : public TGadget
{
    Q_OBJECT
public:
    using TGadget::TGadget;
};

// An unrelated class with a property of the same name.
class TWidgetLike : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Folder READ Folder WRITE SetFolder)
public:
    using QObject::QObject;
    QString Folder() const { return m_folder; }
    void SetFolder(const QString &value) { m_folder = value; }

private:
    QString m_folder;
};

#endif
