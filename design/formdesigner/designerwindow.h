#ifndef OSTREL_DESIGNER_DESIGNERWINDOW_H
#define OSTREL_DESIGNER_DESIGNERWINDOW_H

#include <QMainWindow>

class QListWidget;
class QTabWidget;
class TDesignForm;
class TPropertyGrid;

// The designer: the component palette on top, the components of the form
// being designed on the left and the property table of the selected one on
// the right. Its File menu opens and saves the form's stored-settings file
// that hosts load.
class TDesignerWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TDesignerWindow(QWidget *parent = nullptr);
    ~TDesignerWindow() override;

    TDesignForm *Form() const { return m_form; }
    TPropertyGrid *Grid() const { return m_grid; }
    // Drops a component of the named palette class and selects it.
    QObject *DropComponent(const QString &className);
    void SelectComponent(QObject *component);
    // Open and save with the file named; errors go to the error display.
    bool OpenFile(const QString &file);
    bool SaveFile(const QString &file);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildPalette();
    void BuildMenus();
    void ListComponents();
    void UpdateTitle();
    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void NewClick();
    void DeleteClick();
    // Asks whether unsaved changes may be dropped.
    bool MayDiscard();

    TDesignForm *m_form;
    QTabWidget *m_palette;
    QListWidget *m_components;
    TPropertyGrid *m_grid;
};

#endif
