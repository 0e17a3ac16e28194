#include "design/dirproperty.h"

#include "platform/dialogs/dialogservice.h"
#include "platform/exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TPropertyAttributes TDirProperty::GetAttributes() const
{
    return TPropertyAttributes(paDialog);
}

namespace {

bool isExistingDirectory(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

void TDirProperty::Edit()
{
    QString directory = GetValue();
    // An empty or vanished directory leaves the picker nowhere sensible to
    // start; the program's own directory is always there.
    if (!isExistingDirectory(directory))
        directory = QCoreApplication::applicationDirPath();
    // The empty caption lets the picker use its own title.
    if (!dialogs().selectDirectory(QString(), directory))
        return;
    // The picker only hands back existing directories; a replacement picker
    // that lets a new name through must not make the component point at a
    // directory that is not there.
    if (!isExistingDirectory(directory))
        throw Exception(QStringLiteral("Directory %1 does not exist").arg(directory));
    SetValue(QDir::toNativeSeparators(directory));
}
