// A host built against the installed package: it puts the component on its
// window in both modes and registers the design-time part.
#include "component/ostrel.h"
#include "design/register.h"
#include "platform/design/palette.h"
#include "platform/design/propertyeditorregistry.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <cstdio>

static int fail(const char *what)
{
    std::fprintf(stderr, "host: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow form;
    form.setMenuBar(new QMenuBar(&form));

    TOstrel designed(&form, TOstrel::Mode::Design);
    if (designed.DatabaseName() != QLatin1String("dbUsers1"))
        return fail("design-mode connection name");

    Register();
    if (TPalette::instance().Pages() != QStringList{QStringLiteral("Quillon")})
        return fail("palette page");
    auto editor = TPropertyEditorRegistry::instance().Create(&designed, "DatabaseDir");
    if (!editor || editor->GetAttributes() != TPropertyAttributes(paDialog))
        return fail("DatabaseDir editor");

    // Run mode: loading without a password is a configuration error.
    TOstrel running(&form);
    running.setObjectName(QStringLiteral("Ostrel1"));
    try {
        running.FinishLoading();
        return fail("loading without a password succeeded");
    } catch (const EOstrelError &error) {
        if (error.message() != QLatin1String("Missing Password property in Ostrel1"))
            return fail("configuration error message");
    }
    return 0;
}
