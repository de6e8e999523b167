// The object browser "Active X Viewer": a referenced type library as a tree with a
// description pane, the display options, the references dialog and the printout;
// names are dragged from the tree into script editors.
#pragma once
#include "scripting/unAxBowser.h"

#include <QPointer>
#include <QTreeWidget>
#include <QUuid>
#include <QWidget>

class QComboBox;
class QMenu;
class QTextEdit;
class QToolButton;
class QAction;
namespace vorn {
class Dataset;
}

// The drag format of the browser's tree; editors accept drops carrying it only.
inline const QString kBrowserDragMime = QStringLiteral("application/x-vorn-browser-item");

class TfrmVornBrowser;

class TAxBrowserTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TAxBrowserTree(TfrmVornBrowser *browser);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;

private:
    TfrmVornBrowser *m_browser;
};

class TfrmVornBrowser : public QWidget
{
    Q_OBJECT
public:
    // script: the record whose ScriptText and IdScrEng decide references and drops.
    TfrmVornBrowser(QWidget *owner, vorn::Dataset *script, const QUuid &defaultObject, const QString &defaultObjectName);
    ~TfrmVornBrowser() override;

    QComboBox *LibraryBox() const { return m_libs; }
    QTreeWidget *Tree() const { return m_tree; }
    QTextEdit *Description() const { return m_description; }
    QMenu *PopupMenu() const { return m_menu; }
    const TTLItemData *Root() const { return m_root.get(); }
    const TTLItemData *ItemOf(const QTreeWidgetItem *node) const;

    void ShowLibrary(int index);             // an entry of the library box
    void SetOptions(const TBrowserOptions &options);
    QString DragText(const TTLItemData &item) const;
    bool CanDrag(const TTLItemData &item) const { return ItemCanDrag(item, m_defaultObject); }
    void RefillLibraries();                  // the process-wide list into the box
    void OpenReferences();                   // "Ссылки"
    void Print();                            // "Печать "

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void rebuild();
    void fillNode(QTreeWidgetItem *node, const TTLItemData &item);
    void showDescription();

    QPointer<vorn::Dataset> m_script;
    QUuid m_defaultObject;
    QString m_defaultObjectName;
    QComboBox *m_libs;                       // ComboBoxLib
    QToolButton *m_config;
    TAxBrowserTree *m_tree;                  // tvAxBrowser
    QTextEdit *m_description;
    QMenu *m_menu;
    QAction *m_vb, *m_full, *m_byName, *m_byId;
    QUuid m_shownId;                         // the library shown, not reloaded when chosen again
    int m_shownMajor = 0, m_shownMinor = 0;
    std::unique_ptr<TTLItemData> m_root;
    QHash<const QTreeWidgetItem *, const TTLItemData *> m_items;
};

// The editors' entry point: brings the one browser forward, or opens it.
TfrmVornBrowser *ShowBrowser(QWidget *owner, vorn::Dataset *script, const QUuid &defaultObject,
                             const QString &defaultObjectName);
