#ifndef OSTREL_DESIGNER_DESIGNFORM_H
#define OSTREL_DESIGNER_DESIGNFORM_H

#include "platform/design/componentclass.h"

#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QStringList>

class QMenuBar;

// The form being designed: a host form stand-in that owns the components
// dropped from the palette and a menu bar for their Menu property. It loads
// and saves the form's stored-settings INI file the way hosts load it: one
// group per component, named after the component, holding its properties.
// The form itself is never shown; the designer shows its components.
class TDesignForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TDesignForm(QWidget *parent = nullptr);

    // Creates a component of cls on this form, named after its class without
    // the leading T and the first free number ("Ostrel1").
    QObject *Drop(const TComponentClass &cls);
    void Remove(QObject *component);
    // Renames a component; the name must be an identifier not taken on the
    // form. Throws Exception otherwise and keeps the old name.
    void Rename(QObject *component, const QString &name);
    QList<QObject *> Components() const;
    QObject *FindComponent(const QString &name) const;
    // The menu bars a component's Menu can point at.
    QStringList MenuBarNames() const;
    // Adds a hidden stand-in menu bar called name unless the form has one:
    // the host's own bar is not on the form, yet a component's Menu must be
    // able to name it. An empty name adds nothing.
    void EnsureMenuBar(const QString &name);

    // Replaces the form's components with those stored in file. Groups that
    // hold no property of a palette class are left alone (and kept on save).
    void Open(const QString &file);
    // Writes every component's stored properties to file, leaving other
    // groups of the file as they are. The file is readable by its owner
    // only: it holds the table password as hosts load it.
    void Save(const QString &file);
    void Clear();

    QString FileName() const { return m_fileName; }
    bool IsModified() const { return m_modified; }
    void SetModified();

signals:
    void ComponentsChanged();
    void Modified();

private:
    QString FreeName(const QString &className) const;
    bool NameTaken(const QString &name, const QObject *except) const;

    QList<QObject *> m_components;
    // Groups this form has owned since it was opened; saving clears them so
    // renamed and removed components leave no stale group behind.
    QSet<QString> m_ownedGroups;
    QString m_fileName;
    bool m_modified = false;
};

#endif
