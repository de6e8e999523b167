// The tree printout: every node of a tree view with its icon, indented by its
// depth, under an optional bold title, as a report on A4 shown in the preview.
#pragma once
#include <QString>

class QTreeWidget;
namespace vorn::report {
class ReportPages;
}

// Generates the printout into pages; false with *error when the engine fails.
bool BuildTreeReport(const QTreeWidget *tree, const QString &title, vorn::report::ReportPages *pages, QString *error);
// Shows the printout in the preview window, where it can be printed or saved.
void PrintTree(const QTreeWidget *tree, const QString &title);
