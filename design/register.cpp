#include "design/register.h"

#include "component/ostrel.h"
#include "design/countproperty.h"
#include "design/dirproperty.h"
#include "platform/design/palette.h"
#include "platform/design/propertyeditorregistry.h"

#include <QWidget>

void Register()
{
    // The palette picture lives in this package's resources; naming them
    // here keeps them linked in however the package is built.
    Q_INIT_RESOURCE(design);
    RegisterComponents(QStringLiteral("Quillon"),
                       {{&TOstrel::staticMetaObject, [](QWidget *owner) -> QObject * {
                             return new TOstrel(owner, TOstrel::Mode::Design);
                         }}});
    RegisterPropertyEditor<TDirProperty>(QMetaType::QString, &TOstrel::staticMetaObject,
                                         "DatabaseDir");
    // The account-security counts: whole numbers from 0 up.
    RegisterPropertyEditor<TCountProperty>(QMetaType::Int, &TOstrel::staticMetaObject, QByteArray());
}
