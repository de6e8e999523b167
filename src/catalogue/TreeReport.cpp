// The tree printout as a programmatic report: a title band printed once or not at
// all, and a loop band printed once per node that moves its icon and label to the
// node's depth before it prints.
#include "catalogue/TreeReport.h"
#include "database/VornMessages.h"
#include "execution/Qrprevr.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportPages.h"

#include <QBuffer>
#include <QTreeWidget>

using namespace vorn::report;

namespace {

// 20 pixels of the report's screen layout (96 per inch) per level, in millimetres.
constexpr double kIndentPerLevel = 20 * 25.4 / 96;
constexpr double kIconLeft = 0, kTextLeft = 6;   // design positions, mm

struct Node {
    const QTreeWidgetItem *item;
    int level;
};

void collect(const QTreeWidgetItem *item, int level, QVector<Node> &out)
{
    out.append({item, level});
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), level + 1, out);
}

QByteArray iconPng(const QTreeWidgetItem *item)
{
    const QIcon icon = item->icon(0);
    if (icon.isNull())
        return {};
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    icon.pixmap(17, 17).toImage().save(&buf, "PNG");
    return png;
}

} // namespace

bool BuildTreeReport(const QTreeWidget *tree, const QString &title, ReportPages *pages, QString *error)
{
    QVector<Node> nodes;   // depth first: a node, its children, then its next sibling
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collect(tree->topLevelItem(i), 0, nodes);

    ReportLayout layout;
    layout.setTitle(title);
    PageSettings page;   // A4 portrait, 10 mm margins, one column
    layout.setPage(page);
    layout.setDefaultFont(ReportFont());
    const bool withTitle = !title.trimmed().isEmpty();
    if (withTitle) {
        ReportBand &t = layout.addBand(BandType::Title, QStringLiteral("TitleBand"), 8);
        ReportItem label;
        label.name = QStringLiteral("lblTitle");
        label.text = title;
        label.geometry = QRectF(0, 1, 190, 6);
        label.useDefaultFont = false;
        label.font.bold = true;
        t.items.append(label);
    }
    ReportBand &d = layout.addBand(BandType::Detail, QStringLiteral("DetailBand"), 5);
    d.printCount = int(nodes.size());
    ReportItem icon;
    icon.type = ItemType::Image;
    icon.name = QStringLiteral("imgNode");
    icon.geometry = QRectF(kIconLeft, 0.25, 4.5, 4.5);
    icon.alignment = Qt::AlignCenter;
    d.items.append(icon);
    ReportItem text;
    text.name = QStringLiteral("lblNode");
    text.geometry = QRectF(kTextLeft, 0.5, 184, 4.5);
    d.items.append(text);
    layout.setPrintIfEmpty(true);

    ReportEngine engine;
    engine.setLayout(layout);
    engine.setBeforeBandPrint([&nodes](BandPrintEvent &e) {
        if (e.band.type != BandType::Detail || e.recordNumber < 1 || e.recordNumber > nodes.size())
            return;
        const Node &n = nodes[e.recordNumber - 1];
        const double indent = n.level * kIndentPerLevel;
        ReportItem *img = e.band.item(QStringLiteral("imgNode"));
        ReportItem *lbl = e.band.item(QStringLiteral("lblNode"));
        img->geometry.moveLeft(kIconLeft + indent);
        img->imageData = iconPng(n.item);
        lbl->geometry.moveLeft(kTextLeft + indent);
        lbl->geometry.setWidth(190 - kTextLeft - indent);
        lbl->text = n.item->text(0);
    });
    if (!engine.run(pages)) {
        if (error)
            *error = engine.errorString();
        return false;
    }
    return true;
}

void PrintTree(const QTreeWidget *tree, const QString &title)
{
    TQRRussianPreview *preview = TQRRussianPreviewInterface::Show();
    QString error;
    if (!BuildTreeReport(tree, title, preview->Pages(), &error))
        ShowError(error);
}
