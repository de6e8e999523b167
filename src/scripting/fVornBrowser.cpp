// The object browser window: library box, item tree, description pane, pop-up menu.
#include "scripting/fVornBrowser.h"
#include "catalogue/TreeReport.h"
#include "platform/automation/TypeLibRegistration.h"
#include "platform/data/Dataset.h"
#include "scripting/VornTypeLibs.h"
#include "scripting/fVornReferences.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vorn;

namespace {

QPointer<TfrmVornBrowser> g_browser;   // one per application

struct LibRef {
    QUuid id;
    int major = 0, minor = 0;
};

QIcon iconFor(int kind)
{
    QStyle *s = QApplication::style();
    switch (kind) {
    case tkLibrary: return s->standardIcon(QStyle::SP_DriveHDIcon);
    case tkEnums: case tkObjects: return s->standardIcon(QStyle::SP_DirIcon);
    case tkEnum: return s->standardIcon(QStyle::SP_FileDialogListView);
    case tkConst: return s->standardIcon(QStyle::SP_ArrowRight);
    case tkClass: return s->standardIcon(QStyle::SP_ComputerIcon);
    case tkDispatch: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return s->standardIcon(QStyle::SP_FileIcon);
    }
}

std::shared_ptr<const TypeLibrary> loadLibrary(const QUuid &id, int major, int minor)
{
    if (auto lib = TypeLibRegistry::load(id, major, minor))
        return lib;
    // built into the process without a registration (the scripting runtime)
    auto lib = TypeLibraryRegistry::instance().find(id, major, minor);
    return lib && lib->minor == minor ? lib : nullptr;
}

} // namespace

TAxBrowserTree::TAxBrowserTree(TfrmVornBrowser *browser) : QTreeWidget(browser), m_browser(browser)
{
    setObjectName(QStringLiteral("tvAxBrowser"));
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

QStringList TAxBrowserTree::mimeTypes() const { return {kBrowserDragMime, QStringLiteral("text/plain")}; }

QMimeData *TAxBrowserTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    if (items.size() != 1)
        return nullptr;
    const TTLItemData *item = m_browser->ItemOf(items.first());
    if (!item)
        return nullptr;
    auto *data = new QMimeData;
    const QString text = m_browser->DragText(*item);
    data->setData(kBrowserDragMime, text.toUtf8());
    data->setText(text);
    return data;
}

TfrmVornBrowser::TfrmVornBrowser(QWidget *owner, Dataset *script, const QUuid &defaultObject, const QString &defaultObjectName)
    : QWidget(owner, Qt::Window), m_script(script), m_defaultObject(defaultObject), m_defaultObjectName(defaultObjectName)
{
    setObjectName(QStringLiteral("TfrmVornBrowser"));
    setWindowTitle(QStringLiteral("Active X Viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_libs = new QComboBox(this);
    m_libs->setObjectName(QStringLiteral("ComboBoxLib"));
    m_libs->setToolTip(QStringLiteral("Выбрать Active X  Library"));
    m_config = new QToolButton(this);
    m_config->setObjectName(QStringLiteral("btnConfig"));
    m_config->setToolTip(QStringLiteral("Настройка  Active X Viewer"));
    m_config->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_tree = new TAxBrowserTree(this);
    m_description = new QTextEdit(this);
    m_description->setObjectName(QStringLiteral("reDescription"));
    m_description->setReadOnly(true);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmAxBrowser"));
    auto *view = new QActionGroup(this);
    auto *sort = new QActionGroup(this);
    auto option = [&](QActionGroup *g, const QString &caption) {
        QAction *a = m_menu->addAction(caption);
        a->setCheckable(true);
        g->addAction(a);
        return a;
    };
    m_vb = option(view, QStringLiteral("VB stile"));
    m_full = option(view, QStringLiteral("Full Info"));
    m_menu->addSeparator();
    m_byName = option(sort, QStringLiteral("Sort By Name"));
    m_byId = option(sort, QStringLiteral("Sort By Func ID"));
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Ссылки")), &QAction::triggered, this, &TfrmVornBrowser::OpenReferences);
    connect(m_menu->addAction(QStringLiteral("Печать ")), &QAction::triggered, this, &TfrmVornBrowser::Print);
    const TBrowserOptions &o = BrowserOptions();
    (o.VbStile ? m_vb : m_full)->setChecked(true);
    (o.SortByName ? m_byName : m_byId)->setChecked(true);
    for (QAction *a : {m_vb, m_full, m_byName, m_byId})
        connect(a, &QAction::triggered, this, [this] { SetOptions({m_vb->isChecked(), m_byName->isChecked()}); });
    connect(m_config, &QToolButton::clicked, this, [this] { m_menu->popup(m_config->mapToGlobal(QPoint(0, m_config->height()))); });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { m_menu->popup(m_tree->viewport()->mapToGlobal(p)); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_libs, 1);
    top->addWidget(m_config);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_tree);
    split->addWidget(m_description);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split);
    resize(520, 640);

    connect(m_libs, qOverload<int>(&QComboBox::activated), this, &TfrmVornBrowser::ShowLibrary);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TfrmVornBrowser::showDescription);

    const QString text = script ? script->fieldValue(QStringLiteral("ScriptText")).toString() : QString();
    const QString prefix = script ? ScriptCommentPrefixById(script->fieldValue(QStringLiteral("IdScrEng")).toInt()) : QString();
    DropReferences();
    BuildReferences(text, prefix);
    RefillLibraries();
}

TfrmVornBrowser::~TfrmVornBrowser() = default;

void TfrmVornBrowser::closeEvent(QCloseEvent *e)
{
    DropReferences();
    e->accept();
}

void TfrmVornBrowser::RefillLibraries()
{
    m_libs->clear();
    int select = 0;
    if (const TReferTypeLibList *list = ReferenceList())
        for (const TReferTypeLibItem &e : *list) {
            // the box keeps its own copy: the list may be discarded while it is open
            m_libs->addItem(e.Name, QVariant::fromValue(QStringList{GuidToText(e.Guid), QString::number(e.Major), QString::number(e.Minor)}));
            if (e.Guid == m_shownId && select == 0)
                select = m_libs->count() - 1;
        }
    if (m_libs->count() > 0) {
        m_libs->setCurrentIndex(select);
        ShowLibrary(select);
    }
}

void TfrmVornBrowser::ShowLibrary(int index)
{
    const QStringList ref = m_libs->itemData(index).toStringList();
    if (ref.size() != 3)
        return;
    const QUuid id(ref[0]);
    const int major = ref[1].toInt(), minor = ref[2].toInt();
    if (m_root && id == m_shownId && major == m_shownMajor && minor == m_shownMinor)
        return;
    m_shownId = id;
    m_shownMajor = major;
    m_shownMinor = minor;
    rebuild();
}

void TfrmVornBrowser::SetOptions(const TBrowserOptions &options)
{
    BrowserOptions() = options;
    m_vb->setChecked(options.VbStile);
    m_full->setChecked(!options.VbStile);
    m_byName->setChecked(options.SortByName);
    m_byId->setChecked(!options.SortByName);
    rebuild();
}

void TfrmVornBrowser::rebuild()
{
    m_tree->clear();
    m_items.clear();
    m_root.reset();
    m_description->clear();
    std::shared_ptr<const TypeLibrary> lib = loadLibrary(m_shownId, m_shownMajor, m_shownMinor);
    if (!lib)
        return;
    m_root = BuildTypeLibTree(*lib, BrowserOptions(), m_defaultObject);
    auto *rootNode = new QTreeWidgetItem(m_tree);
    fillNode(rootNode, *m_root);
    rootNode->setExpanded(true);
    for (int i = 0; i < rootNode->childCount(); ++i)
        rootNode->child(i)->setExpanded(true);
    m_tree->setCurrentItem(rootNode);
}

void TfrmVornBrowser::fillNode(QTreeWidgetItem *node, const TTLItemData &item)
{
    node->setText(0, ItemNodeText(item));
    node->setIcon(0, iconFor(item.Kind));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (ItemCanDrag(item, m_defaultObject))
        flags |= Qt::ItemIsDragEnabled;
    node->setFlags(flags);
    m_items.insert(node, &item);
    for (const auto &c : item.Children)
        fillNode(new QTreeWidgetItem(node), *c);
}

const TTLItemData *TfrmVornBrowser::ItemOf(const QTreeWidgetItem *node) const { return m_items.value(node); }

void TfrmVornBrowser::showDescription()
{
    const TTLItemData *item = ItemOf(m_tree->currentItem());
    m_description->setHtml(item ? ItemDescription(*item, BrowserOptions(), m_defaultObject, m_defaultObjectName) : QString());
}

QString TfrmVornBrowser::DragText(const TTLItemData &item) const
{
    const int engine = m_script ? m_script->fieldValue(QStringLiteral("IdScrEng")).toInt() : 0;
    return ItemDragText(item, engine, m_defaultObject, m_defaultObjectName);
}

void TfrmVornBrowser::OpenReferences()
{
    if (!m_script)
        return;
    ShowReferencesDialog(this, m_script);
    RefillLibraries();
}

void TfrmVornBrowser::Print() { PrintTree(m_tree, m_libs->currentText()); }

TfrmVornBrowser *ShowBrowser(QWidget *owner, Dataset *script, const QUuid &defaultObject, const QString &defaultObjectName)
{
    if (!g_browser)
        g_browser = new TfrmVornBrowser(owner, script, defaultObject, defaultObjectName);
    g_browser->show();
    g_browser->raise();
    g_browser->activateWindow();
    return g_browser;
}
