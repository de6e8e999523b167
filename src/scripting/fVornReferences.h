// The references dialog ("Доступные библиотеки типов"): every registered type
// library with its level for the current script record; OK writes the changes to
// the user's settings, the script's header and the process-wide reference list.
#pragma once
#include "scripting/VornTypeLibs.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
namespace vorn {
class Dataset;
}

class TfrmVornReferences : public QDialog
{
    Q_OBJECT
public:
    // script: a dataset whose current record has the fields ScriptText and IdScrEng.
    TfrmVornReferences(QWidget *owner, vorn::Dataset *script);

    const TReferTypeLibList &Entries() const { return m_entries; }
    int Status() const { return m_status; }   // 0, or the registry's error code

    // What the user does, also reachable without clicks.
    void SelectEntry(int row);
    void SetTicked(int row, bool ticked);
    void ChooseLevel(int level);              // rlScript or rlComputer
    void accept() override;

private:
    void fillLevelList();
    void entryChanged(QListWidgetItem *item);

    vorn::Dataset *m_script;
    QString m_prefix;
    TReferTypeLibList m_entries;              // the dialog's own list, in display order
    int m_status = 0;
    bool m_filling = false;
    QListWidget *m_libs;                      // RxCheckListBoxLib
    QListWidget *m_levels;                    // RxCheckListBoxLevel
    QPlainTextEdit *m_memo;                   // Memo1
};

// Opens the dialog modally for the current record of a script dataset: the entry
// point of the script and import editors. true when OK was pressed.
bool ShowReferencesDialog(QWidget *owner, vorn::Dataset *script);
